/*
 * Declares the constants, plain data records and abstract interfaces through which a caller
 * reaches input devices. Control starts at DirectInput8Create, which hands out an IDirectInput8A;
 * that object lists devices and opens them as IDirectInputDevice8A, and a device with force
 * feedback can in turn create an IDirectInputEffect. A device is given a data format before it is
 * acquired, and the format decides which state layout its reads fill. Several records carry their
 * own size in dwSize, which the caller sets before passing them in. Objects are given back through
 * Release, not with delete.
 */
#pragma once
// A DirectInput-8-shaped device layer: the calls the input plug-in makes, with
// the names and results it relies on. The layer lives in its own shared
// library (bin/dinput8.so) so that the plug-in can load it by name at run
// time and so that the game, the plug-in and the tests all see one device
// world. Everything here is ours; the values of the constants are chosen to
// keep the usual meaning (negative results are failures).
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

#if defined(__GNUC__)
// Keeps the symbol exported even when the library is built with hidden visibility. A lookup by
// name at run time finds only exported symbols, so an entry point without this mark could not be
// loaded that way.
#define DINPUT_API __attribute__((visibility("default")))
#else
#define DINPUT_API
#endif

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// Compares field by field, so two identities match only when all 16 bytes agree. Neighbouring
// constants below differ in just a few bytes, which makes a partial comparison unsuitable.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
// The all-zero value serves as "no device": GameDeviceGuid returns it for an unknown index, and
// GetDeviceStatus turns it down.
inline bool IsNullGuid(const GUID& g) { return g == GUID{}; }

// Fixed identities of the system devices, the generic joystick, the
// constant-force effect and the interface of the root object.
inline constexpr GUID GUID_SysMouse{0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x4D, 0x53}};
inline constexpr GUID GUID_SysKeyboard{0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x4B, 0x42}};
inline constexpr GUID GUID_Joystick{0x6F1D2B70, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x4A, 0x59}};
inline constexpr GUID GUID_ConstantForce{0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x44, 0x45, 0x53, 0x54, 0x43, 0x46}};
inline constexpr GUID IID_IDirectInput8A{0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Results.
constexpr HRESULT DI_OK = 0;
// This and the next two share the value 1, so the meaning depends on which call returned it. Being
// positive they count as success: FAILED() lets them through, and a caller that cares must compare
// with the name.
constexpr HRESULT DI_NOTATTACHED = 1;
constexpr HRESULT DI_BUFFEROVERFLOW = 1;
constexpr HRESULT DI_NOEFFECT = 1;
// The codes are written as unsigned hex with the top bit set; the cast to the signed HRESULT makes
// them negative, which is what FAILED() tests for.
constexpr HRESULT DIERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);

// Device types (low byte of dwDevType).
constexpr DWORD DI8DEVTYPE_DEVICE = 0x11;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;

// Enumeration.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DIEDFL_ALLDEVICES = 0;
// Returned by an enumeration callback. EnumDevices leaves its loop on exactly this value, so any
// other answer continues the listing.
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Capabilities.
constexpr DWORD DIDC_ATTACHED = 0x00000001;
constexpr DWORD DIDC_POLLEDDEVICE = 0x00000002;
// CreateEffect looks at this bit of the device's capabilities and answers DIERR_UNSUPPORTED
// without it.
constexpr DWORD DIDC_FORCEFEEDBACK = 0x00000100;

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
// A cooperative level joins one of the exclusive pair with one of the foreground pair, for example
// 0x2 | 0x4 = 0x6 for shared use while the window has the focus.
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// Object types and flags.
constexpr DWORD DIDFT_ALL = 0x00000000;
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
// A mask of both axis kinds, 0x1 | 0x2. Test it with a bitwise and, since a single object has one
// of the two bits and would not compare equal to 3.
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
// Also a mask: it includes DIDFT_PSHBUTTON (0x4), so a push button matches it through the bitwise
// and.
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
constexpr DWORD DIDOI_FFACTUATOR = 0x00000001;
constexpr DWORD DIPH_DEVICE = 0;
// Says how an object is named in a request: here by its byte offset in the chosen state layout,
// while DIPH_DEVICE addresses the device as a whole.
constexpr DWORD DIPH_BYOFFSET = 1;

// Properties.
constexpr int DIPROP_BUFFERSIZE = 1;
constexpr int DIPROP_AUTOCENTER = 9;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;

// Effects.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x00000002;
constexpr DWORD DIEFF_CARTESIAN = 0x00000010;
constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFF;
// Full scale for gains and force magnitudes: a gain of 5000 is half strength, and a constant force
// runs from -10000 to 10000, the sign giving the direction.
constexpr DWORD DI_FFNOMINALMAX = 10000;
// The DIEP_ bits tell SetParameters which members of DIEFFECT to take; those not named keep their
// earlier values. They are separate bits so that one call can change several members at once.
constexpr DWORD DIEP_DURATION = 0x00000001;
constexpr DWORD DIEP_SAMPLEPERIOD = 0x00000002;
constexpr DWORD DIEP_GAIN = 0x00000004;
constexpr DWORD DIEP_TRIGGERBUTTON = 0x00000008;
constexpr DWORD DIEP_TRIGGERREPEATINTERVAL = 0x00000010;
constexpr DWORD DIEP_AXES = 0x00000020;
constexpr DWORD DIEP_DIRECTION = 0x00000040;
constexpr DWORD DIEP_ENVELOPE = 0x00000080;
constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x00000100;
// Not a member selector like the bits above: it asks for the effect to start once the new
// parameters are stored.
constexpr DWORD DIEP_START = 0x20000000;

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[MAX_PATH];
  char tszProductName[MAX_PATH];
  GUID guidFFDriver;
  uint16_t wUsagePage;
  uint16_t wUsage;
};

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};

struct DIDEVICEOBJECTINSTANCEA {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
  char tszName[MAX_PATH];
  DWORD dwFFMaxForce;
  DWORD dwFFForceResolution;
  uint16_t wCollectionNumber;
  uint16_t wDesignatorIndex;
  uint16_t wUsagePage;
  uint16_t wUsage;
  DWORD dwDimension;
  uint16_t wExponent;
  uint16_t wReportId;
};

// One buffered change, as opposed to the full snapshot from GetDeviceState. uAppData is
// pointer-sized, so the record's size depends on the platform, and GetDeviceData is told the size
// the caller was built with.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;
  DWORD dwSequence;
  uintptr_t uAppData;
};

// A data format names one of the three fixed state layouts.
enum class DataFormatKind : DWORD { Mouse2 = 1, Keyboard = 2, Joystick2 = 3 };
// dwDataSize has to equal the size of the layout that kind selects: 20 for DIMOUSESTATE2, 272 for
// DIJOYSTATE2. The keyboard has no struct; its state is a plain array of 256 bytes, one for each
// key code.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DataFormatKind kind;
};
constexpr DWORD DIDF_ABSAXIS = 1;
constexpr DWORD DIDF_RELAXIS = 2;
inline constexpr DIDATAFORMAT c_dfDIMouse2{sizeof(DIDATAFORMAT), DIDF_RELAXIS, 20, DataFormatKind::Mouse2};
inline constexpr DIDATAFORMAT c_dfDIKeyboard{sizeof(DIDATAFORMAT), DIDF_RELAXIS, 256, DataFormatKind::Keyboard};
inline constexpr DIDATAFORMAT c_dfDIJoystick2{sizeof(DIDATAFORMAT), DIDF_ABSAXIS, 272, DataFormatKind::Joystick2};

// The state layouts those formats fill.
struct DIMOUSESTATE2 {
  int32_t lX, lY, lZ;
  uint8_t rgbButtons[8];
};
// Position, velocity, acceleration and force blocks follow one another, with the hats and buttons
// after the first. Offsets into this struct name single axes and buttons, so moving a member
// changes what callers address.
struct DIJOYSTATE2 {
  int32_t lX, lY, lZ, lRx, lRy, lRz;
  int32_t rglSlider[2];
  DWORD rgdwPOV[4];
  uint8_t rgbButtons[128];
  int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  int32_t rglVSlider[2];
  int32_t lAX, lAY, lAZ, lARx, lARy, lARz;
  int32_t rglASlider[2];
  int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  int32_t rglFSlider[2];
};
// Three 4-byte axes and 8 button bytes make 20, the size given in c_dfDIMouse2.
static_assert(sizeof(DIMOUSESTATE2) == 20);
// The checks pin the layout: eight 4-byte values end at 32, four hats at 48, 128 buttons at 176,
// and three more blocks of 32 bytes bring the total to 272.
static_assert(sizeof(DIJOYSTATE2) == 272);
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) == 32);
static_assert(offsetof(DIJOYSTATE2, rgbButtons) == 48);
static_assert(offsetof(DIJOYSTATE2, lVX) == 176);

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
// The header has to stay the first member. Property calls take a DIPROPHEADER pointer, and only
// because it comes first is the address of diph also the address of the whole record.
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};

struct DIENVELOPE {
  DWORD dwSize;
  DWORD dwAttackLevel;
  DWORD dwAttackTime;
  DWORD dwFadeLevel;
  DWORD dwFadeTime;
};
struct DICONSTANTFORCE {
  int32_t lMagnitude;
};
// The pointers stay the caller's property. The effect in direct_input.cpp copies the axes,
// direction and magnitude during the call, so the arrays need to live only until it returns. cAxes
// is the length of both rgdwAxes and rglDirection.
struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;
  DWORD dwSamplePeriod;
  DWORD dwGain;
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  DWORD* rgdwAxes;
  int32_t* rglDirection;
  DIENVELOPE* lpEnvelope;
  DWORD cbTypeSpecificParams;
  void* lpvTypeSpecificParams;
  DWORD dwStartDelay;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* context);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* context);

// The order of the virtual methods is part of the contract in all three interfaces. The caller and
// the library are built apart and meet at run time, so inserting or moving a method shifts the
// table slots and makes an old caller reach the wrong one.
class IDirectInputEffect {
 public:
  virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
  virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual uint32_t Release() = 0;

 protected:
  // Protected and not virtual, so deleting through the interface does not compile. The object is
  // destroyed by its own Release, inside the library that allocated it.
  ~IDirectInputEffect() = default;
};

class IDirectInputDevice8A {
 public:
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD flags) = 0;
  virtual HRESULT GetProperty(int property, DIPROPHEADER* header) = 0;
  virtual HRESULT SetProperty(int property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  // recordSize must be sizeof(DIDEVICEOBJECTDATA); *count: room in, records out.
  virtual HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD obj, DWORD how) = 0;
  virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) = 0;
  virtual HRESULT CreateEffect(const GUID& effect, const DIEFFECT* params, IDirectInputEffect** out, void* outer) = 0;
  virtual HRESULT Poll() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
 public:
  virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** out, void* outer) = 0;
  virtual HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) = 0;
  virtual HRESULT GetDeviceStatus(const GUID& instance) = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDirectInput8A() = default;
};

// The one entry point, taken by name from the loaded library.
extern "C" DINPUT_API HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const GUID* riid, void** out,
                                                 void* outer);
using DirectInput8CreateFn = HRESULT (*)(HINSTANCE, DWORD, const GUID*, void**, void*);

// Name of the library file, found in the folder of the module that loads it.
inline constexpr const char* kDirectInputLibrary = "dinput8.so";
