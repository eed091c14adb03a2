/*
 * Turns device state into action values and discrete presses, and keeps the device table and the
 * bindings that link the two. Once per frame Update polls the devices, evaluates the bindings of
 * each action and then gathers the presses; GetAction, HasActionChanged and PlayForce work from
 * what it stored. Devices are created on demand by GetDevice, which needs SetInterfaces to have
 * been called first. Slots and the selected mouse hold raw pointers into the device table, so
 * destroying or replacing a device means updating them too.
 */
#include "game/app/input/input_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "platform/win32/time.h"

namespace {

// |ceil(10 x)|: an action's value in steps of a tenth.
float Tenths(float value) { return std::fabs(std::ceil(10.0f * value)); }

// Cuts long names to fit and always terminates them; a null text gives an empty string. A non-null
// out must have room for INPUT_CONTROL_NAME_SIZE chars.
void CopyName(char* out, const char* text) {
  if (out) std::snprintf(out, INPUT_CONTROL_NAME_SIZE, "%s", text ? text : "");
}

}  // namespace

// Bytes after the text stay zero, and longer text is cut at INPUT_DEVICE_ID_SIZE. Text that fills
// the whole id leaves no terminator, so the bytes can't be treated as a plain C string.
InputDeviceId MakeInputDeviceId(const char* text) {
  InputDeviceId id{};
  if (text) std::memcpy(id.bytes, text, strnlen(text, INPUT_DEVICE_ID_SIZE));
  return id;
}

template <>
cInputManager& tServiceRef<cInputManager>::Instance() {
  // Constructed on the first call, so use from other static initialisers doesn't depend on their
  // order.
  static cInputManager manager;
  return manager;
}

cInputManager::cInputManager()
    : m_fMouseSensitivity(1.0f), m_fGameDeviceSensitivity(1.0f), m_nDeviceMask(0), m_pMouseDevice(nullptr) {}

void cInputManager::SetInterfaces(cInputInterface* input, cFileInterface* files) {
  m_pInputInterface = input;
  m_pFileInterface = files;
}

void cInputManager::Init() { ResetBindings(); }

void cInputManager::ResetBindings() {
  for (cInputAction& action : m_Actions) action.Reset();
  m_KeptDevices.clear();
  m_KeptSlots.clear();
}

void cInputManager::Shutdown() {
  // Devices go back to the interface that created them; afterwards the bindings and the mouse
  // pointer are cleared too, since they refer to the same devices.
  for (cInputDeviceRecord& record : m_Devices) {
    if (record.m_pDevice && m_pInputInterface) m_pInputInterface->DestroyDevice(record.m_pDevice);
    record.Reset();
  }
  for (bool& read : m_bDeviceRead) read = false;
  m_nPresses = 0;
  ResetBindings();
  m_pMouseDevice = nullptr;
}

// Pass a non-null device: null would match the first empty record instead of giving -1.
int cInputManager::RecordOfDevice(const cInputDevice* device) const {
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d)
    if (m_Devices[d].m_pDevice == device) return d;
  return -1;
}

// Sensitivity scales axes only, and does so before the caller's range test. With a mouse
// sensitivity of 2, a raw 0.3 is tested as 0.6, so changing sensitivity also changes when an axis
// binding fires.
float cInputManager::ReadControl(cInputDevice* device, const cInputBinding& binding) const {
  switch (binding.m_nKind) {
    case INPUT_BINDING_AXIS: {
      float value = device->GetAxis(binding.m_nIndex);
      const int type = device->GetType();
      if (type & INPUT_DEVICE_MOUSE) value *= m_fMouseSensitivity;
      if (type & INPUT_DEVICE_JOYSTICK) value *= m_fGameDeviceSensitivity;
      return value;
    }
    case INPUT_BINDING_BUTTON: return device->IsButtonDown(binding.m_nIndex) ? 1.0f : 0.0f;
    case INPUT_BINDING_POV: return device->GetPOV(binding.m_nIndex);
    default: return 0.0f;
  }
}

void cInputManager::Update(float seconds) {
  // Zero, negative and NaN frame times all become 0.0001, so idle times and ramps keep moving
  // forward.
  const float dt = seconds > 0.0001f ? seconds : 0.0001f;
  // The first empty record ends the walk, which relies on GetDevice filling the table from the
  // front.
  for (int d = 0; d < INPUT_MAX_DEVICES && m_Devices[d].m_pDevice; ++d) {
    m_bDeviceReadOk[d] = m_Devices[d].m_pDevice->Update();
    m_bDeviceRead[d] = true;
    m_Devices[d].m_fIdleTime += dt;
  }
  for (int a = 0; a < INPUT_ACTION_COUNT; ++a) {
    cInputAction& action = m_Actions[a];
    // GatherPresses reads this to tell which device fired the action; -1 means none did this
    // frame.
    m_nFiredRecord[a] = -1;
    action.m_bWasPressed = action.m_bPressed;
    action.m_bPressed = 0;
    action.m_fValueBeforePrevious = action.m_fPreviousValue;
    action.m_fPreviousValue = action.m_fValue;
    // The first firing binding wins: slots in order, bindings in order.
    for (cInputActionSlot& slot : action.m_Slots) {
      if (!slot.m_pDevice || action.m_bPressed) break;
      const int d = RecordOfDevice(slot.m_pDevice);
      if (d < 0 || !m_Devices[d].m_bEnabled) continue;
      for (const cInputBinding& binding : slot.m_Bindings) {
        if (binding.m_nKind == INPUT_BINDING_NONE || action.m_bPressed) break;
        action.m_fValue = ReadControl(slot.m_pDevice, binding);
        // The lower bound is exclusive and the upper inclusive. With a range of 0 to 1, a released
        // button (0) doesn't fire and a held one (1) does.
        if (binding.m_fMin < action.m_fValue && action.m_fValue <= binding.m_fMax) {
          // The mask has 32 bits, so records 32 apart share one: record 33 sets bit 1, as record 1
          // does. Idle time is kept per record and tells them apart in PlayForce.
          m_nDeviceMask |= 1u << (d % 32);
          m_Devices[d].m_fIdleTime = 0.0f;
          action.m_bPressed = 1;
          m_nFiredRecord[a] = d;
        } else {
          action.m_fValue = 0.0f;
        }
      }
    }
    // The ramp climbs to 1 over one second of holding and falls back at the same rate. At 0.25 s a
    // frame, a held action goes 0.25, 0.5, 0.75, 1.
    action.m_fRamp = action.m_bPressed ? std::min(action.m_fRamp + dt, 1.0f) : std::max(action.m_fRamp - dt, 0.0f);
  }
  // Must follow the action loop, because it uses this frame's values and fired records.
  GatherPresses();
  m_nMouseButtons = platform_host::MouseButtons();
}

bool cInputManager::IsSystemKeyboard(int record) const {
  return record >= 0 && record < INPUT_MAX_DEVICES && m_Devices[record].m_pDevice &&
         InputDeviceIdEquals(m_Devices[record].m_Id.bytes, "SYSKEYBOARD");
}

// Applies the same slot order and enabled check as Update, but to a key code rather than the
// device's current state, so a key already released again still counts.
bool cInputManager::BindsKey(int action, int code) const {
  for (const cInputActionSlot& slot : m_Actions[action].m_Slots) {
    if (!slot.m_pDevice) break;
    const int d = RecordOfDevice(slot.m_pDevice);
    if (!IsSystemKeyboard(d) || !m_Devices[d].m_bEnabled) continue;
    for (const cInputBinding& binding : slot.m_Bindings) {
      if (binding.m_nKind == INPUT_BINDING_NONE) break;
      // A pressed button reads as 1.0, so the binding fires only if 1.0 lies in its range, lower
      // bound exclusive.
      if (binding.m_nKind == INPUT_BINDING_BUTTON && binding.m_nIndex == code && binding.m_fMin < 1.0f &&
          1.0f <= binding.m_fMax)
        return true;
    }
  }
  return false;
}

void cInputManager::GatherPresses() {
  m_nPresses = 0;
  auto add = [this](int action) {
    if (m_nPresses < INPUT_MAX_PRESSES) m_Presses[m_nPresses++] = action;
  };
  // The keyboard's presses come from the device layer in the order they
  // were typed; its device reads would show a key pressed twice within the
  // frame only over the next frames, and two keys in action order.
  int codes[INPUT_MAX_PRESSES];
  // Each typed key adds every action bound to it, so one key on two actions gives two entries.
  // Entries beyond INPUT_MAX_PRESSES are dropped.
  const int typed = platform_host::TakeKeyPresses(codes, INPUT_MAX_PRESSES);
  for (int i = 0; i < typed; ++i)
    for (int a = 0; a < INPUT_ACTION_COUNT; ++a)
      if (BindsKey(a, codes[i])) add(a);
  // Actions fired by the system keyboard are left out, since the typed keys above already cover
  // them and they would count twice.
  for (int a = 0; a < INPUT_ACTION_COUNT; ++a)
    if (HasActionChanged(a) && !IsSystemKeyboard(m_nFiredRecord[a])) add(a);
}

// Returns the ramp, or 1 or 0 when digital is set. With skipWhileHeld, an action that was already
// pressed last frame reads as 0, so only the first frame of a hold gets through.
float cInputManager::GetAction(int action, bool skipWhileHeld, bool digital, unsigned repeatMs) {
  if (!IsAction(action)) return 0.0f;
  cInputAction& record = m_Actions[action];
  if (skipWhileHeld && record.m_bWasPressed) return 0.0f;
  // The elapsed time, not the sum of tick and delay, so the delay keeps
  // working when the 32-bit tick count wraps.
  const uint32_t now = GetTickCount();
  // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  if (now - record.m_nLastTriggerTick < repeatMs) return 0.0f;
  // Stored for every read that passes the delay, pressed or not, and shared by all callers of the
  // same action.
  record.m_nLastTriggerTick = now;
  if (digital) return record.m_bPressed ? 1.0f : 0.0f;
  return record.m_fRamp;
}

// True on the frame where a rise starts, compared in tenths. Values 0, 0, 1 give true and the next
// frame's 0, 1, 1 gives false; a steady climb of 0, 0.3, 0.6 was already reported at 0.3.
bool cInputManager::HasActionChanged(int action) {
  if (!IsAction(action)) return false;
  const cInputAction& record = m_Actions[action];
  return Tenths(record.m_fPreviousValue) < Tenths(record.m_fValue) &&
         Tenths(record.m_fValueBeforePrevious) >= Tenths(record.m_fPreviousValue);
}

float cInputManager::GetMouseDeltaX() {
  return m_pMouseDevice ? m_pMouseDevice->GetAxis(0) * m_fMouseSensitivity : 0.0f;
}

float cInputManager::GetMouseDeltaY() {
  return m_pMouseDevice ? m_pMouseDevice->GetAxis(1) * m_fMouseSensitivity : 0.0f;
}

int cInputManager::GetMouseWheel() {
  if (!m_pMouseDevice) return 0;
  const float wheel = m_pMouseDevice->GetAxis(2) * m_fMouseSensitivity;
  // Converting a float outside the int range is undefined behaviour. The negated comparison also
  // catches NaN, for which every ordered comparison is false.
  if (!(std::fabs(wheel) < 2147483520.0f)) return 0;  // NaN or beyond an int
  return static_cast<int>(wheel);
}

// Finds the device or creates it in the first free record. Null comes back when the id is null,
// the table is full, no interface is set, the device isn't attached or creation fails; none of
// these takes up a record.
cInputDevice* cInputManager::GetDevice(const char* deviceId) {
  if (!deviceId) return nullptr;
  int d = 0;
  for (; d < INPUT_MAX_DEVICES && m_Devices[d].m_pDevice; ++d)
    if (InputDeviceIdEquals(m_Devices[d].m_Id.bytes, deviceId)) return m_Devices[d].m_pDevice;
  if (d >= INPUT_MAX_DEVICES || !m_pInputInterface) return nullptr;
  const InputDeviceId id = MakeInputDeviceId(deviceId);
  if (!m_pInputInterface->IsDeviceAttached(&id)) return nullptr;
  cInputDevice* device = m_pInputInterface->CreateDevice(&id, 16);
  if (device) {
    m_Devices[d].m_Id = id;
    m_Devices[d].m_pDevice = device;
    // Makes DetectControl poll the new device itself until Update has read it once.
    m_bDeviceRead[d] = false;
  }
  return device;
}

// Lookup only, unlike GetDevice, so checking for a binding never creates a device. The id must not
// be null.
cInputDevice* cInputManager::FindBoundDevice(const char* deviceId) const {
  for (const cInputDeviceRecord& record : m_Devices)
    if (record.m_pDevice && InputDeviceIdEquals(record.m_Id.bytes, deviceId)) return record.m_pDevice;
  return nullptr;
}

// The two limits may come in either order: 1 and -1 are stored as -1 to 1. An identical binding
// already present counts as success and isn't added twice.
bool cInputManager::BindControl(const char* deviceId, int action, int kind, int index, float a, float b) {
  if (!deviceId || !IsAction(action)) return false;
  const float low = std::min(a, b), high = std::max(a, b);
  if (kind == INPUT_BINDING_NONE) return false;
  cInputAction& record = m_Actions[action];
  cInputDevice* found = FindBoundDevice(deviceId);
  if (found) {
    for (const cInputActionSlot& slot : record.m_Slots) {
      if (!slot.m_pDevice) break;
      if (slot.m_pDevice != found) continue;
      for (const cInputBinding& binding : slot.m_Bindings) {
        if (binding.m_nKind == INPUT_BINDING_NONE) break;
        if (binding.m_nKind == kind && binding.m_nIndex == index && binding.m_fMin == low && binding.m_fMax == high)
          return true;
      }
    }
  }
  // Prefers the slot already holding this device. For a device not yet created, found is null, so
  // this loop picks the first empty slot instead.
  cInputActionSlot* chosen = nullptr;
  for (cInputActionSlot& slot : record.m_Slots)
    if (slot.m_pDevice == found) {
      chosen = &slot;
      break;
    }
  if (!chosen)
    for (cInputActionSlot& slot : record.m_Slots)
      if (!slot.m_pDevice) {
        chosen = &slot;
        break;
      }
  if (!chosen) return false;
  // Created before the slot is touched, so a failure leaves the action's slots unchanged.
  cInputDevice* device = GetDevice(deviceId);
  if (!device) return false;
  chosen->m_pDevice = device;
  for (cInputBinding& binding : chosen->m_Bindings) {
    if (binding.m_nKind != INPUT_BINDING_NONE) continue;
    binding = cInputBinding{kind, index, low, high};
    return true;
  }
  return false;
}

bool cInputManager::UnbindControl(const char* deviceId, int action, int kind, int index, float a, float b) {
  if (!deviceId || !IsAction(action)) return false;
  const float low = std::min(a, b), high = std::max(a, b);
  if (kind == INPUT_BINDING_NONE) return false;
  cInputDevice* device = FindBoundDevice(deviceId);
  if (!device) return false;
  for (cInputActionSlot& slot : m_Actions[action].m_Slots) {
    if (!slot.m_pDevice) break;
    if (slot.m_pDevice != device) continue;
    for (cInputBinding& binding : slot.m_Bindings)
      if (binding.m_nKind == kind && binding.m_nIndex == index && binding.m_fMin == low && binding.m_fMax == high) {
        binding.m_nKind = INPUT_BINDING_NONE;
        return true;
      }
  }
  return false;
}

// A null id, or one GetDevice can't supply, deselects the current mouse; the mouse getters then
// return 0.
void cInputManager::SelectMouseDevice(const char* deviceId) { m_pMouseDevice = GetDevice(deviceId); }

void cInputManager::SetSensitivity(int kind, float value) {
  if (kind == INPUT_DEVICE_MOUSE)
    m_fMouseSensitivity = value;
  else if (kind == INPUT_DEVICE_JOYSTICK)
    m_fGameDeviceSensitivity = value;
}

float cInputManager::GetSensitivity(int kind) {
  if (kind == INPUT_DEVICE_MOUSE) return m_fMouseSensitivity;
  if (kind == INPUT_DEVICE_JOYSTICK) return m_fGameDeviceSensitivity;
  return 0.0f;
}

// Sends the force only to devices whose mask bit is set and that fired an action within the last
// 10 seconds. True if at least one accepted it.
bool cInputManager::PlayForce(float x, float y, float z, float magnitude, float seconds) {
  bool played = false;
  for (int d = 0; d < INPUT_MAX_DEVICES && m_Devices[d].m_pDevice; ++d) {
    const cInputDeviceRecord& record = m_Devices[d];
    if ((m_nDeviceMask & (1u << (d % 32))) && record.m_fIdleTime < 10.0f)
      if (record.m_pDevice->SetForce(x, y, z, magnitude, seconds)) played = true;
  }
  return played;
}

bool cInputManager::HasForceFeedbackDevice() {
  for (const cInputDeviceRecord& record : m_Devices)
    if (record.m_pDevice && record.m_pDevice->HasForceFeedback()) return true;
  return false;
}

// Reports the first active control, by device and then buttons, POVs and axes. Every out pointer
// may be null. Axes are read without sensitivity and must pass 0.5 either way; the value is
// reduced to its direction, so -0.7 gives -1.
bool cInputManager::DetectControl(InputDeviceId* idOut, char* deviceNameOut, int* typeOut, char* controlNameOut,
                                  int* kindOut, int* indexOut, float* valueOut, bool mouseAxes) {
  for (int d = 0; d < INPUT_MAX_DEVICES && m_Devices[d].m_pDevice; ++d) {
    cInputDevice* device = m_Devices[d].m_pDevice;
    // Uses the result of Update's poll if there was one, and polls here otherwise; devices whose
    // read failed are skipped.
    if (!(m_bDeviceRead[d] ? m_bDeviceReadOk[d] : device->Update())) continue;
    int kind = INPUT_BINDING_NONE, index = 0;
    float value = 0.0f;
    const char* name = nullptr;
    for (int i = 0, n = device->GetButtonCount(); i < n && !name; ++i)
      if (device->IsButtonDown(i))
        kind = INPUT_BINDING_BUTTON, index = i, value = 1.0f, name = device->GetButtonName(i);
    for (int i = 0, n = device->GetPOVCount(); i < n && !name; ++i) {
      const float pov = device->GetPOV(i);
      if (pov != -1.0f) kind = INPUT_BINDING_POV, index = i, value = pov, name = device->GetPOVName(i);
    }
    const int axes = !mouseAxes && (device->GetType() & INPUT_DEVICE_MOUSE) ? 0 : device->GetAxisCount();
    for (int i = 0; i < axes && !name; ++i) {
      const float axis = device->GetAxis(i);
      if (std::fabs(axis) > 0.5f)
        kind = INPUT_BINDING_AXIS, index = i, value = axis > 0 ? 1.0f : -1.0f, name = device->GetAxisName(i);
    }
    if (!name) continue;
    if (idOut) *idOut = m_Devices[d].m_Id;
    CopyName(deviceNameOut, device->GetName());
    if (typeOut) *typeOut = device->GetType();
    CopyName(controlNameOut, name);
    if (kindOut) *kindOut = kind;
    if (indexOut) *indexOut = index;
    if (valueOut) *valueOut = value;
    return true;
  }
  return false;
}

void cInputManager::RecreateDevices() {
  if (!m_pInputInterface) return;
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d) {
    cInputDeviceRecord& record = m_Devices[d];
    cInputDevice* old = record.m_pDevice;
    if (!old) continue;
    m_pInputInterface->DestroyDevice(old);
    cInputDevice* fresh = m_pInputInterface->CreateDevice(&record.m_Id, 0);
    // The record keeps its index and id, while every slot and the mouse selection holding the old
    // pointer are switched over below. Any copy missed would point to a destroyed device.
    record.m_pDevice = fresh;
    m_bDeviceRead[d] = false;
    for (cInputAction& action : m_Actions)
      for (cInputActionSlot& slot : action.m_Slots)
        if (slot.m_pDevice == old) slot.m_pDevice = fresh;
    if (m_pMouseDevice == old) m_pMouseDevice = fresh;
  }
}
