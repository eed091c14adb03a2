#include "platform/engine/services.h"

#include <cstdlib>
#include <string>

#include "platform/win32/debug_output.h"
#include "platform/win32/diagnostics.h"

namespace {
std::function<void(const char*)>& FatalHandler() {
  static std::function<void(const char*)> handler;
  return handler;
}
}  // namespace

VisError_cl::~VisError_cl() { CloseLog(); }

void VisError_cl::SetOutput(bool toLog, bool /*toDebugger*/, bool warnings, bool /*errors*/,
                            bool /*messageBoxOnFatal*/, bool /*systemMessages*/, const char* logPath) {
  CloseLog();
  m_bToLog = toLog;
  m_bWarnings = warnings;
  m_LogPath = logPath ? logPath : "";
}

void VisError_cl::CloseLog() {
  if (m_pLog) std::fclose(m_pLog);
  m_pLog = nullptr;
}

void VisError_cl::Write(const char* prefix, const char* text) {
  if (m_bToLog && !m_pLog && !m_LogPath.empty()) m_pLog = std::fopen(m_LogPath.c_str(), "w");
  if (m_pLog) diagnostics::LogLine(m_pLog, std::string(prefix) + text);
  OutputDebugStringA(text);
}

void VisError_cl::Log(const char* text) { Write("", text ? text : ""); }

void VisError_cl::Warning(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Write("Warning: ", text);
  if (m_bWarnings) diagnostics::Console(std::string("Warning: ") + text + "\n");
}

void VisError_cl::FatalError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Write("Fatal error: ", text);
  diagnostics::Console(std::string("Fatal error: ") + text + "\n");
  if (auto& handler = FatalHandler()) handler(text);
  std::_Exit(255);
}

void VisError_cl::SetFatalHandler(std::function<void(const char* text)> handler) {
  FatalHandler() = std::move(handler);
}
