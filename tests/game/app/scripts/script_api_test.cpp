/*
 * Runs small AngelScript programs to check the functions, types and constants that native code
 * registers for scripts. A case writes source text to a script file, builds it into a module,
 * finds a function by its declaration and executes it on the module's context. The results are
 * then compared with native values, or with what reached the console, the debug output and the
 * render journal. Much of the state is global, above all g_App and the pending draw queues, so
 * cases set what they need before the script runs.
 */
#include "game/app/scripts/script_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/scripts/script_console.h"
#include "game/app/scripts/script_module.h"
#include "game/app/scripts/script_object.h"
#include "game/app/scripts/script_vector.h"
#include "tests/game/app/scripts/script_test_support.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/vision.h"


using namespace AngelScript;
using script_test::WriteAll;
namespace fs = std::filesystem;

namespace {
// Keeps one module at a time on top of the script engine that the base fixture provides. Call and
// Evaluate work on whatever Load built last.
class ScriptApiTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    // The base class goes first because both registration functions return false when there is no
    // engine.
    ScriptFixture::SetUp();
    cScriptConsole::ResetForTests();
    ASSERT_TRUE(RegisterConsoleFunctions());
    ASSERT_TRUE(RegisterScriptApi());
    // A fatal failure in SetUp keeps the test body from running, so no case works with a half
    // registered interface.
    ASSERT_TRUE(script_registration::Failures().empty());
  }
  void TearDown() override {
    // Released by hand because members are destroyed only after TearDown, when the base class has
    // already cleaned up.
    module.reset();
    ScriptFixture::TearDown();
  }

  // Builds a module from source text through a script file.
  bool Load(const std::string& source) {
    // The same file is written over on every call and the previous module is replaced, so a
    // context obtained before a Load must not be used after it.
    WriteAll(root / "install" / "scripts" / "test.script", source);
    module = std::make_unique<cScriptModule>();
    return module->BuildFromFile((root / "install" / "scripts" / "test.script").c_str()) && module->Build();
  }
  // Returns the context prepared but not yet run: the caller sets the arguments and then calls
  // Execute. An unknown declaration gives a negative id, which is reported as a failure and
  // answered with null, as is a failed Prepare.
  asIScriptContext* Call(const char* declaration) {
    const int id = module->GetFunctionId(declaration);
    EXPECT_GE(id, 0) << declaration;
    if (id < 0 || module->Prepare(id) != 0) return nullptr;
    return module->GetContext();
  }
  // Evaluates float expressions, one script function each.
  std::vector<float> Evaluate(const std::vector<std::string>& expressions) {
    std::string source;
    // The index becomes the function's name: a first expression of Math.PI() turns into float e0()
    // { return Math.PI(); }. All of them are compiled as one module, so a single bad expression
    // fails the whole build.
    for (size_t i = 0; i < expressions.size(); ++i)
      source += "float e" + std::to_string(i) + "() { return " + expressions[i] + "; }\n";
    EXPECT_TRUE(Load(source)) << source;
    std::vector<float> results;
    for (size_t i = 0; i < expressions.size(); ++i) {
      asIScriptContext* ctx = Call(("float e" + std::to_string(i) + "()").c_str());
      EXPECT_EQ(ctx ? ctx->Execute() : -1, asEXECUTION_FINISHED) << expressions[i];
      // NAN holds the place of an expression that could not be called, so later results keep their
      // index.
      results.push_back(ctx ? ctx->GetReturnFloat() : NAN);
    }
    return results;
  }

  std::unique_ptr<cScriptModule> module;
};
}  // namespace

TEST_F(ScriptApiTest, EveryRegistrationIsAcceptedAndNothingWithoutAnEngine) {
  // SetUp registered it all on this engine; a second engine gets it all too.
  ReleaseScriptEngine();
  // With the engine released, registration has to report failure rather than succeed quietly.
  EXPECT_FALSE(RegisterScriptApi());
  EXPECT_FALSE(RegisterConsoleFunctions());
  AcquireScriptEngine();
  EXPECT_TRUE(RegisterConsoleFunctions());
  EXPECT_TRUE(RegisterScriptApi());
  EXPECT_TRUE(script_registration::Failures().empty());
  asIScriptEngine* engine = GetScriptEngine();
  for (const char* type : {"Vector", "Object", "_Math", "_Timer", "_Options", "_Language", "_Message", "_Debug"})
    EXPECT_NE(engine->GetTypeInfoByName(type), nullptr) << type;
  EXPECT_EQ(engine->GetTypeInfoByName("_Math")->GetMethodCount(), 27u);
  EXPECT_EQ(engine->GetTypeInfoByName("_Options")->GetMethodCount(), 27u);
  // Five global objects (Math, Timer, Options, Language and Message) plus the twelve OBJ_MSG
  // constants. A new global of either sort changes this sum.
  EXPECT_EQ(engine->GetGlobalPropertyCount(), 5u + 12u);
}

TEST_F(ScriptApiTest, MathTable) {
  g_App.m_Random.SetSeed(12345);
  // Seeded like the application's generator, so its first draw predicts the one Math.rand() call
  // in the table. A second rand row, or a draw before it, would need its own step here.
  cRandomGenerator expectedRandom(12345);
  // The functions ending in R work in degrees and the plain ones in radians, hence sinR(90) is 1
  // while sin(90) is the sine of 90 radians. The cubic rows fit 3t² - 2t³ without clamping: t = 2
  // gives 12 - 16 = -4.
  const std::vector<std::pair<std::string, float>> cases = {
      {"Math.sgn(0.0f)", 0.0f},
      {"Math.sgn(-0.0f)", 0.0f},
      {"Math.sgn(-0.5f)", -1.0f},
      {"Math.sgn(2.0f)", 1.0f},
      {"Math.interpolateLinear(2, 4, 0.5f)", 3.0f},
      {"Math.interpolateCubic(0, 1, 0.5f)", 0.5f},
      {"Math.interpolateCubic(2, 6, 0)", 2.0f},
      {"Math.interpolateCubic(2, 6, 1)", 6.0f},
      {"Math.interpolateCubic(0, 1, 2)", -4.0f},
      {"Math.sinR(90)", 1.0f},
      {"Math.sin(90)", static_cast<float>(std::sin(90.0))},
      {"Math.cosR(180)", -1.0f},
      {"Math.asinR(1)", 90.0f},
      {"Math.mod(7, 3)", 1.0f},
      {"Math.pow(2, 10)", 1024.0f},
      {"Math.sqrt(16)", 4.0f},
      {"Math.log10(1000)", 3.0f},
      {"Math.floor(-1.5f)", -2.0f},
      {"Math.ceil(-1.5f)", -1.0f},
      {"Math.abs(-3)", 3.0f},
      {"Math.PI()", 3.1415927f},
      {"Math.angle(Vector(1, 0, 0), Vector(0, 0, 2))", 90.0f},
      {"Math.rand()", static_cast<float>(expectedRandom.NextFloat())},
  };
  std::vector<std::string> expressions;
  for (const auto& c : cases) expressions.push_back(c.first);
  const std::vector<float> results = Evaluate(expressions);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_NEAR(results[i], cases[i].second, 1e-5f) << cases[i].first;
  // Row 20 is Math.PI(), counted from zero, and is held to exact equality here. Adding a row above
  // it shifts this index.
  EXPECT_EQ(results[20], 3.1415927f);
  EXPECT_TRUE(std::isnan(Evaluate({"Math.sqrt(-1)"})[0]));
  // The nearest float to this double is 1.0, so a plain cast would break the rule that the result
  // stays below one.
  EXPECT_LT(ScriptRandomFloat(0.99999999999), 1.0f);
}

TEST_F(ScriptApiTest, OptionsAndTimerReadTheApplication) {
  g_App.m_bCheatMode = true;
  g_App.m_bWindowed = false;
  g_App.m_fControlJoystickSensitivity = 0.25f;
  g_App.m_iDisplayWidth = 1280;
  g_App.m_iDisplayHeight = 720;
  g_App.m_fMediaMusicVolume = 0.5f;
  g_App.m_fMediaEffectVolume = 0.75f;
  g_App.m_iGraphicDetailWorld = 3;
  // A paused timer reports a frame time of 0, which makes the last expression predictable. It is
  // resumed as soon as the values are read.
  g_App.m_Timer.Pause();
  const std::vector<float> r = Evaluate({
      "Options.GetFlagCheatMode() ? 1.0f : 0.0f",
      "Options.GetFlagWindowed() ? 1.0f : 0.0f",
      "Options.GetControlGameDeviceSensitivity()",
      "float(Options.GetDisplayDimX())",
      "float(Options.GetDisplayDimY())",
      "Options.GetSoundVolumeMusic()",
      "Options.GetSoundVolumeEffects()",
      "float(Options.GetGraphicDetailWorld())",
      "Timer.GetFrameTime()",
  });
  g_App.m_Timer.Resume();
  // Volumes are stored from 0 to 1 but scripts see percent: 0.5 reads as 50 and 0.75 as 75.
  const std::vector<float> expected = {1, 0, 0.25f, 1280, 720, 50, 75, 3, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(r[i], expected[i]) << i;
  g_App.m_bCheatMode = false;
}

TEST_F(ScriptApiTest, VectorArithmetic) {
  const std::vector<float> r = Evaluate({
      "Vector(1, 2, 3).x + 10 * Vector(1, 2, 3).fY + 100 * Vector(1, 2, 3).z",
      "Vector(1, 2, 3) * Vector(4, 5, 6)",
      "(Vector(1, 2, 3) * 2).y",
      "(Vector(1, 2, 3) + Vector(1, 1, 1)).fZ",
      "(Vector(1, 2, 3) - Vector(1, 1, 1)).fX",
      "Vector(3, 4, 0).GetLength()",
      "Vector(1, 2, 3) == Vector(1, 2, 3) ? 1.0f : 0.0f",
      "Vector(1, 2, 3) != Vector(1, 2, 4) ? 1.0f : 0.0f",
      "Vector(1, 2, 3) != Vector(1, 2, 3) ? 1.0f : 0.0f",
  });
  // The first value mixes both spellings of the components: 1 + 10 * 2 + 100 * 3 = 321. The
  // product of two vectors is the dot product, 4 + 10 + 18 = 32, while a vector times a number
  // scales it.
  const std::vector<float> expected = {321, 32, 4, 4, 0, 5, 1, 1, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(r[i], expected[i]) << i;

  ASSERT_TRUE(Load(
      "Vector zero() { Vector v; return v; }\n"
      "Vector normal(float x, float y, float z) { Vector v(x, y, z); v.Normalize(); return v; }\n"
      "void assign(Vector &out o) { Vector a(7, 8, 9); o = a; }\n"));
  auto vectorOf = [&](asIScriptContext* ctx) {
    EXPECT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
    // Copied out by value, since the returned object belongs to the context and does not outlast
    // its next use.
    return *static_cast<VisVector_cl*>(ctx->GetReturnObject());
  };
  VisVector_cl v = vectorOf(Call("Vector zero()"));
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  asIScriptContext* ctx = Call("Vector normal(float, float, float)");
  ctx->SetArgFloat(0, 0);
  ctx->SetArgFloat(1, 5);
  ctx->SetArgFloat(2, 0);
  v = vectorOf(ctx);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 1.0f);
  EXPECT_EQ(v.z, 0.0f);
  // A vector of length zero has no direction. Normalize must leave it at zero; a division by its
  // length would give NaN and fail the check.
  ctx = Call("Vector normal(float, float, float)");
  ctx->SetArgFloat(0, 0);
  ctx->SetArgFloat(1, 0);
  ctx->SetArgFloat(2, 0);
  v = vectorOf(ctx);
  EXPECT_EQ(v.GetLength(), 0.0f);

  // Assignment carries x, y and z only.
  VisVector_cl target(1, 1, 1);
  // A marker that copying the whole native structure would overwrite.
  target.w = 0xABCD;
  ctx = Call("void assign(Vector &out)");
  ctx->SetArgAddress(0, &target);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(target.x, 7.0f);
  EXPECT_EQ(target.z, 9.0f);
  EXPECT_EQ(target.w, 0xABCDu);
}

TEST_F(ScriptApiTest, MessagesAndDebugDrawingKeepPercentSignsAsText) {
  // The percent signs would be taken as conversions if any of these texts were used as a format
  // string. The green value 256 + 7 is out of range on purpose, to show what becomes of the
  // excess.
  ASSERT_TRUE(Load(
      "void run() {\n"
      "  Message.ToCon(\"100% done %s %n %x\");\n"
      "  Message.Draw2D(10, 20, \"50% %d\");\n"
      "  Message.Draw3D(Vector(1, 2, 3), \"%s here\");\n"
      "  _Debug d;\n"
      "  d.DrawLine2D(0, 0, 10, 10, 255, 256 + 7, 0, 128, 2);\n"
      "  d.DrawLine3D(Vector(0, 0, 0), Vector(1, 1, 1), 1, 2, 3, 4, 1);\n"
      "}\n"));
  asIScriptContext* ctx = Call("void run()");
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  ASSERT_FALSE(cScriptConsole::GetLines().empty());
  EXPECT_EQ(cScriptConsole::GetLines().back(), "100% done %s %n %x");
  ASSERT_GE(debug_output::Captured().size(), 2u);
  // Console text is echoed to the debug output, with the line break as a separate entry.
  EXPECT_EQ(debug_output::Captured()[0], "100% done %s %n %x");
  EXPECT_EQ(debug_output::Captured()[1], "\n");
  const auto& journal = render_journal::Entries();
  // Colours read as alpha, red, green, blue. For the 2D line, 128, 255, 263 and 0 give 80FF0700,
  // because only the low byte of 263, which is 7, is kept.
  const std::vector<std::string> expected = {
      "print 10 20 50% %d",
      "text3d 1 2 3 mode=1 %s here",
      "line2d 0 0 10 10 color=80FF0700 width=2",
      "line3d 0 0 0 1 1 1 color=04010203 width=1",
  };
  EXPECT_EQ(journal, expected);
  // And they are queued for the next frame, where the renderer finds them.
  ASSERT_FALSE(Vision::Message.GetPendingTexts2D().empty());
  EXPECT_EQ(Vision::Message.GetPendingTexts2D().back().text, "50% %d");
  ASSERT_FALSE(Vision::Message.GetPendingTexts3D().empty());
  EXPECT_EQ(Vision::Message.GetPendingTexts3D().back().mode, 1);
  ASSERT_GE(Vision::Game.GetPendingLines().size(), 2u);
  // Lines queue in call order, so the last but one is the 2D line in screen space and the last is
  // the 3D one.
  EXPECT_TRUE(Vision::Game.GetPendingLines().end()[-2].screen);
  EXPECT_FALSE(Vision::Game.GetPendingLines().back().screen);
  // The queues outlive this case, so they are emptied for the next one.
  Vision::Message.ClearPendingTexts2D();
  Vision::Message.ClearPendingTexts3D();
  Vision::Game.ClearPendingLines();
}

TEST_F(ScriptApiTest, MessageConstants) {
  const std::vector<float> r = Evaluate({
      "float(OBJ_MSG_HIT)", "float(OBJ_MSG_EXPLODE)", "float(OBJ_MSG_STARTENGINE)", "float(OBJ_MSG_STOPENGINE)",
      "float(OBJ_MSG_FIRE)", "float(OBJ_MSG_AIM)", "float(OBJ_MSG_ENEMYSPOTTED)", "float(OBJ_MSG_ANIM_PREPARE)",
      "float(OBJ_MSG_COLLECTED)", "float(OBJ_MSG_PLACED)", "float(OBJ_MSG_HOOKED)", "float(OBJ_MSG_BRIDGEDOWN)",
  });
  // Whole numbers of this size are exact as floats, so the lists can be compared with plain
  // equality.
  const std::vector<float> expected = {998, 999, 1000, 1001, 1100, 1101, 1102, 1200, 1300, 1301, 1302, 1400};
  EXPECT_EQ(r, expected);
  // The constants are read-only to scripts: an assignment already fails the build.
  EXPECT_FALSE(Load("void f() { OBJ_MSG_HIT = 3; }"));
}

TEST_F(ScriptApiTest, ObjectValuesReachTheSameNativeRecord) {
  // The hook receives the object by reference and hands it on to helper by value. Both must read
  // the same native record, so the left barrier 3 and the right barrier 7 give 3 * 1000 + 7 =
  // 3007.
  ASSERT_TRUE(Load(
      "float helper(Object o) { return o.GetBarrierRight(); }\n"
      "float hook(Object &in o) { o.UseBigHealthBar(); return o.GetBarrierLeft() * 1000 + helper(o); }\n"
      "float own() { Object o; return o.GetBarrierLeft() + o.GetBarrierRight(); }\n"));
  cScriptObject native;
  native.m_fBarrierLeft = 3.0f;
  native.m_fBarrierRight = 7.0f;
  // The script's object is just a handle holding a pointer, so the native record has to live until
  // the call is over.
  cScriptObjectRef ref{&native};
  asIScriptContext* ctx = Call("float hook(Object &in)");
  ctx->SetArgObject(0, &ref);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_FLOAT_EQ(ctx->GetReturnFloat(), 3007.0f);
  // An Object declared by the script itself, tied to no record of ours, reads 0 for both barriers.
  ctx = Call("float own()");
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_FLOAT_EQ(ctx->GetReturnFloat(), 0.0f);
}

TEST_F(ScriptApiTest, LanguageGetsTextsFromTheTable) {
  cLanguageTable table(nullptr, 16, 4096);
  g_App.m_pLanguage = &table;
  // The comparison is made inside the script, and the text is handed in as a std::string, the
  // native type behind the script's string.
  ASSERT_TRUE(Load(
      "bool same(int id, const string &in expected) { return Language.GetString(id) == expected; }\n"
      "uint length(int id) { return Language.GetString(id).length(); }\n"));
  asIScriptContext* ctx = Call("bool same(int, const string &in)");
  std::string expected = table.GetString(1001);
  ctx->SetArgDWord(0, 1001);
  ctx->SetArgObject(1, &expected);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_TRUE(ctx->GetReturnByte());
  EXPECT_EQ(expected, "Start");
  // Without a table the script gets an empty string instead of a failed call. Clearing the pointer
  // also matters because the table is a local that dies with this case.
  g_App.m_pLanguage = nullptr;
  ctx = Call("uint length(int)");
  ctx->SetArgDWord(0, 1001);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(ctx->GetReturnDWord(), 0u);
}
