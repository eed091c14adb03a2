#include "platform/engine/services.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

void VisError_cl::SetOutput(bool toLog, bool /*toDebugger*/, bool warnings, bool /*errors*/, bool /*messageBoxOnFatal*/,
                            bool /*systemMessages*/, const char* logPath) {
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
  m_bLogRefused = false;
}

namespace {
// The log file, emptied, or null with why not. Opened without waiting (a
// pipe of that name with no reader would hold the start forever) and kept
// only when it is a regular file: a folder refuses it, and a device such as
// /dev/full would swallow every line. A link at the name is refused, not
// followed: emptying the log would empty whatever file it leads to.
std::FILE* OpenLogFile(const std::string& path, std::string* why) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *why = errno == ENXIO ? "it is a named pipe" : errno == ELOOP ? "it is a link" : std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = S_ISFIFO(st.st_mode) ? "it is a named pipe" : "it is not a regular file";
    ::close(fd);
    return nullptr;
  }
  // Emptied only now that it is known to be a file; writes wait again.
  std::FILE* file = nullptr;
  if (::ftruncate(fd, 0) == 0 && ::fcntl(fd, F_SETFL, 0) == 0) file = ::fdopen(fd, "w");
  if (!file) {
    *why = std::strerror(errno);
    ::close(fd);
  }
  return file;
}
}  // namespace

bool VisError_cl::Write(const char* prefix, const char* text) {
  if (m_bToLog && !m_pLog && !m_bLogRefused && !m_LogPath.empty()) {
    std::string why;
    m_pLog = OpenLogFile(m_LogPath, &why);
    if (!m_pLog) {
      // Said once; the game plays on without its log.
      m_bLogRefused = true;
      diagnostics::Console(m_LogPath + " cannot be written (" + why + "): the game plays on without its log\n");
    }
  }
  bool logged = false;
  if (m_pLog && !(logged = diagnostics::LogLine(m_pLog, std::string(prefix) + text))) {
    // A disk that fills up would lose the lines from here on: said once.
    diagnostics::Console(m_LogPath + " cannot be written (" + std::strerror(errno) +
                         "): the game plays on without its log\n");
    std::fclose(m_pLog);
    m_pLog = nullptr;
    m_bLogRefused = true;
  }
  OutputDebugStringA(text);
  // A log line is a line on the debug channel too, or whatever is printed
  // next (an error box's text) runs on after it.
  const std::string_view echoed(text);
  if (!echoed.empty() && echoed.back() != '\n') diagnostics::Debugger("\n");
  return logged;
}

bool VisError_cl::Log(const char* text) { return Write("", text ? text : ""); }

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
