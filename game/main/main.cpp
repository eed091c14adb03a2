// The game program. The command line is handed on as the words of one line,
// as the game reads it.
#include <string>

#include "game/main/game_main.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return GameMain(commandLine.c_str());
}
