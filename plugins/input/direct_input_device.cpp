#include "plugins/input/direct_input_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// Name records shared by every device, one per kind of object, overwritten by
// each name query of that kind; and the answer of the last name query.
DIDEVICEOBJECTINSTANCEA g_ButtonName;
DIDEVICEOBJECTINSTANCEA g_POVName;
DIDEVICEOBJECTINSTANCEA g_AxisName;
const char* g_pLastObjectName = "<unknown>";
constexpr const char* kUnknown = "<unknown>";

struct AxisCounter {
  DWORD count = 0;
};
BOOL CountActuator(const DIDEVICEOBJECTINSTANCEA* object, void* context) {
  auto* counter = static_cast<AxisCounter*>(context);
  if (object->dwFlags & DIDOI_FFACTUATOR) ++counter->count;
  return counter->count < 3 ? DIENUM_CONTINUE : DIENUM_STOP;
}

// Float to integer without the undefined cases: NaN gives 0, values beyond
// the range saturate.
template <typename T>
T Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

bool NeedsAcquire(HRESULT hr) { return hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED; }

}  // namespace

cDirectInputDevice::cDirectInputDevice(IDirectInput8A* directInput, HWND window, const GUID& guid, int bufferSize)
    : m_nBufferSize(bufferSize) {
  std::fill(std::begin(m_AxisOffset), std::end(m_AxisOffset), -1);
  Construct(directInput, window, guid);
}

void cDirectInputDevice::Construct(IDirectInput8A* directInput, HWND window, const GUID& guid) {
  // Each failing step leaves the device as far as it got; queries then answer
  // their neutral values.
  if (!directInput || FAILED(directInput->CreateDevice(guid, &m_pDevice, nullptr))) {
    m_pDevice = nullptr;
    return;
  }
  m_Instance.dwSize = sizeof(m_Instance);
  if (FAILED(m_pDevice->GetDeviceInfo(&m_Instance))) return;
  m_Caps.dwSize = sizeof(m_Caps);
  if (FAILED(m_pDevice->GetCapabilities(&m_Caps))) return;

  std::memset(m_State, 0, sizeof(m_State));
  std::fill(std::begin(m_AxisOffset), std::end(m_AxisOffset), -1);
  const int type = GetType();
  HRESULT hr;
  if (type & INPUT_DEVICE_MOUSE) {
    hr = m_pDevice->SetDataFormat(&c_dfDIMouse2);
    m_nDataSize = 20;
    m_nButtonOffset = 12;
    for (int i = 0; i < 3; ++i) m_AxisOffset[i] = 4 * i;
    // A mouse's X and Y are there from the start: numbered as they first
    // move, a first move straight up or down would read as axis 0, the
    // pointer's sideways movement. The wheel behind them still counts once
    // it has turned. Game devices keep their numbering by presence, which
    // the bindings stored for them rely on.
    m_AxisSeen[0] = m_AxisSeen[1] = 1;
  } else if (type & INPUT_DEVICE_KEYBOARD) {
    hr = m_pDevice->SetDataFormat(&c_dfDIKeyboard);
    m_nDataSize = 256;
    m_nButtonOffset = 0;
  } else if (type & INPUT_DEVICE_JOYSTICK) {
    hr = m_pDevice->SetDataFormat(&c_dfDIJoystick2);
    m_nDataSize = 272;
    m_nButtonOffset = 48;
    m_nPOVOffset = 32;
    for (int i = 0; i < 8; ++i) m_AxisOffset[i] = 4 * i;
    for (int i = 0; i < 24; ++i) m_AxisOffset[8 + i] = 176 + 4 * i;
  } else {
    hr = m_pDevice->SetDataFormat(&c_dfDIJoystick2);
    m_nDataSize = 272;
    m_nButtonOffset = 48;
    m_nPOVOffset = 32;
    for (int i = 0; i < 3; ++i) m_AxisOffset[i] = 4 * i;
  }
  if (FAILED(hr)) return;

  if (type & (INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_OTHER)) m_nBufferSize = 0;
  if (m_nBufferSize > 0) {
    DIPROPDWORD property{};
    property.diph.dwSize = sizeof(DIPROPDWORD);
    property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = static_cast<DWORD>(m_nBufferSize);
    if (FAILED(m_pDevice->SetProperty(DIPROP_BUFFERSIZE, &property.diph))) m_nBufferSize = 0;
  }

  if (!(m_Caps.dwFlags & DIDC_FORCEFEEDBACK)) {
    m_pDevice->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    return;
  }
  if (FAILED(m_pDevice->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND))) return;
  DIPROPDWORD autocenter{};
  autocenter.diph.dwSize = sizeof(DIPROPDWORD);
  autocenter.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  autocenter.diph.dwHow = DIPH_DEVICE;
  autocenter.dwData = DIPROPAUTOCENTER_OFF;
  m_pDevice->SetProperty(DIPROP_AUTOCENTER, &autocenter.diph);
  AxisCounter counter;
  if (FAILED(m_pDevice->EnumObjects(CountActuator, &counter, DIDFT_AXIS))) return;
  m_nFFAxes = counter.count;

  int32_t direction[3] = {0, 0, 0};
  DICONSTANTFORCE force{0};
  DIEFFECT effect{};
  effect.dwSize = sizeof(effect);
  effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  effect.dwDuration = INFINITE;
  effect.dwSamplePeriod = 0;
  effect.dwGain = DI_FFNOMINALMAX;
  effect.dwTriggerButton = DIEB_NOTRIGGER;
  effect.dwTriggerRepeatInterval = 0;
  effect.cAxes = m_nFFAxes;
  effect.rgdwAxes = m_FFAxes;
  effect.rglDirection = direction;
  effect.lpEnvelope = nullptr;
  effect.cbTypeSpecificParams = sizeof(DICONSTANTFORCE);
  effect.lpvTypeSpecificParams = &force;
  effect.dwStartDelay = 0;
  if (FAILED(m_pDevice->CreateEffect(GUID_ConstantForce, &effect, &m_pEffect, nullptr))) m_pEffect = nullptr;
}

cDirectInputDevice::~cDirectInputDevice() {
  if (m_pEffect) m_pEffect->Release();
  if (m_pDevice) {
    m_pDevice->Unacquire();
    m_pDevice->Release();
  }
}

int32_t cDirectInputDevice::ReadInt(int offset) const {
  int32_t value;
  std::memcpy(&value, m_State + offset, 4);
  return value;
}

void cDirectInputDevice::WriteInt(int offset, int32_t value) { std::memcpy(m_State + offset, &value, 4); }

bool cDirectInputDevice::IsJoystickType() const {
  const DWORD type = m_Instance.dwDevType & 0xFF;
  return type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD;
}

const char* cDirectInputDevice::GetName() { return m_Instance.tszProductName; }

int cDirectInputDevice::GetType() {
  if (m_nType != 0) return m_nType;
  if (!m_pDevice) return 0;
  DIDEVCAPS caps{};
  caps.dwSize = sizeof(caps);
  if (FAILED(m_pDevice->GetCapabilities(&caps))) return 0;
  int type;
  switch (m_Instance.dwDevType & 0xFF) {
    case DI8DEVTYPE_MOUSE: type = INPUT_DEVICE_MOUSE; break;
    case DI8DEVTYPE_KEYBOARD: type = INPUT_DEVICE_KEYBOARD; break;
    case DI8DEVTYPE_JOYSTICK:
    case DI8DEVTYPE_GAMEPAD: type = INPUT_DEVICE_JOYSTICK; break;
    default: type = INPUT_DEVICE_OTHER; break;
  }
  if (caps.dwFlags & DIDC_FORCEFEEDBACK) type |= INPUT_DEVICE_FORCEFEEDBACK;
  m_nType = type;
  return type;
}

bool cDirectInputDevice::HasForceFeedback() { return (m_Caps.dwFlags & DIDC_FORCEFEEDBACK) && m_pEffect; }

int cDirectInputDevice::GetButtonCount() {
  if (!m_pDevice) return 0;
  if (GetType() & INPUT_DEVICE_KEYBOARD) return 255;
  return static_cast<int>(m_Caps.dwButtons);
}

int cDirectInputDevice::GetAxisCount() {
  if (!m_pDevice) return 0;
  return static_cast<int>(std::min<DWORD>(m_Caps.dwAxes, kAxisSlots));
}

int cDirectInputDevice::GetPOVCount() {
  if (!m_pDevice) return 0;
  return static_cast<int>(m_Caps.dwPOVs);
}

bool cDirectInputDevice::Update() {
  if (!m_pDevice) return false;
  HRESULT hr = m_pDevice->Poll();
  bool acquiredNow = false;
  if (NeedsAcquire(hr)) {
    hr = m_pDevice->Acquire();
    acquiredNow = SUCCEEDED(hr);
    if (!acquiredNow) {
      // The window has lost the focus (or the device is gone): what was held
      // is let go, or the game would go on acting on it until it came back.
      LetGo();
      return false;
    }
  }
  if (FAILED(hr)) return false;

  if (m_nBufferSize > 0) {
    DIDEVICEOBJECTDATA records[kMaxBufferSize];
    DWORD count = static_cast<DWORD>(std::min(m_nBufferSize, kMaxBufferSize));
    hr = m_pDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    if (FAILED(hr)) return false;
    const int type = GetType();
    if (type & INPUT_DEVICE_MOUSE) {
      for (int axis = 0; axis < 3; ++axis) WriteInt(4 * axis, 0);
    }
    // Releases held over from the last read come first.
    for (int offset = 0; offset < kStateSize; ++offset)
      if (m_bReleaseNext[offset]) {
        m_State[offset] = 0;
        m_bReleaseNext[offset] = false;
      }
    // A tap shorter than a frame brings its press and its release in one
    // read; applied in turn they would cancel and the key would never be
    // seen down. The release waits for the next read instead.
    bool pressedNow[kStateSize] = {};
    auto setButton = [&](DWORD offset, DWORD data) {
      const auto value = static_cast<uint8_t>(data);
      if (value & 0x80) {
        pressedNow[offset] = true;
        m_bReleaseNext[offset] = false;
        m_State[offset] = value;
      } else if (pressedNow[offset]) {
        m_bReleaseNext[offset] = true;
      } else {
        m_State[offset] = value;
      }
    };
    for (DWORD i = 0; i < count; ++i) {
      const DWORD offset = records[i].dwOfs;
      const DWORD data = records[i].dwData;
      if (type & INPUT_DEVICE_MOUSE) {
        // The record's value replaces the axis: the last movement of a read stays.
        if (offset == 0 || offset == 4 || offset == 8)
          WriteInt(static_cast<int>(offset), static_cast<int32_t>(data));
        else if (offset >= 12 && offset < 20)
          setButton(offset, data);
      } else if (type & INPUT_DEVICE_KEYBOARD) {
        if (offset < 256) setButton(offset, data);
      }
    }
    // What happened while the device was not acquired, and what a full
    // buffer dropped, never arrives as records: a key released meanwhile
    // would stay held. The keys and buttons are read as they are now.
    if (acquiredNow || hr == DI_BUFFEROVERFLOW) ReadButtonsNow(pressedNow);
    return true;
  }

  std::memset(m_State, 0, sizeof(m_State));
  hr = m_pDevice->GetDeviceState(static_cast<DWORD>(m_nDataSize), m_State);
  if (NeedsAcquire(hr)) {
    hr = m_pDevice->Acquire();
    if (SUCCEEDED(hr)) hr = m_pDevice->GetDeviceState(static_cast<DWORD>(m_nDataSize), m_State);
  }
  return SUCCEEDED(hr);
}

void cDirectInputDevice::ReadButtonsNow(const bool* pressedThisRead) {
  if (m_nButtonOffset < 0 || m_nDataSize <= m_nButtonOffset) return;
  uint8_t now[kStateSize] = {};
  if (FAILED(m_pDevice->GetDeviceState(static_cast<DWORD>(m_nDataSize), now))) return;
  // The axes keep the movement of the buffered read. A press that came in
  // this read stays down for it, and goes up at the next when it is up now.
  for (int offset = m_nButtonOffset; offset < m_nDataSize; ++offset) {
    if (pressedThisRead[offset]) {
      m_bReleaseNext[offset] = (now[offset] & 0x80) == 0;
      continue;
    }
    m_State[offset] = now[offset];
    m_bReleaseNext[offset] = false;
  }
}

void cDirectInputDevice::LetGo() {
  const int type = GetType();
  if (m_nButtonOffset >= 0) {
    const int buttons = (type & INPUT_DEVICE_MOUSE) ? 8 : (type & INPUT_DEVICE_KEYBOARD) ? 256 : 128;
    std::memset(m_State + m_nButtonOffset, 0, static_cast<size_t>(std::min(buttons, kStateSize - m_nButtonOffset)));
  }
  if (m_nPOVOffset >= 0)
    for (int i = 0; i < 4; ++i) WriteInt(m_nPOVOffset + 4 * i, -1);  // centred
  if (type & INPUT_DEVICE_MOUSE)
    for (int axis = 0; axis < 3; ++axis) WriteInt(4 * axis, 0);
  for (bool& release : m_bReleaseNext) release = false;
}

float cDirectInputDevice::GetValue(int kind, int index) {
  switch (kind) {
    case INPUT_OBJECT_BUTTON: return IsButtonDown(index) ? 1.0f : 0.0f;
    case INPUT_OBJECT_AXIS: return GetAxis(index);
    case INPUT_OBJECT_POV: return GetPOV(index);
    default: return 0.0f;
  }
}

const char* cDirectInputDevice::GetObjectName(int kind, int index) {
  switch (kind) {
    case INPUT_OBJECT_BUTTON: g_pLastObjectName = GetButtonName(index); break;
    case INPUT_OBJECT_AXIS: g_pLastObjectName = GetAxisName(index); break;
    case INPUT_OBJECT_POV: g_pLastObjectName = GetPOVName(index); break;
    default: break;
  }
  return g_pLastObjectName;
}

bool cDirectInputDevice::ReservedA(int32_t, int32_t, int32_t) { return false; }
bool cDirectInputDevice::ReservedB(int32_t, int32_t, int32_t) { return false; }

bool cDirectInputDevice::IsButtonDown(int index) {
  if (index < 0 || index >= GetButtonCount() || m_nButtonOffset < 0) return false;
  const int offset = m_nButtonOffset + index;
  if (offset >= m_nDataSize) return false;
  return (m_State[offset] & 0x80) != 0;
}

float cDirectInputDevice::GetPOV(int index) {
  if (index < 0 || index >= GetPOVCount() || index >= 4 || m_nPOVOffset < 0) return -1.0f;
  const uint32_t value = static_cast<uint32_t>(ReadInt(m_nPOVOffset + 4 * index));
  if (value > 36000) return -1.0f;
  return static_cast<float>(value) / 100.0f;
}

int cDirectInputDevice::FindAxis(int n, int* last) {
  *last = -1;
  if (n < 0) return -1;
  int counted = 0;
  for (int slot = 0; slot < kAxisSlots; ++slot) {
    if (m_AxisOffset[slot] < 0) continue;
    *last = slot;
    if (ReadInt(m_AxisOffset[slot]) == 0 && !m_AxisSeen[slot]) continue;
    if (counted++ == n) {
      m_AxisSeen[slot] = 1;
      return slot;
    }
  }
  return -1;
}

float cDirectInputDevice::GetAxis(int n) {
  if (n < 0 || n >= GetAxisCount()) return 0.0f;
  int last;
  const int slot = FindAxis(n, &last);
  if (slot < 0) return last < 0 ? 0.0f : static_cast<float>(ReadInt(m_AxisOffset[last]));
  const int32_t raw = ReadInt(m_AxisOffset[slot]);
  if (!IsJoystickType()) return static_cast<float>(raw);
  const float value = (static_cast<float>(raw) - 32767.0f) / 32767.0f;
  return std::fabs(value) < 0.1f ? 0.0f : value;
}

const char* cDirectInputDevice::NameOf(DIDEVICEOBJECTINSTANCEA& record, int offset) {
  if (!m_pDevice) return kUnknown;
  record = DIDEVICEOBJECTINSTANCEA{};
  record.dwSize = sizeof(record);
  if (FAILED(m_pDevice->GetObjectInfo(&record, static_cast<DWORD>(offset), DIPH_BYOFFSET))) return kUnknown;
  record.tszName[sizeof(record.tszName) - 1] = 0;
  return record.tszName;
}

const char* cDirectInputDevice::GetButtonName(int index) {
  if (index < 0 || index >= GetButtonCount() || m_nButtonOffset < 0) return kUnknown;
  return NameOf(g_ButtonName, m_nButtonOffset + index);
}

const char* cDirectInputDevice::GetPOVName(int index) {
  if (index < 0 || index >= GetPOVCount() || index >= 4 || m_nPOVOffset < 0) return kUnknown;
  return NameOf(g_POVName, m_nPOVOffset + 4 * index);
}

const char* cDirectInputDevice::GetAxisName(int n) {
  int last;
  const int slot = FindAxis(n, &last);
  if (slot < 0) return kUnknown;
  return NameOf(g_AxisName, m_AxisOffset[slot]);
}

bool cDirectInputDevice::SetForce(float x, float y, float z, float magnitude, float seconds) {
  if (!m_pEffect) return false;
  int32_t direction[3] = {0, 0, 0};
  const double length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
  // A zero vector has no direction: the force is applied without one rather
  // than with the undefined result of a division by zero.
  if (length > 0.0 && std::isfinite(length)) {
    direction[0] = Truncate<int32_t>(x / length * 1000.0);
    direction[1] = Truncate<int32_t>(y / length * 1000.0);
    direction[2] = Truncate<int32_t>(z / length * 1000.0);
  }
  DICONSTANTFORCE force{Truncate<int32_t>(static_cast<double>(magnitude) * 10000.0)};
  DIEFFECT effect{};
  effect.dwSize = sizeof(effect);
  effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  effect.dwDuration = Truncate<DWORD>(static_cast<double>(seconds) * 1000000.0);
  effect.dwGain = DI_FFNOMINALMAX;
  effect.dwTriggerButton = DIEB_NOTRIGGER;
  effect.cAxes = m_nFFAxes;
  effect.rgdwAxes = m_FFAxes;
  effect.rglDirection = direction;
  effect.cbTypeSpecificParams = sizeof(DICONSTANTFORCE);
  effect.lpvTypeSpecificParams = &force;
  return SUCCEEDED(m_pEffect->SetParameters(
      &effect, DIEP_DURATION | DIEP_GAIN | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START));
}
