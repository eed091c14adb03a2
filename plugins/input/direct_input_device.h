#pragma once
// One opened device of the input plug-in, read through the device layer.
#include <cstdint>

#include "platform/dinput/dinput.h"
#include "plugins/api/input_interface.h"

class cDirectInputDevice final : public cInputDevice {
 public:
  static constexpr int kMaxBufferSize = 64;
  static constexpr int kAxisSlots = 32;
  static constexpr int kStateSize = 272;

  cDirectInputDevice(IDirectInput8A* directInput, HWND window, const GUID& guid, int bufferSize);
  ~cDirectInputDevice();
  cDirectInputDevice(const cDirectInputDevice&) = delete;
  cDirectInputDevice& operator=(const cDirectInputDevice&) = delete;

  const char* GetName() override;
  int GetType() override;
  bool HasForceFeedback() override;
  int GetButtonCount() override;
  int GetAxisCount() override;
  int GetPOVCount() override;
  bool Update() override;
  float GetValue(int kind, int index) override;
  const char* GetObjectName(int kind, int index) override;
  bool ReservedA(int32_t a, int32_t b, int32_t c) override;
  bool ReservedB(int32_t a, int32_t b, int32_t c) override;
  bool IsButtonDown(int index) override;
  float GetPOV(int index) override;
  float GetAxis(int n) override;
  const char* GetButtonName(int index) override;
  const char* GetPOVName(int index) override;
  const char* GetAxisName(int n) override;
  bool SetForce(float x, float y, float z, float magnitude, float seconds) override;

  // Links of the driver's device list.
  cDirectInputDevice* m_pPrev = nullptr;
  cDirectInputDevice* m_pNext = nullptr;

  int BufferSize() const { return m_nBufferSize; }

 private:
  void Construct(IDirectInput8A* directInput, HWND window, const GUID& guid);
  int32_t ReadInt(int offset) const;
  void WriteInt(int offset, int32_t value);
  // The slot of the n-th axis numbered by presence, or -1; *last receives the
  // last slot visited.
  int FindAxis(int n, int* last);
  const char* NameOf(DIDEVICEOBJECTINSTANCEA& record, int offset);
  bool IsJoystickType() const;
  // Buffered devices: the buttons (keys) from an immediate read of the state,
  // but for those pressed in this read.
  void ReadButtonsNow(const bool* pressedThisRead);
  // Buttons and keys up, POVs centred, no mouse movement.
  void LetGo();

  int m_nType = 0;
  int m_nBufferSize = 0;
  alignas(4) uint8_t m_State[kStateSize]{};
  int m_nDataSize = 0;
  int m_nButtonOffset = -1;  // first button byte in the state, -1 for none
  int m_nPOVOffset = -1;     // first POV value in the state, -1 for none
  DWORD m_FFAxes[3] = {0, 4, 8};
  DWORD m_nFFAxes = 0;
  int m_AxisOffset[kAxisSlots];  // -1 where the device has no such axis
  uint8_t m_AxisSeen[kAxisSlots]{};
  // Buffered devices: button bytes whose press and release came in one read.
  // The press is shown for that read, the release applies at the next.
  bool m_bReleaseNext[kStateSize]{};
  DIDEVCAPS m_Caps{};
  DIDEVICEINSTANCEA m_Instance{};
  IDirectInputDevice8A* m_pDevice = nullptr;
  IDirectInputEffect* m_pEffect = nullptr;
};
