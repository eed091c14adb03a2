#pragma once
// The engine's log (vision.log) written into a file of the test's own while
// the object lives: a test reads what a player's vision.log would hold, not
// the debugger echo that every line also gets.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/engine/vision.h"
#include "tests/support/temp_dir.h"

class EngineLogFile {
 public:
  EngineLogFile() {
    Vision::Error.SetOutput(true, false, false, false, false, false, m_Dir.File("vision.log").c_str());
  }
  ~EngineLogFile() { Vision::Error.SetOutput(false, false, false, false, false, false, nullptr); }
  EngineLogFile(const EngineLogFile&) = delete;
  EngineLogFile& operator=(const EngineLogFile&) = delete;

  std::string Text() const {
    std::ifstream in(m_Dir.File("vision.log"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Lines of the log holding part.
  int Count(const std::string& part) const {
    const std::string text = Text();
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

 private:
  TempDir m_Dir{"velmora-log"};
};
