#include "platform/engine/services.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/win32/debug_output.h"
#include "platform/win32/diagnostics.h"

namespace {
std::function<void(const char*)>& FatalHandler() {
  static std::function<void(const char*)> handler;
  return handler;
}
// SDL's own log (and what the platform layers, plug-ins included, say
// through it: the audio fallback, for one) goes into the engine log.
SDL_LogOutputFunction g_PreviousSdlOutput = nullptr;
void* g_PreviousSdlUser = nullptr;

void ToEngineLog(void* error, int, SDL_LogPriority, const char* message) {
  static_cast<VisError_cl*>(error)->Log(message);
}
}  // namespace

VisError_cl::~VisError_cl() {
  SDL_LogOutputFunction current = nullptr;
  void* user = nullptr;
  SDL_LogGetOutputFunction(&current, &user);
  if (current == &ToEngineLog && user == this) SDL_LogSetOutputFunction(g_PreviousSdlOutput, g_PreviousSdlUser);
  CloseLog();
}

void VisError_cl::SetOutput(bool toLog, bool /*toDebugger*/, bool warnings, bool /*errors*/,
                            bool /*messageBoxOnFatal*/, bool /*systemMessages*/, const char* logPath) {
  CloseLog();
  m_bToLog = toLog;
  m_bWarnings = warnings;
  m_LogPath = logPath ? logPath : "";
  if (!toLog) return;
  SDL_LogOutputFunction current = nullptr;
  void* user = nullptr;
  SDL_LogGetOutputFunction(&current, &user);
  if (current != &ToEngineLog) {
    g_PreviousSdlOutput = current;
    g_PreviousSdlUser = user;
  }
  SDL_LogSetOutputFunction(&ToEngineLog, this);
}

void VisError_cl::CloseLog() {
  if (m_pLog) std::fclose(m_pLog);
  m_pLog = nullptr;
}

void VisError_cl::Write(const char* prefix, const char* text) {
  if (m_bToLog && !m_pLog && !m_LogPath.empty()) m_pLog = std::fopen(m_LogPath.c_str(), "w");
  if (m_pLog) diagnostics::LogLine(m_pLog, std::string(prefix) + text);
  OutputDebugStringA(text);
  // A log line is a line on the debug channel too, or whatever is printed
  // next (an error box's text) runs on after it.
  const std::string_view echoed(text);
  if (!echoed.empty() && echoed.back() != '\n') diagnostics::Debugger("\n");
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
