#pragma once
// The input plug-in as a whole: the device layer's library, the devices it
// reports and the devices the game opened.
#include "platform/dinput/dinput.h"
#include "plugins/input/direct_input_device.h"
#include "plugins/api/input_interface.h"

class cDirectInputDriver final : public cInputInterface {
 public:
  static constexpr int kMaxDevices = 256;

  cDirectInputDriver() = default;
  ~cDirectInputDriver();
  cDirectInputDriver(const cDirectInputDriver&) = delete;
  cDirectInputDriver& operator=(const cDirectInputDriver&) = delete;

  bool IsAvailable(HINSTANCE instance) override;
  const char* GetName() override;
  bool Init(HINSTANCE instance, HWND window) override;
  bool Shutdown() override;
  bool EnumerateDevices() override;
  bool IsDeviceAttached(const InputDeviceId* id) override;
  bool GetDevice(int n, int filter, InputDeviceId* idOut, char* nameOut) override;
  cInputDevice* CreateDevice(const InputDeviceId* id, int bufferSize) override;
  bool DestroyDevice(cInputDevice* device) override;

  int EnumeratedCount() const { return m_nDeviceCount; }

 private:
  static BOOL EnumCallback(const DIDEVICEINSTANCEA* instance, void* context);

  void* m_hLibrary = nullptr;
  HWND m_hWindow = nullptr;
  cDirectInputDevice* m_pDevices = nullptr;  // newest first
  int m_nDeviceCount = 0;
  DIDEVICEINSTANCEA m_Devices[kMaxDevices]{};
  IDirectInput8A* m_pDirectInput = nullptr;
};

// The identity an id names: the system devices by their texts, any other
// device by the identifier in its first 16 bytes.
GUID GuidOfInputDeviceId(const InputDeviceId& id);
