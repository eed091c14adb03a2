/*
 * Keeps the state of the mouse, the keyboard and added game devices and hands it to the device
 * objects opened on them. Input enters through World, which stores keys, buttons and stick values
 * in the shared DeviceModel and, while the window has the focus, tells the live DeviceObjects of
 * that model about key, button and mouse changes. An object without a buffer gathers transitions
 * for GetDeviceState; one with a buffer queues records for GetDeviceData. Either read needs a data
 * format and then Acquire, and losing the focus empties what waits and makes a new Acquire
 * necessary.
 */
#include "platform/dinput/device_world.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/dinput/key_codes.h"

namespace dinput_internal {
namespace {

void CopyName(char (&out)[MAX_PATH], const std::string& text) {
  std::snprintf(out, sizeof(out), "%s", text.c_str());
}

// 64-bit FNV-1a, used to derive stable instance identifiers.
uint64_t Fnv(const uint8_t* data, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Game-device identifiers travel as C strings of at most 128 bytes, so
// none of their 16 bytes may be zero.
GUID GuidFromSeed(const uint8_t* seed, size_t size) {
  uint8_t bytes[16];
  uint64_t a = Fnv(seed, size, 0xCBF29CE484222325ull);
  // The second half hashes the same seed from a start mixed with the first hash, so it is not a
  // plain copy of it. Nothing else goes in: an equal seed gives an equal identifier in every run.
  uint64_t b = Fnv(seed, size, a ^ 0x9E3779B97F4A7C15ull);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(a >> (8 * i));
    bytes[8 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  for (auto& byte : bytes)
    if (byte == 0) byte = 0x5A;
  GUID guid;
  // Bytes are promoted to int before a shift, so the top one is widened to unsigned first: 0x80
  // shifted by 24 does not fit a 32-bit int.
  guid.Data1 = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  guid.Data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  guid.Data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return guid;
}

std::shared_ptr<DeviceModel> MakeSystemDevice(const GUID& guid, DWORD type, const char* name) {
  auto model = std::make_shared<DeviceModel>();
  model->instance.dwSize = sizeof(DIDEVICEINSTANCEA);
  model->instance.guidInstance = guid;
  model->instance.guidProduct = guid;
  model->instance.dwDevType = type | 0x100;
  std::snprintf(model->instance.tszInstanceName, MAX_PATH, "%s", name);
  std::snprintf(model->instance.tszProductName, MAX_PATH, "%s", name);
  model->caps.dwSize = sizeof(DIDEVCAPS);
  model->caps.dwFlags = DIDC_ATTACHED;
  model->caps.dwDevType = model->instance.dwDevType;
  if (type == DI8DEVTYPE_MOUSE) {
    model->caps.dwAxes = 3;
    model->caps.dwButtons = 8;
    const char* axes[] = {"X-axis", "Y-axis", "Wheel"};
    // Offsets are positions in the mouse state structure: four-byte axes at 0, 4 and 8, then
    // buttons at 12 to 19. MoveMouse, SetMouseButton and IsButton count on the same numbers.
    for (DWORD i = 0; i < 3; ++i) model->objects.push_back({i * 4, DIDFT_RELAXIS, 0, axes[i]});
    for (DWORD i = 0; i < 8; ++i) model->objects.push_back({12 + i, DIDFT_PSHBUTTON, 0, "Button " + std::to_string(i)});
  } else {
    model->caps.dwButtons = 256;
    // A key's offset is its key code. Codes the key table does not know get no object, though the
    // capabilities still name 256 buttons.
    for (int code = 0; code < 256; ++code)
      if (const KeyCodeInfo* key = FindKeyByCode(code))
        model->objects.push_back({static_cast<DWORD>(code), DIDFT_PSHBUTTON, 0, key->displayName});
  }
  return model;
}

}  // namespace

void PendingEdges::Add(bool down) {
  // With nothing pending the first transition is taken as given, so callers add one only after
  // seeing the stored state change.
  if (count_ == 0) {
    oldest_ = down;
    count_ = 1;
    return;
  }
  // Transitions alternate, so an odd count ends as it began: with oldest_ down and a count of 3
  // they run down, up, down, and the newest is down.
  const bool newest = (count_ % 2 == 1) ? oldest_ : !oldest_;
  if (newest == down) return;
  // Full: the newest transition goes with this one, which undoes it.
  if (count_ == kMost) {
    // With eight pending from a first down, the eighth is up. A ninth, down, leaves seven, and the
    // last of those is down, so the final state still comes out right.
    --count_;
    return;
  }
  ++count_;
}

bool PendingEdges::Next(bool now) {
  if (count_ == 0) return now;
  const bool shown = oldest_;
  // The next transition is the opposite of the one taken; when the count reaches zero the value no
  // longer matters.
  oldest_ = !oldest_;
  --count_;
  return shown;
}

World& World::Get() {
  // Never destroyed: plug-ins may still release devices while the process
  // tears its libraries down.
  static World* world = new World;
  return *world;
}

World::World() { Reset(); }

void World::Reset() {
  // Objects opened earlier keep their old models alive through their own pointers. Events are
  // matched by the model's address, so those objects get nothing from the mouse and keyboard made
  // below.
  for (DeviceObject* object : live_) object->LoseFocus();
  models_.clear();
  // Mouse() and Keyboard() index the list directly, so the mouse must be first and the keyboard
  // second, with game devices after them.
  models_.push_back(MakeSystemDevice(GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse"));
  models_.push_back(MakeSystemDevice(GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard"));
  focus_ = true;
  failCreate = false;
  failBufferSize = false;
  effectHook = nullptr;
  beforePoll = nullptr;
  std::fill(std::begin(pressedSinceQuery_), std::end(pressedSinceQuery_), false);
  for (auto& edges : mouseEdges_) edges.Clear();
  keyPresses_.clear();
}

GUID World::GuidOfSeed(const uint8_t* seed, size_t seedSize) { return GuidFromSeed(seed, seedSize); }

DeviceModel* World::AddGameDevice(const dinput_fake::GameDeviceSpec& device, const uint8_t* seed, size_t seedSize) {
  auto model = std::make_shared<DeviceModel>();
  const GUID guid = GuidFromSeed(seed, seedSize);
  // The limits are what the joystick state holds: eight four-byte axes from offset 0, four POV
  // hats from 32 and 128 button bytes from 48. The object offsets below follow that layout.
  const int axes = std::clamp(device.axes, 0, 8);
  const int buttons = std::clamp(device.buttons, 0, 128);
  const int povs = std::clamp(device.povs, 0, 4);
  model->instance.dwSize = sizeof(DIDEVICEINSTANCEA);
  model->instance.guidInstance = guid;
  // The product identifier comes from the name alone, so two devices of one name share it while
  // their seeds tell the instances apart.
  model->instance.guidProduct = GuidFromSeed(reinterpret_cast<const uint8_t*>(device.name.data()), device.name.size());
  model->instance.dwDevType = (device.typeByte & 0xFF) | 0x100;
  CopyName(model->instance.tszInstanceName, device.name);
  CopyName(model->instance.tszProductName, device.name);
  if (device.forceFeedback) model->instance.guidFFDriver = GuidFromSeed(reinterpret_cast<const uint8_t*>("ff"), 2);
  model->caps.dwSize = sizeof(DIDEVCAPS);
  model->caps.dwFlags = DIDC_ATTACHED | DIDC_POLLEDDEVICE | (device.forceFeedback ? DIDC_FORCEFEEDBACK : 0);
  model->caps.dwDevType = model->instance.dwDevType;
  model->caps.dwAxes = static_cast<DWORD>(axes);
  model->caps.dwButtons = static_cast<DWORD>(buttons);
  model->caps.dwPOVs = static_cast<DWORD>(povs);
  const char* axisNames[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Slider 2"};
  int32_t* axisValues = &model->joy.lX;
  for (int i = 0; i < axes; ++i) {
    DWORD flags = device.forceFeedback && i < 2 ? DIDOI_FFACTUATOR : 0;
    model->objects.push_back({static_cast<DWORD>(i * 4), DIDFT_ABSAXIS, flags, axisNames[i]});
    axisValues[i] = 32767;  // centred
  }
  // All bits set is DirectInput's centred hat. Hats the device lacks are set too, because a zero
  // there would read as pushed north.
  for (int i = 0; i < 4; ++i) model->joy.rgdwPOV[i] = 0xFFFFFFFF;
  for (int i = 0; i < povs; ++i)
    model->objects.push_back({static_cast<DWORD>(32 + 4 * i), DIDFT_POV, 0, "POV " + std::to_string(i)});
  for (int i = 0; i < buttons; ++i)
    model->objects.push_back({static_cast<DWORD>(48 + i), DIDFT_PSHBUTTON, 0, "Button " + std::to_string(i)});
  models_.push_back(model);
  return model.get();
}

std::shared_ptr<DeviceModel> World::Find(const GUID& guid) const {
  // An attached device comes before a detached one that answers to the same
  // identity (a device unplugged and plugged in again).
  std::shared_ptr<DeviceModel> detached;
  for (const auto& model : models_) {
    bool matches;
    // GUID_Joystick names no single device: it stands for the first attached stick or pad in the
    // order they were added.
    if (guid == GUID_Joystick) {
      const uint8_t type = model->TypeByte();
      matches = type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD;
    } else {
      matches = model->instance.guidInstance == guid;
    }
    if (!matches) continue;
    if (model->attached) return model;
    if (!detached) detached = model;
  }
  return detached;
}

DeviceModel* World::GameDevice(int n) const {
  // Two system devices come first, so game device 0 is models_[2]; with only those two in the
  // list, 0 + 2 reaches the size and gives null.
  if (n < 0 || static_cast<size_t>(n) + 2 >= models_.size()) return nullptr;
  return models_[static_cast<size_t>(n) + 2].get();
}

void World::Push(DeviceModel& model, DWORD offset, DWORD data) {
  // Counted once per event, before the objects are visited, so all objects of a model see the same
  // number for it. Reset does not restart the count.
  ++sequence_;
  for (DeviceObject* object : live_)
    if (&object->Model() == &model) object->Deliver(offset, data, sequence_);
}

void World::Edge(DeviceModel& model, DWORD offset, bool down) {
  for (DeviceObject* object : live_)
    if (&object->Model() == &model) object->AddEdge(offset, down);
}

void World::SetKey(int code, bool down) {
  if (code < 0 || code > 255) return;
  DeviceModel& keyboard = Keyboard();
  const uint8_t value = down ? 0x80 : 0;
  // Key repeats end here: holding a key gives one press, one transition and one record.
  if (keyboard.keys[code] == value) return;
  keyboard.keys[code] = value;
  if (down)
    if (const KeyCodeInfo* key = FindKeyByCode(code)) {
      // Marked for AsyncKeyState, whether or not the window has the focus. A right control, 0xA3,
      // also marks 0x10 + 3 / 2 = 0x11, the generic control key.
      pressedSinceQuery_[key->vk & 0xFF] = true;
      // The generic shift, control and alt keys stand for both sides.
      if (key->vk >= 0xA0 && key->vk <= 0xA5) pressedSinceQuery_[0x10 + (key->vk - 0xA0) / 2] = true;
    }
  // The stored state follows the key even without the focus, but typed presses, transitions and
  // records are made only with it.
  if (!focus_) return;
  if (down && keyPresses_.size() < kKeyPressesMost) keyPresses_.push_back(static_cast<uint8_t>(code));
  Edge(keyboard, static_cast<DWORD>(code), down);
  Push(keyboard, static_cast<DWORD>(code), value);
}

int World::TakeKeyPresses(int* codes, int most) {
  int taken = 0;
  // A null codes, or a most of zero or less, takes nothing and leaves the presses queued.
  while (codes && taken < most && !keyPresses_.empty()) {
    codes[taken++] = keyPresses_.front();
    keyPresses_.pop_front();
  }
  return taken;
}

void World::ReleaseAllKeys() {
  // The state is cleared directly, with no release sent to the device objects; SetFocus empties
  // their queues and transitions itself afterwards.
  for (int code = 0; code < 256; ++code) Keyboard().keys[code] = 0;
  for (auto& button : Mouse().mouseButtons) button = 0;
  for (auto& edges : mouseEdges_) edges.Clear();
}

int World::MouseButtons() {
  int result = 0;
  // Each call uses up a transition, so a second call in the same frame may answer differently.
  // These are separate from the transitions the device objects hold, and neither reader takes from
  // the other.
  for (int button = 0; button < 3; ++button)
    if (mouseEdges_[button].Next(Mouse().mouseButtons[button] != 0)) result |= 1 << button;
  return result;
}

void World::MoveMouse(int axis, int32_t delta) {
  if (axis < 0 || axis > 2 || delta == 0 || !focus_) return;
  // Movement is both summed for state reads and queued as a record, since an object may be read
  // either way. The cast keeps a negative delta's bits for the reader to turn back.
  for (DeviceObject* object : live_)
    if (&object->Model() == &Mouse()) object->AddMouseMovement(axis, delta);
  Push(Mouse(), static_cast<DWORD>(axis * 4), static_cast<DWORD>(delta));
}

void World::SetMouseButton(int button, bool down) {
  if (button < 0 || button > 7) return;
  const uint8_t value = down ? 0x80 : 0;
  if (Mouse().mouseButtons[button] == value) return;
  Mouse().mouseButtons[button] = value;
  if (!focus_) return;
  Edge(Mouse(), static_cast<DWORD>(12 + button), down);
  if (button < 3) mouseEdges_[button].Add(down);
  Push(Mouse(), static_cast<DWORD>(12 + button), value);
}

// An axis is only a current value: a swing out and back between two reads leaves no trace, unlike
// a button press. Values are held to 0 through 65535, with 32767 as the centre.
void World::SetJoyAxis(DeviceModel& model, int axis, int32_t value) {
  if (axis < 0 || axis >= static_cast<int>(model.caps.dwAxes)) return;
  (&model.joy.lX)[axis] = std::clamp(value, 0, 65535);
}

void World::SetJoyButton(DeviceModel& model, int button, bool down) {
  if (button < 0 || button >= static_cast<int>(model.caps.dwButtons)) return;
  const uint8_t value = down ? 0x80 : 0;
  if (model.joy.rgbButtons[button] == value) return;
  model.joy.rgbButtons[button] = value;
  // The offset must be the button's position in DIJOYSTATE2, because ApplyEdges looks the
  // transition up by state byte.
  if (focus_) Edge(model, static_cast<DWORD>(offsetof(DIJOYSTATE2, rgbButtons) + button), down);
}

void World::SetJoyPov(DeviceModel& model, int pov, DWORD value) {
  if (pov < 0 || pov >= static_cast<int>(model.caps.dwPOVs)) return;
  model.joy.rgdwPOV[pov] = value;
}

void World::SetFocus(bool focus) {
  // A repeated loss must not clear anything twice, and gaining the focus acquires nothing: dropped
  // objects answer DIERR_INPUTLOST until their owner calls Acquire.
  if (focus_ == focus) return;
  focus_ = focus;
  if (focus) return;
  // Keys and buttons let go while the window is away never come back as
  // releases: the game would act on them until the focus returned.
  ReleaseAllKeys();
  keyPresses_.clear();
  for (DeviceObject* object : live_) object->LoseFocus();
}

int16_t World::AsyncKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  int codes[8];
  const int count = KeyCodesForVirtualKey(vk, codes, 8);
  bool down = false;
  // The high bit tells that the key is down now, the low bit that it went down since this virtual
  // key was last asked for. A key pressed and still held gives 0x8001, then 0x8000; one tapped
  // between queries gives 1, then 0.
  const bool pressed = pressedSinceQuery_[vk];
  for (int i = 0; i < count; ++i) down = down || (Keyboard().keys[codes[i]] & 0x80) != 0;
  pressedSinceQuery_[vk] = false;
  uint16_t result = (down ? 0x8000 : 0) | (pressed ? 1 : 0);
  return static_cast<int16_t>(result);
}

void World::Register(DeviceObject* object) { live_.push_back(object); }
void World::Unregister(DeviceObject* object) { live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end()); }

// --- DeviceObject -----------------------------------------------------------

DeviceObject::DeviceObject(std::shared_ptr<DeviceModel> model) : model_(std::move(model)) { World::Get().Register(this); }
// The world holds plain pointers to open objects and does not own them. The constructor enters the
// object and this takes it out, or later events would reach freed memory.
DeviceObject::~DeviceObject() { World::Get().Unregister(this); }

// There is no reference count: the first call destroys the object, which must therefore come from
// new, and the pointer is dead afterwards.
uint32_t DeviceObject::Release() {
  delete this;
  return 0;
}

void DeviceObject::Deliver(DWORD offset, DWORD data, DWORD sequence) {
  if (bufferSize_ == 0) return;
  // The buffer size is at least 1 here, so a full queue has a last record to take the number from.
  // The new record is the one dropped; those queued stay.
  if (queue_.size() >= bufferSize_) {
    // Told with the last record before the latest loss: a reader that reads
    // the state afresh then has nothing older than it left to read.
    overflowAfter_ = queue_.back().dwSequence;
    overflow_ = true;
    return;
  }
  // The sequence number fills the time stamp as well, so stamps tell order and not milliseconds.
  queue_.push_back({offset, data, sequence, sequence, 0});
}

void DeviceObject::AddMouseMovement(int axis, int32_t delta) { mouseMovement_[axis] += delta; }

void DeviceObject::AddEdge(DWORD offset, bool down) {
  // A buffered object's presses travel as records; keeping them here too would show them a second
  // time in a state read.
  if (bufferSize_ == 0 && offset < kStateBytes) edges_[offset].Add(down);
}

bool DeviceObject::IsButton(DWORD offset) const {
  if (model_->IsKeyboard()) return offset < 256;
  if (model_->IsMouse()) return offset >= 12 && offset < 20;
  const DWORD first = offsetof(DIJOYSTATE2, rgbButtons);
  return offset >= first && offset < first + sizeof(DIJOYSTATE2::rgbButtons);
}

void DeviceObject::ApplyEdges(uint8_t* state, DWORD size) {
  // One read takes at most one transition per button. A key tapped between two reads is stored as
  // up, yet the next read shows 0x80 and the one after it 0. With none pending the stored state
  // stands.
  for (DWORD offset = 0; offset < size && offset < kStateBytes; ++offset)
    if (IsButton(offset)) state[offset] = edges_[offset].Next((state[offset] & 0x80) != 0) ? 0x80 : 0;
}

void DeviceObject::LoseFocus() {
  // Only an object that was acquired is marked lost, so CheckAcquired can tell input taken away
  // from a device never acquired.
  if (acquired_) {
    acquired_ = false;
    lost_ = true;
  }
  queue_.clear();
  overflow_ = false;
  for (auto& m : mouseMovement_) m = 0;
  for (auto& edges : edges_) edges.Clear();
}

HRESULT DeviceObject::CheckAcquired() const {
  if (!model_->attached) return DIERR_INPUTLOST;
  if (!acquired_) return lost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
  return DI_OK;
}

HRESULT DeviceObject::GetCapabilities(DIDEVCAPS* caps) {
  if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  *caps = model_->caps;
  // The flag is cleared in the caller's copy only; the model keeps its capabilities as they were
  // set up.
  if (!model_->attached) caps->dwFlags &= ~DIDC_ATTACHED;
  return DI_OK;
}

HRESULT DeviceObject::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD flags) {
  if (!callback) return DIERR_INVALIDPARAM;
  for (const ObjectDesc& desc : model_->objects) {
    // DIDFT_ALL is zero as a mask and would match nothing, so it needs its own test.
    if (flags != DIDFT_ALL && (desc.type & flags) == 0) continue;
    DIDEVICEOBJECTINSTANCEA object{};
    object.dwSize = sizeof(object);
    object.dwOfs = desc.offset;
    object.dwType = desc.type;
    object.dwFlags = desc.flags;
    CopyName(object.tszName, desc.name);
    if (callback(&object, context) == DIENUM_STOP) break;
  }
  return DI_OK;
}

HRESULT DeviceObject::GetProperty(int property, DIPROPHEADER* header) {
  if (!header || property != DIPROP_BUFFERSIZE || header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
  reinterpret_cast<DIPROPDWORD*>(header)->dwData = bufferSize_;
  return DI_OK;
}

HRESULT DeviceObject::SetProperty(int property, const DIPROPHEADER* header) {
  if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
  const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
  switch (property) {
    case DIPROP_BUFFERSIZE:
      if (acquired_) return DIERR_ACQUIRED;
      if (World::Get().failBufferSize) return DIERR_UNSUPPORTED;
      // A request above 1024 is cut to it: after asking for 5000, GetProperty reports 1024. Zero
      // turns buffering off.
      bufferSize_ = std::min<DWORD>(value, 1024);
      queue_.clear();
      overflow_ = false;
      // A new size may switch the object between records and transitions, so what either kind had
      // gathered is dropped.
      for (auto& edges : edges_) edges.Clear();
      return DI_OK;
    case DIPROP_AUTOCENTER:
      return (model_->caps.dwFlags & DIDC_FORCEFEEDBACK) ? DI_OK : DIERR_UNSUPPORTED;
    default:
      return DIERR_UNSUPPORTED;
  }
}

HRESULT DeviceObject::Acquire() {
  if (!format_) return DIERR_INVALIDPARAM;
  if (acquired_) return DI_NOEFFECT;
  if (!model_->attached) return DIERR_INPUTLOST;
  // An object whose cooperative level was never set counts as a foreground one and is refused
  // while the window is away.
  if (!World::Get().Focus() && (cooperative_ & DISCL_BACKGROUND) == 0) return DIERR_OTHERAPPHASPRIO;
  acquired_ = true;
  lost_ = false;
  return DI_OK;
}

HRESULT DeviceObject::Unacquire() {
  if (!acquired_) return DI_NOEFFECT;
  acquired_ = false;
  return DI_OK;
}

HRESULT DeviceObject::Poll() {
  // Runs before the checks, so movement the hook hands over is in place for the read that follows
  // the poll.
  if (World::Get().beforePoll) World::Get().beforePoll();
  if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
  return (model_->caps.dwFlags & DIDC_POLLEDDEVICE) ? DI_OK : DI_NOEFFECT;
}

HRESULT DeviceObject::GetDeviceState(DWORD size, void* data) {
  if (!format_ || !data || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
  if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
  // A format that does not fit the device leaves these zeros in place and still returns DI_OK.
  std::memset(data, 0, size);
  const DeviceModel& model = *model_;
  switch (format_->kind) {
    case DataFormatKind::Mouse2: {
      if (!model.IsMouse()) break;
      DIMOUSESTATE2 state{};
      state.lX = mouseMovement_[0];
      state.lY = mouseMovement_[1];
      state.lZ = mouseMovement_[2];
      std::memcpy(state.rgbButtons, model.mouseButtons, 8);
      std::memcpy(data, &state, sizeof(state));
      // Movement is relative to the last state read: deltas of 5 and -2 read as 3, and the next
      // read starts from 0.
      for (auto& m : mouseMovement_) m = 0;
      // Must follow the copy, since it replaces button bytes already in data with their pending
      // transitions.
      ApplyEdges(static_cast<uint8_t*>(data), sizeof(state));
      break;
    }
    case DataFormatKind::Keyboard:
      if (!model.IsKeyboard()) break;
      std::memcpy(data, model.keys, 256);
      ApplyEdges(static_cast<uint8_t*>(data), 256);
      break;
    case DataFormatKind::Joystick2:
      if (model.IsMouse() || model.IsKeyboard()) break;
      std::memcpy(data, &model.joy, sizeof(DIJOYSTATE2));
      ApplyEdges(static_cast<uint8_t*>(data), sizeof(DIJOYSTATE2));
      break;
  }
  return DI_OK;
}

HRESULT DeviceObject::GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) {
  if (recordSize != sizeof(DIDEVICEOBJECTDATA) || !count || flags != 0) return DIERR_INVALIDPARAM;
  if (bufferSize_ == 0) return DIERR_UNSUPPORTED;
  if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
  // Records go out in order, but a read carries at most one press or release
  // of a button: the next one of that button waits for the next read, as in
  // an immediate read, so a reader that keeps the state of its buttons sees
  // every press as a read down.
  DWORD n = 0;
  bool moved[kStateBytes] = {};
  if (records)
    while (n < *count && !queue_.empty()) {
      const DWORD offset = queue_.front().dwOfs;
      const bool button = offset < kStateBytes && IsButton(offset);
      // Stopping here, not skipping ahead, keeps the order across buttons: a press and release of
      // key 30 and a press of key 31 come out as one record, then two.
      if (button && moved[offset]) break;
      if (button) moved[offset] = true;
      records[n++] = queue_.front();
      queue_.pop_front();
    }
  *count = n;
  // A loss is told with the last record from before it, so that a reader
  // that reads the state afresh on that notice does not see older records
  // after it.
  const bool lossReached =
      queue_.empty() || static_cast<int32_t>(queue_.front().dwSequence - overflowAfter_) > 0;  // wraps at 2^32
  // Say records 5 and 6 fill a buffer of two and 7 is dropped: overflowAfter_ is 6. A read that
  // takes only 5 returns DI_OK; the one that takes 6 empties the queue, or leaves a later number
  // in front, and returns DI_BUFFEROVERFLOW once.
  if (!overflow_ || !lossReached) return DI_OK;
  overflow_ = false;
  return DI_BUFFEROVERFLOW;
}

HRESULT DeviceObject::SetDataFormat(const DIDATAFORMAT* format) {
  if (!format) return DIERR_INVALIDPARAM;
  if (acquired_) return DIERR_ACQUIRED;
  // The pointer is kept, not a copy, so the format must outlive the object's use of it.
  format_ = format;
  return DI_OK;
}

HRESULT DeviceObject::SetCooperativeLevel(HWND, DWORD flags) {
  const bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
  const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
  // Exactly one flag of each pair must be given; both or neither is refused and the earlier level
  // stays.
  if (exclusive == shared || foreground == background) return DIERR_INVALIDPARAM;
  cooperative_ = flags;
  return DI_OK;
}

HRESULT DeviceObject::GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD obj, DWORD how) {
  if (!object || object->dwSize != sizeof(DIDEVICEOBJECTINSTANCEA) || how != DIPH_BYOFFSET) return DIERR_INVALIDPARAM;
  for (const ObjectDesc& desc : model_->objects) {
    if (desc.offset != obj) continue;
    object->dwOfs = desc.offset;
    object->dwType = desc.type;
    object->dwFlags = desc.flags;
    CopyName(object->tszName, desc.name);
    return DI_OK;
  }
  return DIERR_OBJECTNOTFOUND;
}

HRESULT DeviceObject::GetDeviceInfo(DIDEVICEINSTANCEA* instance) {
  if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
  *instance = model_->instance;
  return DI_OK;
}

}  // namespace dinput_internal
