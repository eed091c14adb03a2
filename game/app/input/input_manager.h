#pragma once
// The input manager: the devices of the input plug-in turned into the game's
// 55 numbered actions. Each action binds buttons, axes and POV hats of up to
// 64 devices; once per frame every device is polled and every action decides
// whether one of its bindings fires. One fixed block, main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/service_ref.h"

#include "plugins/api/input_interface.h"

class cFileInterface;

constexpr int INPUT_ACTION_COUNT = 55;
constexpr int INPUT_MAX_DEVICES = 64;         // device records, and slots per action
constexpr int INPUT_MAX_BINDINGS = 16;        // bindings per slot
constexpr int INPUT_CONTROL_NAME_SIZE = 260;  // name buffers of DetectControl
constexpr int INPUT_MAX_PRESSES = 64;         // presses of one frame in GetPresses

// Binding kinds.
constexpr int INPUT_BINDING_NONE = 0;
constexpr int INPUT_BINDING_AXIS = 1;
constexpr int INPUT_BINDING_BUTTON = 2;
constexpr int INPUT_BINDING_POV = 3;

struct cInputBinding {
  int32_t m_nKind = INPUT_BINDING_NONE;
  int32_t m_nIndex = 0;
  float m_fMin = 0.0f;
  float m_fMax = 0.0f;
};

struct cInputActionSlot {
  cInputDevice* m_pDevice = nullptr;  // none ends the action's list of slots
  cInputBinding m_Bindings[INPUT_MAX_BINDINGS];
};

struct cInputAction {
  cInputActionSlot m_Slots[INPUT_MAX_DEVICES];
  float m_fPreviousValue = 0.0f;
  float m_fValueBeforePrevious = 0.0f;
  float m_fValue = 0.0f;
  float m_fRamp = 0.0f;
  uint8_t m_bWasPressed = 0;
  uint8_t m_bPressed = 0;
  uint32_t m_nLastTriggerTick = 0;

  void Reset() { *this = cInputAction{}; }
};

struct cInputDeviceRecord {
  InputDeviceId m_Id{};
  uint8_t m_bEnabled = 0;
  float m_fIdleTime = 0.0f;
  cInputDevice* m_pDevice = nullptr;  // none marks a free record

  void Reset() { *this = cInputDeviceRecord{}; }
};

class cInputManager {
 public:
  cInputManager();
  ~cInputManager() = default;
  cInputManager(const cInputManager&) = delete;
  cInputManager& operator=(const cInputManager&) = delete;

  // The plug-in interfaces the manager works through (set by the start-up
  // once the plug-ins are loaded; either may be none).
  void SetInterfaces(cInputInterface* input, cFileInterface* files);
  cInputInterface* GetInputInterface() const { return m_pInputInterface; }
  void Init();
  void Update(float seconds);
  float GetAction(int action, bool skipWhileHeld, bool digital, unsigned repeatMs);
  bool HasActionChanged(int action);
  // The presses of the frame that the last Update read, in the order they
  // came: one action per press, an action pressed twice listed twice. A key
  // of the system keyboard counts once for each press, however many came
  // within the frame, and stands for every action bound to it on an enabled
  // keyboard (in action order); the other devices' presses are the rises
  // that HasActionChanged reports, after the keyboard's. Pages that take
  // typed text read these, so no letter is lost or reordered at any frame
  // rate; HasActionChanged shows a key pressed twice within a frame only
  // over the frames that follow.
  int GetPressCount() const { return m_nPresses; }
  int GetPress(int index) const { return index >= 0 && index < m_nPresses ? m_Presses[index] : -1; }
  float GetMouseDeltaX();
  float GetMouseDeltaY();
  int GetMouseWheel();
  // The system mouse's buttons as the platform reported them to the last
  // Update (bits 1 left, 2 right, 4 middle). Read once a frame, whether or
  // not a page asks: a click belongs to the frame it came in, so one made
  // in flight, where the mouse clicks nothing, is not handed to the page
  // that opens later.
  int GetMouseButtons() const { return m_nMouseButtons; }

  // controls.map (input_bindings.cpp). A load that fails (wrong stamp, file
  // cut short) keeps no binding and no device record it made, so the
  // defaults then apply to every device. A binding that cannot be one (an
  // unknown kind, a limit that is no number, a control the device does not
  // have) is dropped alone and named in GetDroppedBindings. The bindings
  // and the enabled byte of a device that is not attached are kept aside
  // and written back by SaveBindings, for when the device returns.
  bool LoadBindings(const char* path);
  bool SaveBindings(const char* path);
  // One line for vision.log per binding the last load dropped (at most a
  // few, then one line counting the rest).
  const std::vector<std::string>& GetDroppedBindings() const { return m_DroppedBindings; }
  // Why the last LoadBindings could not read the file whole (it could not
  // be opened, or a read failed): the system's reason. Empty when the whole
  // file was read, so a failed load with this empty is one whose contents
  // do not load.
  const std::string& GetLoadNotRead() const { return m_LoadNotRead; }

  void Shutdown();
  // Also lets go of the kept bindings of absent devices.
  void ResetBindings();
  bool BindControl(const char* deviceId, int action, int kind, int index, float a, float b);
  bool UnbindControl(const char* deviceId, int action, int kind, int index, float a, float b);
  cInputDevice* GetDevice(const char* deviceId);
  void SelectMouseDevice(const char* deviceId);
  void SetSensitivity(int kind, float value);
  float GetSensitivity(int kind);
  bool PlayForce(float x, float y, float z, float magnitude, float seconds);
  bool HasForceFeedbackDevice();
  // Name buffers hold INPUT_CONTROL_NAME_SIZE bytes. A device that Update
  // has read is looked at as that read left it; only one not read yet is
  // read here. A mouse's movement counts as a deflected axis (the intro
  // ends on it) unless mouseAxes is false: the control page's capture
  // passes false, so that a nudge of the pointer is never the control it
  // binds and does not hide a key pressed in the same frame.
  bool DetectControl(InputDeviceId* idOut, char* deviceNameOut, int* typeOut, char* controlNameOut, int* kindOut,
                     int* indexOut, float* valueOut, bool mouseAxes = true);
  void RecreateDevices();

  // The records, for the options page and the bindings file.
  cInputDeviceRecord& GetDeviceRecord(int record) { return m_Devices[record]; }
  const cInputAction& GetActionRecord(int action) const { return m_Actions[action]; }
  uint32_t GetDeviceMask() const { return m_nDeviceMask; }
  cInputDevice* GetSelectedMouseDevice() const { return m_pMouseDevice; }

 private:
  static bool IsAction(int action) { return action >= 0 && action < INPUT_ACTION_COUNT; }
  // The device of the first record with this id that holds one, or none.
  cInputDevice* FindBoundDevice(const char* deviceId) const;
  int RecordOfDevice(const cInputDevice* device) const;
  float ReadControl(cInputDevice* device, const cInputBinding& binding) const;
  // The entries of an opened controls.map, bound as read; false when any
  // part is missing or the stamp is another build's.
  bool ReadBindings(cFileInterface& files, std::uintptr_t file);
  // One slot entry of the file: its bindings bound, kept for an absent
  // device, or dropped with a line.
  void TakeSlotEntry(int action, const char* id, const cInputBinding* bindings, int count);
  void DropBinding(int action, const char* id, const std::string& why);
  bool IsLive(const char* id) const;
  // The frame's presses (GetPresses), gathered at the end of Update.
  void GatherPresses();
  bool IsSystemKeyboard(int record) const;
  // The action fires on a press of this key of an enabled system keyboard.
  bool BindsKey(int action, int code) const;

  // A device of the file that is not attached now, and its bindings per
  // action, as the last load found them.
  struct cKeptDevice {
    InputDeviceId m_Id{};
    uint8_t m_bEnabled = 0;
  };
  struct cKeptSlot {
    int m_nAction = 0;
    InputDeviceId m_Id{};
    cInputBinding m_Bindings[INPUT_MAX_BINDINGS];
  };
  std::vector<cKeptDevice> m_KeptDevices;
  std::vector<cKeptSlot> m_KeptSlots;
  std::vector<std::string> m_DroppedBindings;
  std::string m_LoadNotRead;
  int m_nDroppedCount = 0;

  float m_fMouseSensitivity;
  float m_fGameDeviceSensitivity;
  uint32_t m_nDeviceMask;
  cInputAction m_Actions[INPUT_ACTION_COUNT];
  cInputDeviceRecord m_Devices[INPUT_MAX_DEVICES];
  cInputDevice* m_pMouseDevice;
  // Per device record: Update has read its device (and whether that read
  // succeeded) since the device was made. DetectControl looks at that state
  // instead of reading the device a second time in the frame, which would
  // lose a tap that the frame's read showed.
  bool m_bDeviceRead[INPUT_MAX_DEVICES] = {};
  bool m_bDeviceReadOk[INPUT_MAX_DEVICES] = {};
  // Per action: the device record whose binding fired in the last Update,
  // -1 when none did.
  int m_nFiredRecord[INPUT_ACTION_COUNT] = {};
  int m_Presses[INPUT_MAX_PRESSES] = {};
  int m_nPresses = 0;
  int m_nMouseButtons = 0;

  cInputInterface* m_pInputInterface = nullptr;
  cFileInterface* m_pFileInterface = nullptr;
};

// Adds the default bindings for the devices that the input plug-in reports
// (input_bindings.cpp).
void BindDefaultControls(cInputManager& input, bool resetAll);

// Makes a 128-byte identity of a text of at most 128 characters; the rest is
// zero.
InputDeviceId MakeInputDeviceId(const char* text);

// The application object's input manager (g_App.m_Input): built on first
// use, released at exit.
template <>
cInputManager& tServiceRef<cInputManager>::Instance();
