/*
 * Finds the DirectInput library, lists the devices it reports, and opens or closes the ones a
 * caller picks by id. Init loads the library, creates the DirectInput object and fills a table of
 * rows; GetDevice filters that table and writes an id, which CreateDevice and IsDeviceAttached
 * turn back into a GUID. Opened devices belong to the driver and hang in a linked list until
 * DestroyDevice takes them out. Shutdown destroys them first, then releases the object, then frees
 * the library.
 */
#include "plugins/input/direct_input_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dinput/dinput_loader.h"

namespace {
constexpr const char* kSysMouse = "SYSMOUSE";
constexpr const char* kSysKeyboard = "SYSKEYBOARD";
constexpr const char* kSysJoystick = "SYSJOYSTICK";
static_assert(sizeof(GUID) == 16);

// Clearing the whole id first leaves zeros behind the text, which end it; the text must be shorter
// than the id.
void WriteText(InputDeviceId* id, const char* text) {
  std::memset(id->bytes, 0, sizeof(id->bytes));
  std::memcpy(id->bytes, text, std::strlen(text));
}

// The type byte of a row passes the filter's kind bits.
bool PassesKind(DWORD typeByte, int filter) {
  if (filter & INPUT_DEVICE_OTHER) return true;
  if (typeByte == DI8DEVTYPE_MOUSE) return (filter & INPUT_DEVICE_MOUSE) != 0;
  if (typeByte == DI8DEVTYPE_KEYBOARD) return (filter & INPUT_DEVICE_KEYBOARD) != 0;
  if (typeByte == DI8DEVTYPE_JOYSTICK || typeByte == DI8DEVTYPE_GAMEPAD) return (filter & INPUT_DEVICE_JOYSTICK) != 0;
  return false;
}
}  // namespace

GUID GuidOfInputDeviceId(const InputDeviceId& id) {
  // The texts are compared within the id's 128 bytes: an id read from a file
  // need not carry a terminator.
  if (InputDeviceIdEquals(id.bytes, kSysMouse)) return GUID_SysMouse;
  if (InputDeviceIdEquals(id.bytes, kSysKeyboard)) return GUID_SysKeyboard;
  if (InputDeviceIdEquals(id.bytes, kSysJoystick)) return GUID_Joystick;
  GUID guid;
  // Copied, not cast: the id is a plain byte array and need not be aligned for a GUID.
  std::memcpy(&guid, id.bytes, sizeof(guid));
  return guid;
}

cDirectInputDriver::~cDirectInputDriver() { Shutdown(); }

// Tries the whole path on a library handle of its own and leaves the driver's members alone. The
// trial object is released before its library is freed, since its code lives there.
bool cDirectInputDriver::IsAvailable(HINSTANCE instance) {
  void* library = dinput_loader::Load();
  if (!library) return false;
  bool available = false;
  if (auto create = reinterpret_cast<DirectInput8CreateFn>(dinput_loader::Find(library, "DirectInput8Create"))) {
    void* object = nullptr;
    if (SUCCEEDED(create(instance, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr)) && object) {
      static_cast<IDirectInput8A*>(object)->Release();
      available = true;
    }
  }
  dinput_loader::Free(library);
  return available;
}

const char* cDirectInputDriver::GetName() { return "DirectInput8"; }

bool cDirectInputDriver::Init(HINSTANCE instance, HWND window) {
  m_hWindow = window;
  // A repeated Init keeps the object and refreshes the window and the table; devices opened
  // earlier are not told of the new window.
  if (m_pDirectInput) return EnumerateDevices();
  // A library left loaded by an Init that failed further down is used again.
  if (!m_hLibrary) m_hLibrary = dinput_loader::Load();
  if (!m_hLibrary) return false;
  auto create = reinterpret_cast<DirectInput8CreateFn>(dinput_loader::Find(m_hLibrary, "DirectInput8Create"));
  if (!create) return false;
  void* object = nullptr;
  if (FAILED(create(instance, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr)) || !object) return false;
  m_pDirectInput = static_cast<IDirectInput8A*>(object);
  return EnumerateDevices();
}

bool cDirectInputDriver::Shutdown() {
  while (m_pDevices) DestroyDevice(m_pDevices);
  if (m_pDirectInput) m_pDirectInput->Release();
  m_pDirectInput = nullptr;
  m_nDeviceCount = 0;
  dinput_loader::Free(m_hLibrary);
  m_hLibrary = nullptr;
  return true;
}

BOOL cDirectInputDriver::EnumCallback(const DIDEVICEINSTANCEA* instance, void* context) {
  auto* driver = static_cast<cDirectInputDriver*>(context);
  if (driver->m_nDeviceCount >= kMaxDevices) return DIENUM_STOP;
  driver->m_Devices[driver->m_nDeviceCount++] = *instance;
  return driver->m_nDeviceCount < kMaxDevices ? DIENUM_CONTINUE : DIENUM_STOP;
}

bool cDirectInputDriver::EnumerateDevices() {
  // Reset first, so that a new listing replaces the old rows and a missing object leaves the table
  // empty.
  m_nDeviceCount = 0;
  if (!m_pDirectInput) return false;
  return SUCCEEDED(m_pDirectInput->EnumDevices(DI8DEVCLASS_ALL, EnumCallback, this, DIEDFL_ALLDEVICES));
}

bool cDirectInputDriver::IsDeviceAttached(const InputDeviceId* id) {
  if (!m_pDirectInput || !id) return false;
  // Compared with DI_OK itself, because DI_NOTATTACHED is a success code too and SUCCEEDED would
  // accept it.
  return m_pDirectInput->GetDeviceStatus(GuidOfInputDeviceId(*id)) == DI_OK;
}

bool cDirectInputDriver::GetDevice(int n, int filter, InputDeviceId* idOut, char* nameOut) {
  if (n < 0) return false;
  for (int row = 0; row < m_nDeviceCount; ++row) {
    const DIDEVICEINSTANCEA& device = m_Devices[row];
    if (!PassesKind(device.dwDevType & 0xFF, filter)) continue;
    if ((filter & INPUT_DEVICE_FORCEFEEDBACK) && IsNullGuid(device.guidFFDriver)) continue;
    if ((filter & INPUT_DEVICE_ATTACHED) && (!m_pDirectInput || FAILED(m_pDirectInput->GetDeviceStatus(device.guidInstance))))
      continue;
    // Counts down over the rows that pass. With n = 1 the first match brings it to 0 and is
    // skipped, the second to -1 and is reported. A negative n was refused above because it would
    // match at once.
    if (--n >= 0) continue;
    if (idOut) {
      if (device.guidInstance == GUID_SysMouse) WriteText(idOut, kSysMouse);
      else if (device.guidInstance == GUID_SysKeyboard) WriteText(idOut, kSysKeyboard);
      else if (device.guidInstance == GUID_Joystick) WriteText(idOut, kSysJoystick);
      else std::memcpy(idOut->bytes, &device.guidInstance, sizeof(GUID));
    }
    if (nameOut) std::snprintf(nameOut, INPUT_DEVICE_NAME_SIZE, "%s", device.tszProductName);
    return true;
  }
  return false;
}

cInputDevice* cDirectInputDriver::CreateDevice(const InputDeviceId* id, int bufferSize) {
  if (!id) return nullptr;
  const GUID guid = GuidOfInputDeviceId(*id);
  bufferSize = std::clamp(bufferSize, 0, cDirectInputDevice::kMaxBufferSize);
  auto* device = new (std::nothrow) cDirectInputDevice(m_pDirectInput, m_hWindow, guid, bufferSize);
  if (!device) return nullptr;
  // The new device becomes the head of the list; its m_pPrev stays null, by which DestroyDevice
  // knows the head.
  device->m_pNext = m_pDevices;
  if (m_pDevices) m_pDevices->m_pPrev = device;
  m_pDevices = device;
  return device;
}

bool cDirectInputDriver::DestroyDevice(cInputDevice* device) {
  if (!device) return false;
  // Only devices of this driver's list are destroyed; a pointer destroyed
  // before is not found again.
  cDirectInputDevice* found = m_pDevices;
  while (found && static_cast<cInputDevice*>(found) != device) found = found->m_pNext;
  if (!found) return false;
  if (found->m_pPrev) found->m_pPrev->m_pNext = found->m_pNext;
  else m_pDevices = found->m_pNext;
  if (found->m_pNext) found->m_pNext->m_pPrev = found->m_pPrev;
  delete found;
  return false;
}
