#include "game/app/scripts/script_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/paths.h"
#include "game/app/scripts/script_code_stream.h"
#include "game/app/scripts/script_module.h"
#include "plugins/file/canopy_file_system.h"
#include "tests/game/app/scripts/script_test_support.h"
#include "platform/win32/debug_output_testing.h"

using namespace AngelScript;
using script_test::ReadAll;
using script_test::WriteAll;
namespace fs = std::filesystem;

namespace {
std::string Hex8(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", v);
  return buffer;
}

class ScriptHostTest : public script_test::ScriptFixture {
 protected:
  std::string ScriptPath(const char* name) { return (root / "install" / "scripts" / name).string(); }
};
}  // namespace

TEST_F(ScriptHostTest, ModuleNamesComeFromARunLongCounterStartingAtOne) {
  const uint32_t before = g_ScriptModuleCounter;
  auto first = std::make_unique<cScriptModule>();
  auto second = std::make_unique<cScriptModule>();
  if (before == 0) {
    EXPECT_STREQ(first->GetName(), "00000001");
  }
  EXPECT_EQ(first->GetName(), Hex8(before + 1));
  EXPECT_EQ(second->GetName(), Hex8(before + 2));
  second.reset();
  cScriptModule third;
  EXPECT_EQ(third.GetName(), Hex8(before + 3));
  ASSERT_EQ(ScriptModules().size(), 2u);
  EXPECT_EQ(ScriptModules()[0], first.get());
  EXPECT_EQ(ScriptModules()[1], &third);
}

TEST_F(ScriptHostTest, EngineLivesWhileStartUpHoldsItThroughTheScreensReleaseAndTheOwnersDiscard) {
  asIScriptEngine* engine = GetScriptEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(g_ScriptEngineRefCount, 1);
  {
    cScriptModule a, b;
    EXPECT_EQ(g_ScriptEngineRefCount, 3);
    // Leaving the in-game screen lets go of every listed module ...
    ReleaseListedScriptModules();
    EXPECT_TRUE(ScriptModules().empty());
    EXPECT_EQ(g_ScriptEngineRefCount, 1);
    EXPECT_FALSE(a.HoldsEngineReference());
    // ... and the owners discarding them afterwards release nothing more.
  }
  EXPECT_EQ(g_ScriptEngineRefCount, 1);
  EXPECT_EQ(GetScriptEngine(), engine);
  // A stray release never takes the count below zero.
  ReleaseScriptEngine();
  EXPECT_EQ(GetScriptEngine(), nullptr);
  ReleaseScriptEngine();
  EXPECT_EQ(g_ScriptEngineRefCount, 0);
  AcquireScriptEngine();  // what the fixture gives back
  EXPECT_EQ(g_ScriptEngineRefCount, 1);
}

TEST_F(ScriptHostTest, ModuleDiscardedAfterTheEngineIsGoneLeavesTheNextEngineAlone) {
  auto module = std::make_unique<cScriptModule>();
  ASSERT_NE(module->GetContext(), nullptr);
  ReleaseListedScriptModules();
  ReleaseScriptEngine();  // start-up's reference: the engine goes
  EXPECT_EQ(GetScriptEngine(), nullptr);
  EXPECT_FALSE(module->ExecuteString("int x = 1;"));
  EXPECT_EQ(module->GetFunctionId("void f()"), -1);
  AcquireScriptEngine();  // a fresh engine
  asIScriptEngine* fresh = GetScriptEngine();
  module.reset();
  EXPECT_EQ(GetScriptEngine(), fresh);
  EXPECT_EQ(g_ScriptEngineRefCount, 1);
}

TEST_F(ScriptHostTest, UnlistedModuleStillReleasesItsEngineReference) {
  auto module = std::make_unique<cScriptModule>();
  ScriptModules().clear();
  EXPECT_EQ(g_ScriptEngineRefCount, 2);
  module.reset();
  EXPECT_EQ(g_ScriptEngineRefCount, 1);
  EXPECT_TRUE(ScriptModules().empty());
}

TEST_F(ScriptHostTest, FileIsCompiledUpToItsFirstZeroByteAndCalledWithArguments) {
  std::string text = "float add(float a, float b, int c) { return a + b + c; }\n";
  text += '\0';
  text += "this is not a script (";
  WriteAll(ScriptPath("adder.script"), text);
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("adder.script").c_str()));
  EXPECT_EQ(files.lastAccess, FILE_ACCESS_READ);
  EXPECT_EQ(files.lastDisposition, FILE_OPEN_EXISTING);
  ASSERT_TRUE(module.Build());
  const int id = module.GetFunctionId("float add(float, float, int)");
  ASSERT_GE(id, 0);
  EXPECT_LT(module.GetFunctionId("void missing()"), 0);
  ASSERT_EQ(module.Prepare(id), 0);
  asIScriptContext* ctx = module.GetContext();
  ctx->SetArgFloat(0, 1.5f);
  ctx->SetArgFloat(1, 2.0f);
  ctx->SetArgDWord(2, 3);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_FLOAT_EQ(ctx->GetReturnFloat(), 6.5f);
  EXPECT_EQ(files.opens, files.closes);
}

TEST_F(ScriptHostTest, ByteCodeCacheHoldsTheBuiltModuleUnderTheDataFolder) {
  WriteAll(ScriptPath("enemyRebel.script"), "int value() { return 42; }\n");
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("enemyRebel.script").c_str()));
  ASSERT_TRUE(module.Build());
  const fs::path cache = dataFolder / "cache" / "enemyRebel.script";
  EXPECT_EQ(module.GetCachePath(), cache.string());
  EXPECT_GT(fs::file_size(cache), 0u);
  // The file holds the whole byte code: it loads back into a module of its own.
  {
    asIScriptModule* reloaded = GetScriptEngine()->GetModule("reloaded", asGM_ALWAYS_CREATE);
    cScriptCodeStream in(cache.string().c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    ASSERT_TRUE(in.IsOpen());
    EXPECT_GE(reloaded->LoadByteCode(&in), 0);
    EXPECT_NE(reloaded->GetFunctionByDecl("int value()"), nullptr);
    reloaded->Discard();
  }
  // A second module of the same file compiles it again and rewrites the cache.
  const std::string first = ReadAll(cache);
  cScriptModule again;
  ASSERT_TRUE(again.BuildFromFile(ScriptPath("enemyRebel.script").c_str()));
  ASSERT_TRUE(again.Build());
  EXPECT_GE(again.GetFunctionId("int value()"), 0);
  EXPECT_EQ(ReadAll(cache).size(), first.size());
}

// A link at the cache file's name (left by another program, or planted) is
// never written through: the file it leads to keeps its bytes, a file of
// the game's own takes the link's place, and the log names the link.
TEST_F(ScriptHostTest, TheCacheIsNeverWrittenThroughALink) {
  WriteAll(ScriptPath("enemyRebel.script"), "int value() { return 42; }\n");
  WriteAll(root / "elsewhere" / "notes.txt", "the user's own");
  const fs::path cache = dataFolder / "cache" / "enemyRebel.script";
  fs::create_symlink(root / "elsewhere" / "notes.txt", cache);
  debug_output::Clear();
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("enemyRebel.script").c_str()));
  ASSERT_TRUE(module.Build());
  EXPECT_EQ(ReadAll(root / "elsewhere" / "notes.txt"), "the user's own");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache)));
  EXPECT_GT(fs::file_size(cache), 0u);
  bool named = false;
  for (const std::string& line : debug_output::Captured())
    named |= line.rfind(cache.string() + " was a link to ", 0) == 0;
  EXPECT_TRUE(named);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dataFolder / "cache"), fs::directory_iterator()),
            std::vector<fs::path>{cache});
}

// Nothing reads the cache back: its save is a new file of its own moved
// over the name, with neither the file nor its folder flushed (the file
// plug-in's replace flushes the folder, so it is not used either).
TEST_F(ScriptHostTest, TheCacheIsSavedWithoutAFlush) {
  WriteAll(ScriptPath("enemyRebel.script"), "int value() { return 42; }\n");
  const fs::path cache = dataFolder / "cache" / "enemyRebel.script";
  WriteAll(cache, "old byte code");
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("enemyRebel.script").c_str()));
  std::string steps;
  files.beforeStep = [&steps](const char* step) { steps += std::string(step) + " "; };
  ASSERT_TRUE(module.Build());
  files.beforeStep = nullptr;
  EXPECT_EQ(steps, "open write close ");
  EXPECT_NE(ReadAll(cache), "old byte code");
  EXPECT_GT(fs::file_size(cache), 0u);
  EXPECT_EQ(files.opens, files.closes);
}

// Whatever holds the cache file's name, the save never writes through it
// and leaves nothing beside it: the byte code takes the name, or (where a
// folder holds it) the save is given up without a word, as nothing reads
// the cache; the build succeeds either way.
TEST_F(ScriptHostTest, TheCacheTakesTheNameWhateverHoldsItAndLeavesNothingBeside) {
  const fs::path folder = dataFolder / "cache";
  const fs::path cache = folder / "enemyRebel.script";
  WriteAll(ScriptPath("enemyRebel.script"), "int value() { return 42; }\n");
  WriteAll(root / "elsewhere" / "notes.txt", "the user's own");
  fs::create_directories(root / "elsewhere" / "room");
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool saved;  // the byte code holds the name afterwards
  } cases[] = {
      {"nothing", [] {}, true},
      {"an older cache file", [&] { WriteAll(cache, "old"); }, true},
      {"a link that leads nowhere", [&] { fs::create_symlink(root / "elsewhere" / "gone", cache); }, true},
      {"a link to a folder", [&] { fs::create_symlink(root / "elsewhere" / "room", cache); }, true},
      {"a folder", [&] { fs::create_directories(cache / "inside"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.plant();
    debug_output::Clear();
    cScriptModule module;
    ASSERT_TRUE(module.BuildFromFile(ScriptPath("enemyRebel.script").c_str()));
    EXPECT_TRUE(module.Build());
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator()),
              std::vector<fs::path>{cache});
    if (c.saved) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache)));
      EXPECT_GT(fs::file_size(cache), 3u);
    } else {
      EXPECT_TRUE(fs::is_directory(cache / "inside"));
    }
    EXPECT_EQ(ReadAll(root / "elsewhere" / "notes.txt"), "the user's own");
    EXPECT_TRUE(fs::is_empty(root / "elsewhere" / "room"));
    for (const std::string& line : debug_output::Captured())
      EXPECT_EQ(line.find("not saved"), std::string::npos) << line;
  }
}

// A save killed before its move leaves its temporary file beside the
// cache: the next run's first save of that file removes it once it is an
// hour old (younger, it may be another running game's save in progress).
// The cache folder is made at start-up; a save does not make it again.
TEST_F(ScriptHostTest, TheFirstCacheSaveOfARunClearsOldLeftoversAndMakesNoFolder) {
  const fs::path folder = dataFolder / "cache";
  WriteAll(ScriptPath("rebel.script"), "int value() { return 42; }\n");
  WriteAll(folder / "rebel.script.k1lled00.tmp", "half");
  fs::last_write_time(folder / "rebel.script.k1lled00.tmp", fs::file_time_type::clock::now() - std::chrono::hours(2));
  WriteAll(folder / "rebel.script.runn1ng0.tmp", "in progress");
  {
    cScriptModule module;
    ASSERT_TRUE(module.BuildFromFile(ScriptPath("rebel.script").c_str()));
    EXPECT_TRUE(module.Build());
  }
  EXPECT_FALSE(fs::exists(folder / "rebel.script.k1lled00.tmp"));
  EXPECT_TRUE(fs::exists(folder / "rebel.script.runn1ng0.tmp"));
  EXPECT_GT(fs::file_size(folder / "rebel.script"), 0u);

  fs::remove_all(folder);
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("rebel.script").c_str()));
  EXPECT_TRUE(module.Build());
  EXPECT_FALSE(fs::exists(folder));
}

// A disk that refuses the new file or its bytes costs the cache and
// nothing else: the build succeeds, the old cache file stays whole, no
// temporary file is left and nothing is said.
TEST_F(ScriptHostTest, ARefusedCacheSaveKeepsTheOldFileAndSaysNothing) {
  const fs::path cache = dataFolder / "cache" / "enemyRebel.script";
  WriteAll(ScriptPath("enemyRebel.script"), "int value() { return 42; }\n");
  struct Case {
    const char* what;
    bool cHostFiles::*refuse;
  } cases[] = {{"the new file", &cHostFiles::failOpen}, {"its bytes", &cHostFiles::failWrite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(cache, "old byte code");
    debug_output::Clear();
    cScriptModule module;
    ASSERT_TRUE(module.BuildFromFile(ScriptPath("enemyRebel.script").c_str()));
    files.*c.refuse = true;
    EXPECT_TRUE(module.Build());
    files.*c.refuse = false;
    EXPECT_GE(module.GetFunctionId("int value()"), 0);
    EXPECT_EQ(ReadAll(cache), "old byte code");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dataFolder / "cache"), fs::directory_iterator()),
              std::vector<fs::path>{cache});
    EXPECT_EQ(files.opens, files.closes);
    for (const std::string& line : debug_output::Captured())
      EXPECT_EQ(line.find("enemyRebel"), std::string::npos) << line;
  }
}

// In the fixture, so the data folder it names is a temporary one.
TEST_F(ScriptHostTest, TheCachePathIsTheFileNameBelowCacheInTheDataFolder) {
  struct Case {
    const char* script;
    const char* name;  // empty: no cache file
  } cases[] = {
      {"scripts/enemyRebel.script", "enemyRebel.script"},
      {"scripts\\sub\\boat.script", "boat.script"},
      {"a/b\\c.script", "c.script"},
      {"a\\b/c.script", "c.script"},
      {"plain.script", "plain.script"},
      // Whatever mix of separators, the name never leaves cache/.
      {"x\\../../victim.script", "victim.script"},
      {"x/..\\..\\victim.script", "victim.script"},
      {"..\\../victim.script", "victim.script"},
      {"", ""},
      {"scripts/", ""},
      {"scripts\\", ""},
      {".", ""},
      {"..", ""},
      {"scripts\\..", ""},
      {"scripts/.", ""},
      {"scripts/...", "..."},
  };
  for (const Case& c : cases) {
    const std::string expected = *c.name ? std::string(DataPath("cache/")) + c.name : std::string();
    EXPECT_EQ(ScriptCachePath(c.script), expected) << c.script;
  }
  EXPECT_EQ(ScriptCachePath(std::string(300, 'x').c_str()), "");
}

TEST_F(ScriptHostTest, AScriptPathFromGameDataNeverWritesOutsideTheCache) {
  cCanopyFileSystem plugin;
  g_App.m_pFileInterface = &plugin;
  const fs::path victim = (dataFolder / "cache" / ".." / ".." / "victim.script").lexically_normal();
  WriteAll(victim, "keep me");
  fs::create_directories(root / "install" / "scripts" / "sub");
  WriteAll(root / "install" / "victim.script", "int f() { return 1; }\n");
  // The file plug-in reads this as install/victim.script; its name for the
  // cache is what follows the last separator of either kind.
  const std::string script = (root / "install" / "scripts").string() + "/sub\\../../victim.script";
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(script.c_str()));
  ASSERT_TRUE(module.Build());
  EXPECT_GE(module.GetFunctionId("int f()"), 0);
  EXPECT_EQ(ReadAll(victim), "keep me");
  EXPECT_EQ(module.GetCachePath(), (dataFolder / "cache" / "victim.script").string());
  EXPECT_GT(fs::file_size(dataFolder / "cache" / "victim.script"), 0u);

  // A path that ends in no file name gets no cache file at all.
  cScriptModule folder;
  EXPECT_FALSE(folder.BuildFromFile((root / "install" / "scripts" / "sub" / "..").c_str()));
  EXPECT_EQ(folder.GetCachePath(), "");
  EXPECT_TRUE(folder.Build());
  g_App.m_pFileInterface = &files;
}

TEST_F(ScriptHostTest, RunawayRecursionEndsInAScriptException) {
  WriteAll(ScriptPath("deep.script"),
           "int depth(int n) { return n == 0 ? 0 : 1 + depth(n - 1); }\n"
           "int forever(int n) { return forever(n + 1) + 1; }\n");
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("deep.script").c_str()));
  ASSERT_TRUE(module.Build());
  asIScriptContext* ctx = module.GetContext();
  // Deep but bounded recursion still finishes.
  ASSERT_EQ(module.Prepare(module.GetFunctionId("int depth(int)")), 0);
  const asDWORD deep = kScriptCallDepthLimit - 10;
  ctx->SetArgDWord(0, deep);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(ctx->GetReturnDWord(), deep);

  ASSERT_EQ(module.Prepare(module.GetFunctionId("int forever(int)")), 0);
  ctx->SetArgDWord(0, 0);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_EXCEPTION);
  EXPECT_STREQ(ctx->GetExceptionString(), "Stack overflow");
  // A line run in the module's scope ends the same way, and the module
  // works on afterwards.
  EXPECT_FALSE(module.ExecuteString("forever(0)"));
  ASSERT_EQ(module.Prepare(module.GetFunctionId("int depth(int)")), 0);
  ctx->SetArgDWord(0, 3);
  ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(ctx->GetReturnDWord(), 3u);
}

TEST_F(ScriptHostTest, MissingOrShortFilesFailAndBrokenScriptsLogTheirFileAndLine) {
  cScriptModule module;
  EXPECT_FALSE(module.BuildFromFile(ScriptPath("missing.script").c_str()));

  WriteAll(ScriptPath("short.script"), "void f() {}\n");
  files.reportedSizeExtra = 10;
  EXPECT_FALSE(module.BuildFromFile(ScriptPath("short.script").c_str()));
  files.reportedSizeExtra = 0;

  // A script that does not compile leaves its entities without behaviour;
  // one log line says where (the console's sink is not set here).
  WriteAll(ScriptPath("broken.script"), "void f() {}\n\nvoid g( {\n");
  cScriptModule broken;
  ASSERT_TRUE(broken.BuildFromFile(ScriptPath("broken.script").c_str()));
  debug_output::Clear();
  EXPECT_FALSE(broken.Build());
  ASSERT_EQ(debug_output::Captured().size(), 1u);
  const std::string& line = debug_output::Captured()[0];
  EXPECT_NE(line.find("Script \"" + ScriptPath("broken.script") + "\" does not compile: line 3: "), std::string::npos)
      << line;
  EXPECT_FALSE(fs::exists(dataFolder / "cache" / "broken.script"));
  EXPECT_EQ(files.opens, files.closes);
}

// The compiler cannot word a message about a very long name and crashes,
// so such sources are refused before they reach it, with a line that says
// where.
TEST_F(ScriptHostTest, SourcesWithOverLongNamesTextsOrLinesAreRefusedBeforeTheBuild) {
  const std::string longName(kScriptNameLimit + 1, 'x');
  const std::string fits(kScriptNameLimit, 'y');
  const struct {
    std::string text;
    int badLine;  // 0: accepted
  } cases[] = {
      {"void f() {}\nvoid g() { int " + longName + " = 1; }\n", 2},
      {"void f() { " + longName + "(); }\n", 1},  // undeclared: the message would quote it
      {"\n\nstring s = \"" + std::string(kScriptTokenLimit, 't') + "\";\n", 3},
      {"int a = " + std::string(kScriptTokenLimit + 5, '1') + ";\n", 1},
      {"void f() { int a = 0;" + std::string(kScriptLineLimit, ' ') + "}\n", 1},
      {"void f() { int " + fits + " = 1; }\n", 0},
      // A class named with 100 characters would stop the program in the
      // compiler; one of 99 builds.
      {"class " + longName + " { int a; }\n", 1},
      {"class " + fits + " { int a; }\nvoid f() { " + fits + " o; }\n", 0},
      {"// " + std::string(4000, 'c') + "\n/* " + longName + "\n" + longName + " */ void f() {}\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    int line = -1;
    std::string why;
    EXPECT_EQ(CheckScriptSource(c.text, &line, &why), c.badLine == 0);
    if (c.badLine) {
      EXPECT_EQ(line, c.badLine);
    }

    WriteAll(ScriptPath("long.script"), c.text);
    cScriptModule module;
    debug_output::Clear();
    const bool added = module.BuildFromFile(ScriptPath("long.script").c_str());
    EXPECT_EQ(added, c.badLine == 0);
    if (c.badLine) {
      ASSERT_EQ(debug_output::Captured().size(), 1u);
      EXPECT_NE(debug_output::Captured()[0].find("long.script\" is not built: line " + std::to_string(c.badLine)),
                std::string::npos)
          << debug_output::Captured()[0];
      EXPECT_FALSE(module.ExecuteString(c.text.c_str()));
    } else {
      EXPECT_TRUE(module.Build());
    }
  }
}

// The compiler takes minutes over a few megabytes of globals: a source
// over the size limit is refused unread by it, one at the limit builds.
TEST_F(ScriptHostTest, ASourceOverTheSizeLimitIsRefusedBeforeTheBuild) {
  const std::string global = "int g = 1;\n";
  for (const bool over : {false, true}) {
    std::string text = "void f() {}\n";
    text.append(kScriptSourceLimit - text.size(), '\n');
    if (over) text += global;
    SCOPED_TRACE(text.size());
    WriteAll(ScriptPath("big.script"), text);
    cScriptModule module;
    debug_output::Clear();
    EXPECT_EQ(module.BuildFromFile(ScriptPath("big.script").c_str()), !over);
    if (over) {
      ASSERT_EQ(debug_output::Captured().size(), 1u);
      EXPECT_NE(
          debug_output::Captured()[0].find("big.script\" is not built: its " + std::to_string(text.size()) + " bytes"),
          std::string::npos)
          << debug_output::Captured()[0];
    } else {
      EXPECT_TRUE(module.Build());
    }
  }
}

// A script file is read whole before its source is looked at, so a file
// larger than any script (or than a size can say) is refused unread, and
// said; one at the limit is read, up to its first zero byte as always.
TEST_F(ScriptHostTest, AScriptFileOverTheFileLimitIsRefusedUnreadAndSaid) {
  constexpr std::int64_t kLimit = std::int64_t{16} << 20;
  const struct {
    std::int64_t size;
    bool read;
  } cases[] = {{kLimit, true}, {kLimit + 1, false}, {std::int64_t{3} << 30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Sparse: the bytes past the source are zeros that take no disk.
    WriteAll(ScriptPath("huge.script"), "void f() {}\n");
    fs::resize_file(ScriptPath("huge.script"), static_cast<std::uintmax_t>(c.size));
    cScriptModule module;
    debug_output::Clear();
    EXPECT_EQ(module.BuildFromFile(ScriptPath("huge.script").c_str()), c.read);
    if (c.read) {
      EXPECT_TRUE(module.Build());
    } else {
      ASSERT_EQ(debug_output::Captured().size(), 1u);
      EXPECT_NE(debug_output::Captured()[0].find("Script \"" + ScriptPath("huge.script") +
                                                 "\" is refused: it is larger than the 16 MiB a script may have"),
                std::string::npos)
          << debug_output::Captured()[0];
    }
    EXPECT_EQ(files.opens, files.closes);
  }
}

// A call that never returns would hold the frame loop for good: the call
// is aborted when its line budget is spent, logged, and the module takes no
// further calls; other modules run on.
TEST_F(ScriptHostTest, ACallThatRunsOutOfItsLineBudgetIsAbortedLoggedAndNotRepeated) {
  WriteAll(ScriptPath("loop.script"),
           "int n = 0;\n"
           "void update() { while (true) { n++; } }\n"
           "int busy(int k) { int s = 0; for (int i = 0; i < k; i++) s += i; return s; }\n");
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("loop.script").c_str()));
  ASSERT_TRUE(module.Build());
  asIScriptContext* ctx = module.GetContext();
  // Work well inside the budget finishes, call after call.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(module.Prepare(module.GetFunctionId("int busy(int)")), 0);
    ctx->SetArgDWord(0, kScriptLineBudget / 10);
    ASSERT_EQ(module.Execute(), asEXECUTION_FINISHED);
  }
  debug_output::Clear();
  ASSERT_EQ(module.Prepare(module.GetFunctionId("void update()")), 0);
  EXPECT_EQ(module.Execute(), asEXECUTION_ABORTED);
  EXPECT_TRUE(module.HasSpentBudget());
  ASSERT_EQ(debug_output::Captured().size(), 1u);
  EXPECT_NE(debug_output::Captured()[0].find("loop.script\": \"update\" ran more than"), std::string::npos)
      << debug_output::Captured()[0];
  EXPECT_NE(module.Prepare(module.GetFunctionId("int busy(int)")), 0) << "not called again";

  // A line typed into the console has a budget of its own.
  cScriptModule other;
  EXPECT_FALSE(other.ExecuteString("int k = 0; while (true) { k++; }"));
  EXPECT_TRUE(other.ExecuteString("int k = 0; k++;"));
}

TEST_F(ScriptHostTest, ExecuteStringRunsInTheModulesScope) {
  WriteAll(ScriptPath("state.script"), "int g = 4;\nvoid setg(int v) { g = v; }\nint getg() { return g; }\n");
  cScriptModule module;
  ASSERT_TRUE(module.BuildFromFile(ScriptPath("state.script").c_str()));
  ASSERT_TRUE(module.Build());
  EXPECT_TRUE(module.ExecuteString("setg(g + 5)"));
  EXPECT_FALSE(module.ExecuteString("setg("));
  EXPECT_FALSE(module.ExecuteString("int a = 0; int b = 1 / a;"));  // runs, but does not finish
  ASSERT_EQ(module.Prepare(module.GetFunctionId("int getg()")), 0);
  ASSERT_EQ(module.GetContext()->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(module.GetContext()->GetReturnDWord(), 9u);

  WriteAll(ScriptPath("line.script"), "setg(11);");
  EXPECT_TRUE(module.ExecuteFile(ScriptPath("line.script").c_str()));
  EXPECT_FALSE(module.ExecuteFile(ScriptPath("none.script").c_str()));
  ASSERT_EQ(module.Prepare(module.GetFunctionId("int getg()")), 0);
  ASSERT_EQ(module.GetContext()->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(module.GetContext()->GetReturnDWord(), 11u);
}

TEST_F(ScriptHostTest, BuildsAndCachesThroughTheFileSystemPlugIn) {
  cCanopyFileSystem plugin;
  g_App.m_pFileInterface = &plugin;
  WriteAll(root / "install" / "Scripts" / "Boat.script", "int speed() { return 12; }\n");
  cScriptModule module;
  // Case-blind lookup and backslashes, as game data names its scripts.
  ASSERT_TRUE(module.BuildFromFile((root / "install").string().append("\\scripts\\boat.script").c_str()));
  ASSERT_TRUE(module.Build());
  EXPECT_GE(module.GetFunctionId("int speed()"), 0);
  EXPECT_GT(fs::file_size(dataFolder / "cache" / "boat.script"), 0u);
  g_App.m_pFileInterface = &files;
}

// A hostile script's fault is named in the log with the script's file, the
// called function, where it happened and what it was. A fault that would
// recur every call is logged once and the script is called again; one that
// runs out of memory stops the script for good.
TEST_F(ScriptHostTest, ScriptFaultsAreLoggedOnceAndRunningOutOfMemoryStopsTheScript) {
  struct Case {
    const char* source;
    const char* logged;
    bool stopped;
  };
  const Case cases[] = {
      {"int z = 0;\nvoid run() {\n  int a = 1 / z;\n}\n", "\"run\" in \"run\" at line 3 failed: Divide by zero", false},
      {"class A { int v; }\nA@ h;\nvoid poke(A@ a) { a.v = 1; }\nvoid run() { poke(h); }\n",
       "\"run\" in \"poke\" at line 3 failed: Null pointer access", false},
      {"void deeper(int n) { deeper(n + 1); }\nvoid run() { deeper(0); }\n", "failed: Stack overflow", false},
      {"void run() {\n  string s = \"x\";\n  for (int i = 0; i < 40; i++) s += s;\n}\n",
       "\"run\" in \"run\" at line 3 ran out of memory", true},
      {"void run() { string s; s.resize(4000000000); }\n", "\"run\" in \"run\" at line 1 ran out of memory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    WriteAll(ScriptPath("hostile.script"), c.source);
    cScriptModule module;
    ASSERT_TRUE(module.BuildFromFile(ScriptPath("hostile.script").c_str()));
    ASSERT_TRUE(module.Build());
    const int run = module.GetFunctionId("void run()");
    debug_output::Clear();
    for (int call = 0; call < 3; ++call) {
      const int prepared = module.Prepare(run);
      if (call > 0 && c.stopped) {
        EXPECT_NE(prepared, 0) << "not called again";
        continue;
      }
      ASSERT_EQ(prepared, 0);
      EXPECT_EQ(module.Execute(), asEXECUTION_EXCEPTION);
    }
    EXPECT_EQ(module.HasRunOutOfMemory(), c.stopped);
    ASSERT_EQ(debug_output::Captured().size(), 1u);
    const std::string& line = debug_output::Captured()[0];
    EXPECT_NE(line.find("hostile.script\": "), std::string::npos) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
  }
}

// Global variables are set up by script code too: an initialiser that never
// returns or grows without end fails the build, logged, instead of holding
// the game.
TEST_F(ScriptHostTest, AGlobalInitialiserRunsUnderTheSameLimits) {
  struct Case {
    const char* source;
    const char* logged;
  };
  const Case cases[] = {
      {"int spin() { int n = 0; while (true) { n++; } return n; }\nint g = spin();\n", "ran more than"},
      {"string grow() { string s = \"x\"; for (int i = 0; i < 40; i++) s += s; return s; }\nstring g = grow();\n",
       "ran out of memory"},
      {"int z = 0;\nint g = 1 / z;\n", "could not set up its global variables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    WriteAll(ScriptPath("global.script"), c.source);
    cScriptModule module;
    ASSERT_TRUE(module.BuildFromFile(ScriptPath("global.script").c_str()));
    debug_output::Clear();
    EXPECT_FALSE(module.Build());
    ASSERT_EQ(debug_output::Captured().size(), 1u);
    const std::string& line = debug_output::Captured()[0];
    EXPECT_NE(line.find("global.script\" could not set up its global variables"), std::string::npos) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
  }
}
