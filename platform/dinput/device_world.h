#pragma once
// The devices the layer knows and their live state, shared by the fake and
// the SDL backends. Internal to the dinput8 library.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_testing.h"

namespace dinput_internal {

struct ObjectDesc {
  DWORD offset;
  DWORD type;   // DIDFT_*
  DWORD flags;  // DIDOI_*
  std::string name;
};

struct DeviceModel {
  DIDEVICEINSTANCEA instance{};
  DIDEVCAPS caps{};
  std::vector<ObjectDesc> objects;
  bool attached = true;
  // Current state, by kind.
  uint8_t keys[256]{};
  uint8_t mouseButtons[8]{};
  DIJOYSTATE2 joy{};
  // Force feedback: the constant-force effect as last set.
  dinput_fake::EffectLog effect{};
  // Backend data (the SDL joystick instance id and haptic handle).
  int32_t backendId = -1;
  void* haptic = nullptr;
  int hapticEffect = -1;

  uint8_t TypeByte() const { return static_cast<uint8_t>(instance.dwDevType & 0xFF); }
  bool IsMouse() const { return TypeByte() == DI8DEVTYPE_MOUSE; }
  bool IsKeyboard() const { return TypeByte() == DI8DEVTYPE_KEYBOARD; }
};

class DeviceObject;

// The presses and releases of one button that its reader has not been
// shown yet. A read shows at most one of them, the oldest, so a press, a
// release and a press between two reads read down, up, down over the next
// three; with none pending a read shows the button as it is. Transitions
// alternate, so the oldest one and a count tell them all. A reader that
// falls far behind loses the oldest release-and-press pairs, never the
// state the button ends in.
class PendingEdges {
 public:
  void Add(bool down);
  // What a read shows: the oldest pending transition, taken; `now` when
  // none is pending.
  bool Next(bool now);
  void Clear() { count_ = 0; }
  int Count() const { return count_; }

  static constexpr int kMost = 8;

 private:
  int count_ = 0;
  bool oldest_ = false;  // the oldest pending transition went down
};

// A backend's hook into the effect path (the SDL backend plays haptics).
using EffectHook = std::function<void(DeviceModel&)>;

class World {
 public:
  static World& Get();

  void Reset();  // system mouse and keyboard only, focus on, no failures
  DeviceModel& Mouse() { return *models_[0]; }
  DeviceModel& Keyboard() { return *models_[1]; }
  DeviceModel* AddGameDevice(const dinput_fake::GameDeviceSpec& device, const uint8_t* guidSeed, size_t seedSize);
  // The instance identifier AddGameDevice gives for a seed.
  static GUID GuidOfSeed(const uint8_t* guidSeed, size_t seedSize);
  const std::vector<std::shared_ptr<DeviceModel>>& Models() const { return models_; }
  // Attached devices first: a detached one only when no attached device
  // answers to the identifier.
  std::shared_ptr<DeviceModel> Find(const GUID& guid) const;
  DeviceModel* GameDevice(int n) const;

  // Input events; records go to every live device object of the model.
  void SetKey(int code, bool down);
  void MoveMouse(int axis, int32_t delta);
  void SetMouseButton(int button, bool down);
  void SetJoyAxis(DeviceModel& model, int axis, int32_t value);
  void SetJoyButton(DeviceModel& model, int button, bool down);
  void SetJoyPov(DeviceModel& model, int pov, DWORD value);
  void SetFocus(bool focus);
  bool Focus() const { return focus_; }
  void ReleaseAllKeys();
  // The system mouse's buttons for the engine's mouse object (bits 1, 2, 4),
  // each query taking one pending press or release of a button as a device
  // read does.
  int MouseButtons();

  int16_t AsyncKeyState(int vk);

  // The keyboard's key presses in the order they came, oldest first, for
  // the pages that take typed text: every press is there once, however
  // many came between two frames, so two letters typed within one frame
  // arrive both and in their order. Takes at most `most` of them into
  // `codes`; the rest wait for the next call. Presses made while the window
  // is away are not kept, and losing the focus drops what was not taken.
  int TakeKeyPresses(int* codes, int most);
  // Presses kept for a reader that never comes are bounded: beyond this
  // many the newest are dropped, so the order of those kept stays true.
  static constexpr size_t kKeyPressesMost = 64;

  const std::vector<DeviceObject*>& Live() const { return live_; }
  void Register(DeviceObject* object);
  void Unregister(DeviceObject* object);

  bool failCreate = false;
  bool failBufferSize = false;
  EffectHook effectHook;
  // Called before a device is polled (the SDL backend hands over the mouse
  // movement gathered since the last poll).
  std::function<void()> beforePoll;

 private:
  World();
  void Push(DeviceModel& model, DWORD offset, DWORD data);
  // A button of the model went down or up: every open object keeps the
  // transition for its reads.
  void Edge(DeviceModel& model, DWORD offset, bool down);
  std::vector<std::shared_ptr<DeviceModel>> models_;
  std::vector<DeviceObject*> live_;
  bool focus_ = true;
  DWORD sequence_ = 0;
  bool pressedSinceQuery_[256]{};
  std::deque<uint8_t> keyPresses_;
  PendingEdges mouseEdges_[3];  // the buttons MouseButtons reports
};

// One opened device (the object behind IDirectInputDevice8A).
class DeviceObject final : public IDirectInputDevice8A {
 public:
  explicit DeviceObject(std::shared_ptr<DeviceModel> model);
  ~DeviceObject();

  HRESULT GetCapabilities(DIDEVCAPS* caps) override;
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD flags) override;
  HRESULT GetProperty(int property, DIPROPHEADER* header) override;
  HRESULT SetProperty(int property, const DIPROPHEADER* header) override;
  HRESULT Acquire() override;
  HRESULT Unacquire() override;
  HRESULT GetDeviceState(DWORD size, void* data) override;
  HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override;
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD obj, DWORD how) override;
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override;
  HRESULT CreateEffect(const GUID& effect, const DIEFFECT* params, IDirectInputEffect** out, void* outer) override;
  HRESULT Poll() override;
  uint32_t Release() override;

  DeviceModel& Model() { return *model_; }
  DWORD BufferSize() const { return bufferSize_; }
  void Deliver(DWORD offset, DWORD data, DWORD sequence);
  void AddMouseMovement(int axis, int32_t delta);
  void AddEdge(DWORD offset, bool down);
  void LoseFocus();

 private:
  HRESULT CheckAcquired() const;
  // Offsets of the device's buttons in its records and state reads.
  bool IsButton(DWORD offset) const;
  // A state read shows each button's oldest pending transition in place of
  // its state.
  void ApplyEdges(uint8_t* state, DWORD size);
  std::shared_ptr<DeviceModel> model_;
  const DIDATAFORMAT* format_ = nullptr;
  DWORD bufferSize_ = 0;
  DWORD cooperative_ = 0;
  bool acquired_ = false;
  bool lost_ = false;
  // Records were dropped for want of room: the read that hands out the
  // last record queued before the latest drop (sequence overflowAfter_)
  // says so.
  bool overflow_ = false;
  DWORD overflowAfter_ = 0;
  std::deque<DIDEVICEOBJECTDATA> queue_;
  int32_t mouseMovement_[3]{};
  // Immediate reads: per button (by state offset) the transitions not shown
  // yet, so that every press shows as one read down however short it was
  // and however quickly the next one followed. Buffered objects carry them
  // in their records instead.
  static constexpr DWORD kStateBytes = sizeof(DIJOYSTATE2);
  PendingEdges edges_[kStateBytes];
};

}  // namespace dinput_internal
