/*
 * Runs a script prompt in a loop that draws its own frames until it is closed or told to quit.
 * Each pass polls the keys, edits the current line and, when a line is submitted, runs it in a
 * module kept for that opening. The script's results come back through the _grab functions into
 * Printf, which appends them to the line list that the next draw reads. The text sits in one
 * static object and the per-opening values in another, which Run replaces at the start. The _grab
 * functions must be registered before a submitted line can print its value.
 */
#include "game/app/scripts/script_console.h"

#include <angelscript.h>
#include <angelscript/scripthelper.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "game/app/app_globals.h"
#include "game/app/file_replace.h"
#include "plugins/api/file_interface.h"
#include "game/app/scripts/script_draw.h"
#include "game/app/scripts/script_host.h"
#include "game/app/scripts/script_module.h"
#include "game/app/scripts/script_registration.h"
#include "platform/host/host.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/host/host.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/keys.h"
#include "platform/win32/name_roots.h"
#include "platform/win32/time.h"

using namespace AngelScript;

namespace {
constexpr int kRowHeight = 16;
constexpr int kTextX = 8;
constexpr int kBackgroundOrder = -10000;

struct ConsoleState {
  std::vector<std::string> lines;
  std::vector<std::string> history;
  std::string current;
};

// Cleared each time the console opens.
struct RunState {
  bool quit = false;
  // Whether each key was down when KeyPressed last asked, indexed by virtual-key code.
  bool keys[256] = {};
  int top = 0;
  int visibleRows = 0;
  // Index into the lines of the one drawn in the top row; it may lie past the end, and then the
  // rows stay blank.
  int firstShown = 0;
  // Index of the recalled history entry; the history's size means that none is recalled yet.
  int historyPos = 0;
  std::unique_ptr<VisScreenMask_cl> background;
};

ConsoleState& State() {
  // Built on first use: scripts may print before the entry function runs
  // any of this file's code.
  static ConsoleState state;
  return state;
}

RunState& RunData() {
  static RunState run;
  return run;
}

// Scrolls to the end, leaving one blank row above the input. With 40 lines and 15 visible rows the
// first is 27: 14 rows are drawn, 27 to 39 hold text and the last is empty. Before the console has
// opened visibleRows is 0, so Run calls this again once it knows the size.
void ShowLatestLines() {
  const int first = static_cast<int>(State().lines.size()) - RunData().visibleRows + 2;
  RunData().firstShown = std::max(0, first);
}

// True only on the change from up to down. Each call stores the new state, so a key must be asked
// once per frame: a second call in the same frame would report nothing.
bool KeyPressed(int vk) {
  if (vk < 0 || vk > 255) return false;
  const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  const bool pressed = down && !RunData().keys[vk];
  RunData().keys[vk] = down;
  return pressed;
}

bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

struct CharacterKey {
  int vk;
  const char* plain;
  const char* shifted;
};

// Built once, on the first call. Every text is a single byte, so removing one byte from the line
// removes one typed character. The console key 0xDC has no entry, so closing the console types
// nothing.
const std::vector<CharacterKey>& CharacterKeys() {
  static const std::vector<CharacterKey> keys = [] {
    static const char* const kLower[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                           "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const kUpper[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const kShiftedDigits[10] = {"=", "!", "\"", "\xA7", "$", "%", "&", "/", "(", ")"};
    std::vector<CharacterKey> table;
    for (int i = 0; i < 26; ++i) table.push_back({0x41 + i, kLower[i], kUpper[i]});
    for (int i = 0; i < 10; ++i) table.push_back({0x30 + i, kDigits[i], kShiftedDigits[i]});
    for (int i = 0; i < 10; ++i) table.push_back({0x60 + i, kDigits[i], kDigits[i]});
    const CharacterKey rest[] = {
        {0x20, " ", " "}, {0x6B, "+", "+"}, {0x6D, "-", "-"}, {0x6A, "*", "*"}, {0x6F, "/", "/"},  {0x6C, ";", ";"},
        {0x6E, ".", "."}, {0xBB, "+", "+"}, {0xBC, ",", ","}, {0xBD, "-", "-"}, {0xBE, ".", "."},  {0xBA, ";", ":"},
        {0xBF, "/", "?"}, {0xC0, "`", "~"}, {0xDB, "[", "{"}, {0xDD, "]", "}"}, {0xDE, "'", "\""}, {0xE2, "<", ">"},
    };
    table.insert(table.end(), std::begin(rest), std::end(rest));
    return table;
  }();
  return keys;
}

void HandleInput(cScriptModule& module) {
  ConsoleState& state = State();
  RunState& run = RunData();
  const int lineCount = static_cast<int>(state.lines.size());
  const int historyCount = static_cast<int>(state.history.size());

  if (KeyPressed(0x21)) run.firstShown = std::max(0, run.firstShown - 1);
  // Stops one past the last line, where the view is empty.
  if (KeyPressed(0x22)) run.firstShown = std::min(lineCount, run.firstShown + 1);
  // The position rests at the history's size and moves down to the newest entry first: with three
  // entries it goes from 3 to 2, 1 and 0, then stops.
  if (KeyPressed(0x28) && run.historyPos > 0) {
    --run.historyPos;
    state.current = state.history[run.historyPos];
  }
  // Moves back towards the newest entry and stops there; from the resting position it does
  // nothing.
  if (KeyPressed(0x26) && run.historyPos < historyCount - 1) {
    ++run.historyPos;
    state.current = state.history[run.historyPos];
  }

  const bool shift = KeyDown(0xA0) || KeyDown(0xA1);
  // Keys that went down in the same frame are appended in table order, and all of them with the
  // same shift state.
  for (const CharacterKey& key : CharacterKeys()) {
    if (KeyPressed(key.vk)) state.current += shift ? key.shifted : key.plain;
  }

  if (KeyPressed(0x08) && !state.current.empty()) state.current.pop_back();

  if (KeyPressed(0x0D)) {
    if (!state.current.empty()) {
      // The echo and the history entry are stored before the script runs, so output follows its
      // own input line and Printf sets historyPos past the new entry. A repeat of the newest entry
      // is not stored again. Wrapping the line lets overload resolution choose the printer: 1+2
      // becomes _grab(1+2) and prints 3 through the int version.
      const std::string line = state.current;
      state.lines.push_back("> " + line);
      if (state.history.empty() || state.history.back() != line) state.history.push_back(line);
      module.ExecuteString(("_grab(" + line + ")").c_str());
    }
    state.current.clear();
  }
}

// Leaves the bottom row to the input. For a height of 720 the console is 240 high with its top at
// 480: rows 0 to 13 start at 480 to 688, and the input line is at 704.
void Draw(int consoleHeight) {
  const ConsoleState& state = State();
  const RunState& run = RunData();
  for (int r = 0; r <= run.visibleRows - 2; ++r) {
    const size_t index = static_cast<size_t>(run.firstShown) + static_cast<size_t>(r);
    if (index < state.lines.size()) script_draw::Print(kTextX, run.top + kRowHeight * r, state.lines[index].c_str());
  }
  std::string input = "> " + state.current;
  // The cursor shows while the number of elapsed thirds is odd: time 0.4 gives 1 and shows it, 0.7
  // gives 2 and hides it.
  const double blink = std::floor(g_App.m_Timer.GetTime() * 3.0);
  if (std::fmod(blink, 2.0) != 0.0) input += "|";
  script_draw::Print(kTextX, run.top + consoleHeight - kRowHeight, input.c_str());
}

// Draws one whole frame through the application's render loop, or through that of a plain
// application object when none is set.
void RenderFrame() {
  static IVisApp_cl fallbackApp;
  IVisApp_cl* app = Vision::GetApplication();
  IVisRenderLoop_cl* loop = (app ? app : &fallbackApp)->GetAppRenderLoop();
  loop->OpenFrame();
  loop->OnDoRenderLoop(nullptr);
  loop->CloseFrame();
  Vision::Video.UpdateScreen();
}

// Must run before the console's first frame, since it copies what is on the screen. On any failure
// the background stays null and the console runs without it.
void CaptureBackground(int width, int height, int consoleHeight) {
  RunState& run = RunData();
  if (width <= 0 || height <= 0) return;
  std::unique_ptr<uint8_t[]> screen(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 3]);
  if (!screen || !Vision::Game.WriteScreenToBuffer(0, 0, width, height, screen.get())) return;
  int tw = 0, th = 0;
  std::vector<uint8_t> image = cScriptConsole::BuildBackground(screen.get(), width, height, consoleHeight, &tw, &th);
  if (image.empty()) return;
  run.background = std::make_unique<VisScreenMask_cl>(image.data(), tw, th, 3);
  run.background->SetOrder(kBackgroundOrder);
}

// Set once the console's functions are registered (cheat mode): from then
// on the engine's compiler messages are console lines too.
bool g_bEchoCompilerMessages = false;

void PrintCompilerMessage(const asSMessageInfo& message) {
  const asSMessageInfo* info = &message;
  const char* type = info->type == asMSGTYPE_ERROR ? "ERR " : info->type == asMSGTYPE_WARNING ? "WARN" : "INFO";
  char text[1024];
  std::snprintf(text, sizeof(text), "%s (%d, %d) : %s : %s", info->section ? info->section : "", info->row, info->col,
                type, info->message ? info->message : "");
  cScriptConsole::PrintString(text);
}

// Script functions.
void GrabBool(bool value) { cScriptConsole::PrintString(value ? "true" : "false"); }
void GrabInt(int value) { cScriptConsole::Printf("%i", value); }
void GrabFloat(float value) { cScriptConsole::Printf("%f", static_cast<double>(value)); }
void GrabDouble(double value) { cScriptConsole::Printf("%f", value); }
void GrabNothing() {}
void GrabString(const std::string& text) { cScriptConsole::PrintString(text); }

// A name the gate refuses would come back as a bare false: the console says
// why, with the name (its head, for a long one). Returns the line said.
std::string SayRefused(const char* function, const std::string& path, const char* why) {
  constexpr std::size_t kShown = 300;
  const std::string shown = path.size() > kShown ? path.substr(0, kShown) + "..." : path;
  const std::string line = std::string(function) + ": \"" + shown + "\" is refused: " + why;
  cScriptConsole::PrintString(line);
  return line;
}

bool SaveConsole(const std::string& path) {
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files) return false;
  // The file plug-in holds the name to the same roots and refuses it without
  // a word; asked first, the console can say so.
  std::string place;
  if (path.empty() || !name_roots::Admit(path.c_str(), &place)) {
    // Named in the log too, as every refused name is.
    if (!path.empty())
      Vision::Error.Log(SayRefused("SaveConsole", path, "it leads outside the install and data folders").c_str());
    return false;
  }
  // A script names the file: it is saved into a folder that is there, and
  // makes none.
  const size_t slash = place.rfind('/');
  // From here on the admitted place is used, not the script's spelling. A name with no folder
  // part, or with its only slash at the front, skips the folder test.
  if (slash != std::string::npos && slash > 0 && !files->FolderExists(place.substr(0, slash).c_str())) {
    Vision::Error.Log((place + " was not saved: its folder does not exist").c_str());
    return false;
  }
  // Replaced as a user file is, never emptied in place: a link at the name
  // is not written through (a file of the game's own takes its place, and
  // vision.log says so), and a failed save keeps the old file whole.
  return ReplaceUserFile(files, place.c_str(), [](cFileInterface& out, FileHandle file) {
    for (const std::string& line : State().lines) {
      const std::string record = line + "\r\n";
      // Write takes the size and gives back the bytes written; a short write fails the whole save.
      int count = static_cast<int>(record.size());
      if (!out.Write(file, record.data(), &count) || count != static_cast<int>(record.size())) return false;
    }
    return true;
  });
}

bool ExecuteFile(const std::string& path) {
  asIScriptEngine* engine = GetScriptEngine();
  if (!engine) return false;
  // The reader names the refusal in the log; the console says it here.
  if (!path.empty() && !IsScriptName(path.c_str()))
    SayRefused("Execute", path, "scripts run only from the install's scripts folder");
  std::string text;
  if (!ReadScriptText(path.c_str(), &text)) return false;
  // Later calls reuse this module, which is separate from the one that runs typed lines. The null
  // context gives the file its own, as Execute is itself called from a running script.
  asIScriptModule* module = engine->GetModule("con_file", asGM_CREATE_IF_NOT_EXISTS);
  if (!module) return false;
  return AngelScript::ExecuteString(engine, text.c_str(), module, nullptr) == 0;
}

// Only sets the flag: Run finishes the current frame, then leaves its loop and returns true. A
// flag set while the console is closed is cleared at the next opening.
void Quit() { RunData().quit = true; }
}  // namespace

// Any output also scrolls to the end and ends a history recall, so the next one starts at the
// newest entry.
void cScriptConsole::Printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  OutputDebugStringA(text);
  OutputDebugStringA("\n");
  State().lines.push_back(text);
  RunData().historyPos = static_cast<int>(State().history.size());
  ShowLatestLines();
}

// Passing the text as an argument keeps percent signs in it from being read as formats.
void cScriptConsole::PrintString(const std::string& text) { Printf("%s", text.c_str()); }

const std::vector<std::string>& cScriptConsole::GetLines() { return State().lines; }
const std::vector<std::string>& cScriptConsole::GetHistory() { return State().history; }
const std::string& cScriptConsole::GetCurrentLine() { return State().current; }

// Also drops the background and key states; the switch for compiler messages stays as it is.
void cScriptConsole::ResetForTests() {
  State() = ConsoleState();
  RunData() = RunState();
}

std::vector<uint8_t> cScriptConsole::BuildBackground(const uint8_t* screen, int width, int height, int consoleHeight,
                                                     int* textureWidth, int* textureHeight) {
  // Gives 1280 as 2048 and 720 as 1024. The loop stops at 2^30 before the shift could overflow,
  // and a larger size returns 0.
  auto nextPowerOfTwo = [](int v) {
    int p = 1;
    while (p < v && p <= (1 << 29)) p <<= 1;
    return p >= v ? p : 0;
  };
  if (!screen || width <= 0 || height <= 0) return {};
  const int tw = nextPowerOfTwo(width);
  const int th = nextPowerOfTwo(height);
  if (tw == 0 || th == 0) return {};
  std::vector<uint8_t> image;
  try {
    image.assign(static_cast<size_t>(tw) * th * 3, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // A consoleHeight above the height makes this negative, and every row is tinted.
  const int tintFrom = height - consoleHeight;
  for (int y = 0; y < height; ++y) {
    // The two row lengths differ: the source is packed to the screen width, the target to the
    // texture width. Texels outside the screen keep their zeros.
    const uint8_t* src = screen + static_cast<size_t>(y) * width * 3;
    uint8_t* dst = image.data() + static_cast<size_t>(y) * tw * 3;
    for (int x = 0; x < width * 3; x += 3) {
      for (int c = 0; c < 3; ++c) {
        const double v = src[x + c] / 255.0;
        // Squaring keeps dark tones near the base colour, and the sums cannot pass 255: 0 gives 63
        // in the first two channels and 95 in the third, 128 gives 111 and 135, 255 gives 255 in
        // all. Above the console 128 becomes 25.
        if (y >= tintFrom) {
          dst[x + c] =
              static_cast<uint8_t>(c < 2 ? 63 + static_cast<int>(v * v * 192.0) : 95 + static_cast<int>(v * v * 160.0));
        } else {
          dst[x + c] = static_cast<uint8_t>(static_cast<int>(src[x + c] * 0.2));
        }
      }
    }
  }
  if (textureWidth) *textureWidth = tw;
  if (textureHeight) *textureHeight = th;
  return image;
}

bool cScriptConsole::Run() {
  const int width = Vision::Video.GetScreenWidth();
  const int height = Vision::Video.GetScreenHeight();
  const int consoleHeight = height / 3;

  auto module = std::make_unique<cScriptModule>();
  RunState& run = RunData();
  // The reset comes before the capture, as it would drop a background already taken; visibleRows
  // must be set before ShowLatestLines uses it.
  run = RunState();
  CaptureBackground(width, height, consoleHeight);
  run.top = height - consoleHeight;
  run.visibleRows = consoleHeight / kRowHeight;
  ShowLatestLines();
  run.historyPos = static_cast<int>(State().history.size());
  // Marks the key as already down, so the press that opened the console does not close it in the
  // first frame.
  run.keys[kConsoleKey] = true;

  bool closed = false;
  while (!closed && !run.quit) {
    // The console runs frames of its own: scripted input moves on with them.
    platform_host::Step();
    closed = KeyPressed(kConsoleKey);
    HandleInput(*module);
    Draw(consoleHeight);
    RenderFrame();
    // A closed window ends the console too; the frame loop then ends the run.
    if (Vision::Video.IsWindowClosed()) break;
  }

  // Waits until the closing press is released, so that the caller does not resume with the key
  // still held. No frames run here, so messages are pumped by hand.
  while (KeyDown(kConsoleKey) && !Vision::Video.IsWindowClosed()) {
    platform_host::Step();
    Vision::Video.PumpMessages();
    Sleep(1);
  }

  run.background.reset();
  module.reset();
  return run.quit;
}

void cScriptConsole::CompilerMessage(const asSMessageInfo& message) {
  if (g_bEchoCompilerMessages) PrintCompilerMessage(message);
}

bool RegisterConsoleFunctions() {
  asIScriptEngine* engine = GetScriptEngine();
  if (!engine) return false;
  bool ok = true;
  // Check stands first in the condition, so every result is reported even after a failure, and one
  // refusal keeps ok false.
  auto check = [&](int r, const char* what) { ok = script_registration::Check(r, what) >= 0 && ok; };
  // Set before the registrations, so that messages they cause are printed too.
  g_bEchoCompilerMessages = true;
  struct Entry {
    const char* declaration;
    asSFuncPtr function;
  };
  const Entry entries[] = {
      {"void _grab(bool)", asFUNCTION(GrabBool)},
      {"void _grab(int)", asFUNCTION(GrabInt)},
      // The int native: values from 2^31 up print as negative numbers.
      {"void _grab(uint)", asFUNCTION(GrabInt)},
      {"void _grab(float)", asFUNCTION(GrabFloat)},
      {"void _grab(double)", asFUNCTION(GrabDouble)},
      {"void _grab()", asFUNCTION(GrabNothing)},
      {"void _grab(string &in)", asFUNCTION(GrabString)},
      {"bool SaveConsole(string &in)", asFUNCTION(SaveConsole)},
      {"bool Execute(string &in)", asFUNCTION(ExecuteFile)},
      {"void exit()", asFUNCTION(Quit)},
      {"void quit()", asFUNCTION(Quit)},
  };
  for (const Entry& entry : entries)
    check(engine->RegisterGlobalFunction(entry.declaration, entry.function, asCALL_CDECL), entry.declaration);
  return ok;
}
