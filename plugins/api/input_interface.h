#pragma once
// The game's view of its input plug-in. The order of the virtual operations
// is the contract between the game and the plug-in library; both sides are
// built from this header. The plug-in owns every object it hands out.
#include <cstdint>
#include <cstring>

#include "platform/win32/types.h"

// Device type flags: the answer of cInputDevice::GetType and the filter bits
// of cInputInterface::GetDevice.
constexpr int INPUT_DEVICE_MOUSE = 1;
constexpr int INPUT_DEVICE_KEYBOARD = 2;
constexpr int INPUT_DEVICE_JOYSTICK = 4;
constexpr int INPUT_DEVICE_OTHER = 8;
constexpr int INPUT_DEVICE_FORCEFEEDBACK = 0x40000000;
constexpr int INPUT_DEVICE_ATTACHED = static_cast<int>(0x80000000u);

// Object kinds of cInputDevice::GetValue and cInputDevice::GetObjectName.
constexpr int INPUT_OBJECT_BUTTON = 0;
constexpr int INPUT_OBJECT_AXIS = 1;
constexpr int INPUT_OBJECT_POV = 2;

// Size of the product-name buffer that cInputInterface::GetDevice fills.
constexpr int INPUT_DEVICE_NAME_SIZE = 260;

// A device identity: one of the texts "SYSMOUSE", "SYSKEYBOARD",
// "SYSJOYSTICK" (zero-padded), or the device's 16-byte instance identifier
// in its first 16 bytes. Identities are compared as texts of at most 128
// characters; they need not be terminated within their 128 bytes.
constexpr int INPUT_DEVICE_ID_SIZE = 128;
struct InputDeviceId {
  char bytes[INPUT_DEVICE_ID_SIZE];
};
static_assert(sizeof(InputDeviceId) == 128);

// The bounded text comparison of two identities.
inline bool InputDeviceIdEquals(const char* a, const char* b) { return std::strncmp(a, b, INPUT_DEVICE_ID_SIZE) == 0; }

class cInputDevice {
 public:
  virtual const char* GetName() = 0;
  virtual int GetType() = 0;
  virtual bool HasForceFeedback() = 0;
  virtual int GetButtonCount() = 0;
  virtual int GetAxisCount() = 0;
  virtual int GetPOVCount() = 0;
  virtual bool Update() = 0;
  virtual float GetValue(int kind, int index) = 0;
  virtual const char* GetObjectName(int kind, int index) = 0;
  virtual bool ReservedA(int32_t a, int32_t b, int32_t c) = 0;
  virtual bool ReservedB(int32_t a, int32_t b, int32_t c) = 0;
  virtual bool IsButtonDown(int index) = 0;
  virtual float GetPOV(int index) = 0;
  virtual float GetAxis(int n) = 0;
  virtual const char* GetButtonName(int index) = 0;
  virtual const char* GetPOVName(int index) = 0;
  virtual const char* GetAxisName(int n) = 0;
  virtual bool SetForce(float x, float y, float z, float magnitude, float seconds) = 0;

 protected:
  ~cInputDevice() = default;
};

class cInputInterface {
 public:
  virtual bool IsAvailable(HINSTANCE instance) = 0;
  virtual const char* GetName() = 0;
  virtual bool Init(HINSTANCE instance, HWND window) = 0;
  virtual bool Shutdown() = 0;
  virtual bool EnumerateDevices() = 0;
  virtual bool IsDeviceAttached(const InputDeviceId* id) = 0;
  // nameOut must hold INPUT_DEVICE_NAME_SIZE bytes.
  virtual bool GetDevice(int n, int filter, InputDeviceId* idOut, char* nameOut) = 0;
  virtual cInputDevice* CreateDevice(const InputDeviceId* id, int bufferSize) = 0;
  virtual bool DestroyDevice(cInputDevice* device) = 0;

 protected:
  ~cInputInterface() = default;
};
