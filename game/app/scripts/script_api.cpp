/*
 * Registers the native side of the script language: global objects for maths, time, options, texts
 * and messages, and a set of message constants. Each object is an empty struct whose methods
 * forward to the C++ library, to g_App or to the drawing and console helpers, so a script call
 * reads the current state of the game. RegisterScriptApi runs once per engine and adds the vector
 * type first, because later declarations name it. Failures are collected along the way and
 * reported as one result at the end.
 */
#include "game/app/scripts/script_api.h"

#include <angelscript.h>

#include <cmath>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/constants.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/scripts/script_console.h"
#include "game/app/scripts/script_draw.h"
#include "game/app/scripts/script_host.h"
#include "game/app/scripts/script_object.h"
#include "game/app/scripts/script_registration.h"
#include "game/app/scripts/script_vector.h"
#include "platform/engine/math.h"


using namespace AngelScript;

namespace {
// Despite its name this is the share of a full turn in one degree; ToRadians supplies the factor 2
// * PI. For 90 degrees that gives a quarter turn, about 1.5708.
constexpr float kDegreesToRadians = 1.0f / 360.0f;

float ToRadians(float degrees) { return degrees * 2.0f * PI * kDegreesToRadians; }
// Works in double and narrows once at the end, so the inverse functions lose precision only in the
// returned value.
float FromRadians(double radians) { return static_cast<float>(radians * 360.0 / (2.0 * PI)); }

// The global objects are empty; their natives never read them.
struct _Math {
  // Names without R work in radians and those with R in degrees: Sin(30) takes 30 radians, while
  // SinR(30) gives about 0.5. For the inverse functions R means that the result is in degrees.
  // Arguments of Asin and Acos outside -1 to 1 give NaN, which goes back to the script unchanged.
  float Sin(float x) { return static_cast<float>(std::sin(double(x))); }
  float Asin(float x) { return static_cast<float>(std::asin(double(x))); }
  float SinR(float x) { return static_cast<float>(std::sin(double(ToRadians(x)))); }
  float AsinR(float x) { return FromRadians(std::asin(double(x))); }
  float Cos(float x) { return static_cast<float>(std::cos(double(x))); }
  float Acos(float x) { return static_cast<float>(std::acos(double(x))); }
  float CosR(float x) { return static_cast<float>(std::cos(double(ToRadians(x)))); }
  float AcosR(float x) { return FromRadians(std::acos(double(x))); }
  float Tan(float x) { return static_cast<float>(std::tan(double(x))); }
  float Atan(float x) { return static_cast<float>(std::atan(double(x))); }
  float TanR(float x) { return static_cast<float>(std::tan(double(ToRadians(x)))); }
  float AtanR(float x) { return FromRadians(std::atan(double(x))); }
  // The result takes the sign of the first argument, so Mod(-5, 3) is -2 and not 1. A zero divisor
  // gives NaN.
  float Mod(float a, float b) { return static_cast<float>(std::fmod(double(a), double(b))); }
  float Pow(float a, float b) { return static_cast<float>(std::pow(double(a), double(b))); }
  float Sqrt(float x) { return static_cast<float>(std::sqrt(double(x))); }
  float Exp(float x) { return static_cast<float>(std::exp(double(x))); }
  // Zero gives minus infinity and a negative argument NaN; neither is caught here, and the same
  // holds for Log10.
  float Log(float x) { return static_cast<float>(std::log(double(x))); }
  float Log10(float x) { return static_cast<float>(std::log10(double(x))); }
  float Ceil(float x) { return static_cast<float>(std::ceil(double(x))); }
  float Floor(float x) { return static_cast<float>(std::floor(double(x))); }
  float Abs(float x) { return static_cast<float>(std::fabs(double(x))); }
  int Sgn(float x) {
    // Negative zero also compares equal and gives 0. NaN fails both comparisons and ends up as 1.
    if (x == 0.0f) return 0;
    return x < 0.0f ? -1 : 1;
  }
  // Draws from the application's shared generator, so each script call moves on the sequence that
  // other users of it see.
  float Rand() { return ScriptRandomFloat(g_App.m_Random.NextFloat()); }
  // t is not clamped: from 10 to 20, 0.25 gives 12.5 and 1.5 runs past the end to 25.
  float InterpolateLinear(float a, float b, float t) { return (b - a) * t + a; }
  // Weights the difference by 3t² - 2t³, which starts and ends with zero slope. From 10 to 20, t =
  // 0.25 has the weight 0.15625 and gives 11.5625. Keep t within 0 to 1: at t = 2 the weight is
  // already -4.
  float InterpolateCubic(float a, float b, float t) { return (3.0f * t * t - 2.0f * t * t * t) * (b - a) + a; }
  float Pi() { return PI; }
  // Normalizes both arguments in place. The script declaration passes them as "&in", for which the
  // engine hands over copies, so the script's own vectors keep their lengths; C++ code calling
  // this directly would see its vectors changed.
  float Angle(VisVector_cl& a, VisVector_cl& b) {
    Vector::Normalize(a);
    Vector::Normalize(b);
    return script_draw::AngleBetweenVectors(a, b);
  }
};

struct _Timer {
  float GetTime() { return static_cast<float>(g_App.m_Timer.GetTime()); }
  float GetFrameTime() { return static_cast<float>(g_App.m_Timer.GetFrameTime()); }
};

// Read-only view of the settings for scripts: there are getters but no setters, and each reads
// g_App when called, so a changed setting shows at the next call. Some script names differ from
// the method names, as the table in RegisterScriptApi shows: JoystickSensitivity is
// GetControlGameDeviceSensitivity and DisplayWidth is GetDisplayDimX.
struct _Options {
  bool FlagWindowed() { return g_App.m_bWindowed; }
  bool FlagNoSound() { return g_App.m_bNoSound; }
  bool FlagNoIntro() { return g_App.m_bNoIntro; }
  bool FlagVerbose() { return g_App.m_bVerbose; }
  bool FlagDebugMode() { return g_App.m_bDebugMode; }
  bool FlagSafeMode() { return g_App.m_bSafeMode; }
  bool FlagShotMode() { return g_App.m_bShotMode; }
  bool FlagCheatMode() { return g_App.m_bCheatMode; }
  bool ForceFeedback() { return g_App.m_bControlEnableForceFeedback; }
  float JoystickSensitivity() { return g_App.m_fControlJoystickSensitivity; }
  float MouseSensitivity() { return g_App.m_fControlMouseSensitivity; }
  int DisplayAdapter() { return g_App.m_iDisplayAdapter; }
  int DisplayWidth() { return g_App.m_iDisplayWidth; }
  int DisplayHeight() { return g_App.m_iDisplayHeight; }
  int DisplayDepth() { return g_App.m_iDisplayDepth; }
  int DisplayRefresh() { return g_App.m_iDisplayRefresh; }
  bool DisplayVSync() { return g_App.m_bDisplayVSync; }
  float GraphicGamma() { return g_App.m_fGraphicGamma; }
  float GraphicMaxAnisotropy() { return g_App.m_fGraphicMaxAnisotropy; }
  int GraphicMultiSampling() { return g_App.m_iGraphicMultiSampling; }
  int GraphicShadowType() { return g_App.m_iGraphicShadowType; }
  int GraphicTextureDetail() { return g_App.m_iGraphicTextureDetail; }
  bool GraphicUseBloom() { return g_App.m_bGraphicUseBloom; }
  int GraphicDetailObjects() { return g_App.m_iGraphicDetailObjects; }
  int GraphicDetailWorld() { return g_App.m_iGraphicDetailWorld; }
  // Scripts see volumes as percentages: a stored 0.5 is returned as 50.
  float SoundVolumeEffects() { return static_cast<float>(g_App.m_fMediaEffectVolume * 100.0); }
  float SoundVolumeMusic() { return static_cast<float>(g_App.m_fMediaMusicVolume * 100.0); }
};

struct _Language {
  // Returns a copy, so the script holds no pointer into the language table. Without a table, or
  // for an id the table has no text for, the script gets an empty string and cannot tell the two
  // cases apart.
  std::string GetString(int id) {
    if (g_App.m_pLanguage) {
      if (const char* text = g_App.m_pLanguage->GetString(id)) return text;
    }
    return std::string();
  }
};

struct _Message {
  // The drawing helpers take a C string, so text after an embedded zero character is not drawn;
  // ToCon hands over the whole string.
  void Draw2D(int x, int y, const std::string& text) { script_draw::Print(x, y, text.c_str()); }
  void Draw3D(const VisVector_cl& position, const std::string& text) { script_draw::Draw3D(position, text.c_str()); }
  void ToCon(const std::string& text) { cScriptConsole::PrintString(text); }
};

struct _Debug {
  void DrawLine2D(float x1, float y1, float x2, float y2, int r, int g, int b, int a, float width) {
    // The colour parts are narrowed to 8 bits by wrapping, not clamping: 256 becomes 0, 300
    // becomes 44 and -1 becomes 255. Scripts have to stay within 0 to 255 to get the colour they
    // name.
    script_draw::Line2D(x1, y1, x2, y2, uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a), width);
  }
  void DrawLine3D(const VisVector_cl& from, const VisVector_cl& to, int r, int g, int b, int a, float width) {
    script_draw::Line3D(from, to, uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a), width);
  }
};

// The script engine keeps the addresses of these objects, not copies, so they have static storage
// and outlive any function that registers them.
_Math s_Math;
_Timer s_Timer;
_Options s_Options;
_Language s_Language;
_Message s_Message;

// Pairs with the names below by position: 998 is OBJ_MSG_HIT, 1400 is OBJ_MSG_BRIDGEDOWN. A new
// message needs an entry at the same place in both arrays, and their size and the bound of the
// registering loop raised together.
const int32_t s_MessageConstants[12] = {998, 999, 1000, 1001, 1100, 1101, 1102, 1200, 1300, 1301, 1302, 1400};
const char* const s_MessageConstantNames[12] = {
    "const int OBJ_MSG_HIT",           "const int OBJ_MSG_EXPLODE",  "const int OBJ_MSG_STARTENGINE",
    "const int OBJ_MSG_STOPENGINE",    "const int OBJ_MSG_FIRE",     "const int OBJ_MSG_AIM",
    "const int OBJ_MSG_ENEMYSPOTTED",  "const int OBJ_MSG_ANIM_PREPARE", "const int OBJ_MSG_COLLECTED",
    "const int OBJ_MSG_PLACED",        "const int OBJ_MSG_HOOKED",   "const int OBJ_MSG_BRIDGEDOWN"};

// One script declaration and the C++ method behind it. The engine cannot compare the two
// signatures: a mismatch in parameters or return type may register without an error and then break
// the call at run time.
struct MethodEntry {
  const char* declaration;
  asSFuncPtr function;
};

// Collects the outcome of many registrations. One failure clears the flag for good but stops
// nothing, so the remaining entries are still tried and the caller asks Ok once at the end.
class Registrar {
 public:
  explicit Registrar(asIScriptEngine* engine) : m_pEngine(engine) {}

  void Check(int result, const std::string& what) {
    if (script_registration::Check(result, what.c_str()) < 0) m_bOk = false;
  }
  template <typename T>
  void Type(const char* name) {
    // Registered as plain data: the engine copies such a value bytewise and runs no constructor or
    // destructor. That suits these structs only while they stay free of members that need either.
    // An empty struct still has a size of 1, so the size passed is not zero.
    Check(m_pEngine->RegisterObjectType(name, sizeof(T), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS), name);
  }
  void Methods(const char* type, const MethodEntry* entries, size_t count) {
    // The this-call convention passes the script object's address as "this". The error text joins
    // type and declaration, so a failing entry can be told from one of the same name in another
    // type.
    for (size_t i = 0; i < count; ++i)
      Check(m_pEngine->RegisterObjectMethod(type, entries[i].declaration, entries[i].function, asCALL_THISCALL),
            std::string(type) + ": " + entries[i].declaration);
  }
  void Global(const char* declaration, void* object) {
    // Binds the script variable to the object's own memory, which therefore must stay valid for as
    // long as the engine can run scripts.
    Check(m_pEngine->RegisterGlobalProperty(declaration, object), declaration);
  }
  bool Ok() const { return m_bOk; }

 private:
  asIScriptEngine* m_pEngine;
  bool m_bOk = true;
};
}  // namespace

// Narrows a draw from [0, 1) to single precision and keeps it below 1, so that a script scaling it
// to an index cannot reach the upper end through this rounding. A draw of 0.99999998 would become
// 1.0 and is returned as about 0.99999994 instead; smaller draws are just rounded.
float ScriptRandomFloat(double draw) {
  float value = static_cast<float>(draw);
  // A draw just below 1 would round up to 1 in single precision.
  if (value >= 1.0f) value = std::nextafter(1.0f, 0.0f);
  return value;
}

// Needs the engine to exist already, and the "string" type to be known by the time declarations
// using it are registered. Nothing is rolled back on failure, so after false the engine may hold
// part of the API. A second call on the same engine fails, because the type names are taken.
bool RegisterScriptApi() {
  asIScriptEngine* engine = GetScriptEngine();
  if (!engine) return false;
  Registrar r(engine);

  // Comes before the tables below: a declaration such as "Vector &in" is parsed when it is
  // registered and fails if the type is unknown.
  bool ok = RegisterScriptVector(engine);

  // Spaces and tabs inside the declarations only align them; the engine's parser skips them.
  // asMETHOD finds a method by name alone, so overloading one of these methods would make its
  // entry ambiguous.
  static const MethodEntry kMath[] = {
      {"float sin  (float)", asMETHOD(_Math, Sin)},
      {"float asin (float)", asMETHOD(_Math, Asin)},
      {"float sinR (float)", asMETHOD(_Math, SinR)},
      {"float asinR(float)", asMETHOD(_Math, AsinR)},
      {"float cos  (float)", asMETHOD(_Math, Cos)},
      {"float acos (float)", asMETHOD(_Math, Acos)},
      {"float cosR (float)", asMETHOD(_Math, CosR)},
      {"float acosR(float)", asMETHOD(_Math, AcosR)},
      {"float tan  (float)", asMETHOD(_Math, Tan)},
      {"float atan (float)", asMETHOD(_Math, Atan)},
      {"float tanR (float)", asMETHOD(_Math, TanR)},
      {"float atanR(float)", asMETHOD(_Math, AtanR)},
      {"float mod  (float,float)", asMETHOD(_Math, Mod)},
      {"float pow  (float,float)", asMETHOD(_Math, Pow)},
      {"float sqrt (float)", asMETHOD(_Math, Sqrt)},
      {"float exp  (float)", asMETHOD(_Math, Exp)},
      {"float log  (float)", asMETHOD(_Math, Log)},
      {"float log10(float)", asMETHOD(_Math, Log10)},
      {"float ceil (float)", asMETHOD(_Math, Ceil)},
      {"float floor(float)", asMETHOD(_Math, Floor)},
      {"float abs  (float)", asMETHOD(_Math, Abs)},
      {"int   sgn  (float)", asMETHOD(_Math, Sgn)},
      {"float rand ()", asMETHOD(_Math, Rand)},
      {"float interpolateLinear\t(float,float,float)", asMETHOD(_Math, InterpolateLinear)},
      {"float interpolateCubic\t(float,float,float)", asMETHOD(_Math, InterpolateCubic)},
      {"float PI   ()", asMETHOD(_Math, Pi)},
      {"float angle(Vector &in ,Vector &in)", asMETHOD(_Math, Angle)},
  };
  // Each group keeps this order: the type, then its methods, then the global variable, since the
  // later steps refer to the type by name.
  r.Type<_Math>("_Math");
  r.Methods("_Math", kMath, std::size(kMath));
  r.Global("_Math Math", &s_Math);

  static const MethodEntry kTimer[] = {
      {"float GetTime\t\t()", asMETHOD(_Timer, GetTime)},
      {"float GetFrameTime\t()", asMETHOD(_Timer, GetFrameTime)},
  };
  r.Type<_Timer>("_Timer");
  r.Methods("_Timer", kTimer, std::size(kTimer));
  r.Global("_Timer Timer", &s_Timer);

  static const MethodEntry kOptions[] = {
      {"bool\t\tGetFlagWindowed\t\t\t\t\t()", asMETHOD(_Options, FlagWindowed)},
      {"bool\t\tGetFlagNoSound\t\t\t\t\t()", asMETHOD(_Options, FlagNoSound)},
      {"bool\t\tGetFlagNoIntro\t\t\t\t\t()", asMETHOD(_Options, FlagNoIntro)},
      {"bool\t\tGetFlagVerbose\t\t\t\t\t()", asMETHOD(_Options, FlagVerbose)},
      {"bool\t\tGetFlagDebugMode\t\t\t\t()", asMETHOD(_Options, FlagDebugMode)},
      {"bool\t\tGetFlagSafeMode\t\t\t\t\t()", asMETHOD(_Options, FlagSafeMode)},
      {"bool\t\tGetFlagShotMode\t\t\t\t\t()", asMETHOD(_Options, FlagShotMode)},
      {"bool\t\tGetFlagCheatMode\t\t\t\t()", asMETHOD(_Options, FlagCheatMode)},
      {"bool\t\tGetControlEnableForceFeedback\t()", asMETHOD(_Options, ForceFeedback)},
      {"float\tGetControlGameDeviceSensitivity\t()", asMETHOD(_Options, JoystickSensitivity)},
      {"float\tGetControlMouseSensitivity\t\t()", asMETHOD(_Options, MouseSensitivity)},
      {"int\t\tGetDisplayAdapter\t\t\t\t()", asMETHOD(_Options, DisplayAdapter)},
      {"int\t\tGetDisplayDimX\t\t\t\t\t()", asMETHOD(_Options, DisplayWidth)},
      {"int\t\tGetDisplayDimY\t\t\t\t\t()", asMETHOD(_Options, DisplayHeight)},
      {"int\t\tGetDisplayDepth\t\t\t\t\t()", asMETHOD(_Options, DisplayDepth)},
      {"int\t\tGetDisplayRefresh\t\t\t\t()", asMETHOD(_Options, DisplayRefresh)},
      {"bool\t\tGetDisplayVSync\t\t\t\t\t()", asMETHOD(_Options, DisplayVSync)},
      {"float\tGetGraphicGamma\t\t\t\t\t()", asMETHOD(_Options, GraphicGamma)},
      {"float\tGetGraphicMaxAnisotropy\t\t\t()", asMETHOD(_Options, GraphicMaxAnisotropy)},
      {"int\t\tGetGraphicMultiSampling\t\t\t()", asMETHOD(_Options, GraphicMultiSampling)},
      {"int\t\tGetGraphicShadowType\t\t\t()", asMETHOD(_Options, GraphicShadowType)},
      {"int\t\tGetGraphicTextureDetail\t\t\t()", asMETHOD(_Options, GraphicTextureDetail)},
      {"bool\t\tGetGraphicUseBloom\t\t\t\t()", asMETHOD(_Options, GraphicUseBloom)},
      {"int\t\tGetGraphicDetailObjects\t\t\t()", asMETHOD(_Options, GraphicDetailObjects)},
      {"int\t\tGetGraphicDetailWorld\t\t\t()", asMETHOD(_Options, GraphicDetailWorld)},
      {"float\tGetSoundVolumeEffects\t\t\t()", asMETHOD(_Options, SoundVolumeEffects)},
      {"float\tGetSoundVolumeMusic\t\t\t\t()", asMETHOD(_Options, SoundVolumeMusic)},
  };
  r.Type<_Options>("_Options");
  r.Methods("_Options", kOptions, std::size(kOptions));
  r.Global("_Options Options", &s_Options);

  static const MethodEntry kLanguage[] = {
      {"string GetString(int)", asMETHOD(_Language, GetString)},
  };
  r.Type<_Language>("_Language");
  r.Methods("_Language", kLanguage, std::size(kLanguage));
  r.Global("_Language Language", &s_Language);

  static const MethodEntry kMessage[] = {
      {"void Draw2D(int,int,string &in)", asMETHOD(_Message, Draw2D)},
      {"void Draw3D(Vector &in,string &in)", asMETHOD(_Message, Draw3D)},
      {"void\tToCon(string &in)", asMETHOD(_Message, ToCon)},
  };
  r.Type<_Message>("_Message");
  r.Methods("_Message", kMessage, std::size(kMessage));
  r.Global("_Message Message", &s_Message);

  // The call stands left of && so that it runs even when the vector registration failed; the other
  // way round it would be skipped.
  ok = RegisterScriptObject(engine) && ok;

  static const MethodEntry kDebug[] = {
      {"void DrawLine2D(float,float,float,float,int,int,int,int,float)", asMETHOD(_Debug, DrawLine2D)},
      {"void DrawLine3D(Vector &in,Vector&in,int,int,int,int,float)", asMETHOD(_Debug, DrawLine3D)},
  };
  r.Type<_Debug>("_Debug");
  r.Methods("_Debug", kDebug, std::size(kDebug));

  // The cast is needed because the engine takes a plain pointer for every property. The "const" in
  // each script declaration is what keeps scripts from writing to this constant memory, so it must
  // not be dropped from a name.
  for (int i = 0; i < 12; ++i)
    r.Global(s_MessageConstantNames[i], const_cast<int32_t*>(&s_MessageConstants[i]));

  // Joins two separate results: the registrar's flag covers the entries made here, while ok covers
  // the vector and object registrations, which do not go through it.
  return r.Ok() && ok;
}
