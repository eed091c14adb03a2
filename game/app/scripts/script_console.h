#pragma once
// The developer console: a modal script prompt over the running game in
// cheat mode. Entered lines are evaluated as expressions and their values
// printed; once its functions are registered the script engine's compiler
// messages are printed there too.
// Its lines, history and current line last for the whole run.
#include <angelscript.h>

#include <cstdint>
#include <string>
#include <vector>

class cScriptConsole {
 public:
  // The key that opens and closes the console.
  static constexpr int kConsoleKey = 0xDC;

  // Opens the console and runs it until it is closed by a new press of its
  // key, by quit() or exit(), or by the window closing; true when quit()
  // or exit() ended it (the game then ends).
  static bool Run();

  // Formats into 1,024 bytes (longer output is cut), writes the text and a
  // line break to the debugger output and appends it as a console line.
  static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Prints a text as one line, as it is.
  static void PrintString(const std::string& text);
  // A compiler message of the script engine ("section (row, col) : ERR  :
  // text"), printed once the console's functions are registered; nothing
  // before.
  static void CompilerMessage(const AngelScript::asSMessageInfo& message);

  static const std::vector<std::string>& GetLines();
  static const std::vector<std::string>& GetHistory();
  static const std::string& GetCurrentLine();

  // The console's background texture: the w x h screen (24-bit rows, top
  // first) in a texture of the next powers of two, darkened, with its
  // bottom consoleHeight rows tinted blue-grey. Empty when the size cannot
  // be had.
  static std::vector<uint8_t> BuildBackground(const uint8_t* screen, int width, int height, int consoleHeight,
                                              int* textureWidth, int* textureHeight);

  // Forgets lines, history and the current line (tests only).
  static void ResetForTests();
};

// From now on prints the engine's compiler messages, and registers the
// console's script functions (_grab, SaveConsole, Execute, exit,
// quit). Nothing without an engine; false when the engine refused any.
bool RegisterConsoleFunctions();
