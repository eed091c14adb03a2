#include "game/app/appsvc/crash_report.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "game/app/appsvc/crash_report_file.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"

namespace {

constexpr int kHexDigits = static_cast<int>(sizeof(void*) * 2);
constexpr unsigned long kNoSymbol = 487;  // the report's code for "nothing at this address"
constexpr int kMaxPiece = 515;
constexpr int kMaxFrames = 256;
constexpr int kMaxModules = 512;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// How long the report and the shutdown hook may take before the process is
// ended regardless.
constexpr unsigned kWatchdogSeconds = 10;

char g_ExePath[1024];
std::atomic<bool> g_Report{true};   // the first crash only
std::atomic<bool> g_Dialog{false};  // the message once
struct sigaction g_Previous[NSIG];
bool g_Installed[NSIG];
std::terminate_handler g_PreviousTerminate = nullptr;
alignas(16) char g_AltStack[256 * 1024];

// Demangler output buffer, allocated at Install so the handler need not.
char* g_Demangled = nullptr;
size_t g_DemangledSize = 0;

struct Module {
  char path[512];
  const char* name;  // inside path
  uintptr_t base;
  uintptr_t size;
};
Module g_Modules[kMaxModules];
int g_ModuleCount = 0;

// One piece of the report, formatted without the C library's printf.
class Piece {
 public:
  Piece& Str(const char* s) {
    while (s && *s) Put(*s++);
    return *this;
  }
  Piece& Char(char c) {
    Put(c);
    return *this;
  }
  Piece& Hex(uintptr_t v, int digits) {
    char tmp[32];
    for (int i = digits - 1; i >= 0; --i, v >>= 4) tmp[i] = "0123456789abcdef"[v & 15];
    for (int i = 0; i < digits; ++i) Put(tmp[i]);
    return *this;
  }
  // Decimal, right-aligned in width; a sign when asked or negative.
  Piece& Dec(long long v, int width = 0, bool plus = false) {
    char tmp[32];
    int n = 0;
    bool negative = v < 0;
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
      tmp[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (negative)
      tmp[n++] = '-';
    else if (plus)
      tmp[n++] = '+';
    for (int i = n; i < width; ++i) Put(' ');
    while (n) Put(tmp[--n]);
    return *this;
  }
  void Flush() {
    if (m_Length) AppendRaw(m_Buffer, m_Length);
    m_Length = 0;
  }
  // Into the report being written, or, outside one, as a report of its own.
  static void AppendRaw(const char* text, int length) {
    if (length <= 0) return;
    if (crash_report_file::Open()) {
      crash_report_file::Write(text, static_cast<size_t>(length));
    } else if (crash_report_file::Begin()) {
      crash_report_file::Write(text, static_cast<size_t>(length));
      crash_report_file::Commit();
    }
  }

 private:
  void Put(char c) {
    if (m_Length < kMaxPiece) m_Buffer[m_Length++] = c;
  }
  char m_Buffer[kMaxPiece + 1];
  int m_Length = 0;
};

void WriteStderr(const char* text) {
  size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void CopyText(char* to, size_t size, const char* from) {
  size_t n = from ? std::strlen(from) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(to, from, n);
  to[n] = '\0';
}

int CollectModule(dl_phdr_info* info, size_t, void*) {
  if (g_ModuleCount >= kMaxModules) return 1;
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (start < low) low = start;
    if (start + ph.p_memsz > high) high = start + ph.p_memsz;
  }
  if (high <= low) return 0;
  Module& m = g_Modules[g_ModuleCount++];
  const char* path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : g_ExePath;
  CopyText(m.path, sizeof m.path, path);
  m.name = BaseName(m.path);
  m.base = low;
  m.size = high - low;
  return 0;
}

void ListModules() {
  g_ModuleCount = 0;
  dl_iterate_phdr(CollectModule, nullptr);
}

const Module* FindModule(uintptr_t address) {
  for (int i = 0; i < g_ModuleCount; ++i)
    if (address - g_Modules[i].base < g_Modules[i].size) return &g_Modules[i];
  return nullptr;
}

// The demangled name of a symbol, or the symbol itself when it is not a
// mangled C++ name.
const char* Demangle(const char* symbol) {
  int status = -1;
  size_t size = g_DemangledSize;
  char* out = abi::__cxa_demangle(symbol, g_Demangled, &size, &status);
  if (status != 0 || !out) return symbol;
  g_Demangled = out;  // it may have grown the buffer
  if (size > g_DemangledSize) g_DemangledSize = size;
  return out;
}

// The complete name without its parameter list and what follows it.
void WriteShortName(Piece& piece, const char* full) {
  size_t length = std::strlen(full);
  size_t close = length;
  while (close > 0 && full[close - 1] != ')') --close;
  if (close == 0) {
    piece.Str(full);
    return;
  }
  int depth = 0;
  size_t open = close;
  while (open > 0) {
    char c = full[--open];
    if (c == ')') ++depth;
    if (c == '(' && --depth == 0) break;
  }
  if (depth != 0 || open == 0) {
    piece.Str(full);
    return;
  }
  for (size_t i = 0; i < open; ++i) piece.Char(full[i]);
}

struct UnwoundFrame {
  uintptr_t ip;
  uintptr_t cfa;
  uintptr_t fp;
  bool ipBeforeInsn;
};
UnwoundFrame g_Unwound[kMaxFrames];
int g_UnwoundCount = 0;
cCrashHandler::Frame g_Frames[kMaxFrames];

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void*) {
  if (g_UnwoundCount >= kMaxFrames) return _URC_END_OF_STACK;
  int before = 0;
  UnwoundFrame& f = g_Unwound[g_UnwoundCount++];
  f.ip = _Unwind_GetIPInfo(context, &before);
  f.ipBeforeInsn = before != 0;
  f.cfa = _Unwind_GetCFA(context);
#if defined(__x86_64__)
  f.fp = _Unwind_GetGR(context, 6);  // rbp
#elif defined(__aarch64__)
  f.fp = _Unwind_GetGR(context, 29);
#else
  f.fp = 0;
#endif
  return _URC_NO_REASON;
}

__attribute__((noinline)) void Unwind() {
  g_UnwoundCount = 0;
  _Unwind_Backtrace(CollectFrame, nullptr);
}

// Turns unwound frames from index first on into report frames; the stack
// pointer of a frame is the call frame address of the frame it called.
int MakeFrames(int first, uintptr_t firstStackPointer) {
  int count = 0;
  for (int i = first; i < g_UnwoundCount && count < kMaxFrames; ++i, ++count) {
    cCrashHandler::Frame& f = g_Frames[count];
    f.pc = g_Unwound[i].ip;
    f.pcIsReturnAddress = !g_Unwound[i].ipBeforeInsn;
    f.returnAddress = i + 1 < g_UnwoundCount ? g_Unwound[i + 1].ip : 0;
    f.framePointer = g_Unwound[i].fp;
    f.stackPointer = i == first ? firstStackPointer : g_Unwound[i - 1].cfa;
  }
  return count;
}

void ShowMessageOnce() {
  if (g_Dialog.exchange(true)) return;
  WriteStderr("Exception: ");
  WriteStderr(cCrashHandler::kMessage);
  WriteStderr("\n");
}

// The report demangles names and the hook shuts the engine down, and both
// allocate: a crash inside the allocator (a corrupted heap) leaves its lock
// held, and they would wait for it for ever. The alarm ends the process then.
void StartWatchdog() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(kWatchdogSeconds);
}

// What a crash leaves behind must not be the desktop in another state:
// the display's gamma back and the engine down. Whatever that throws is
// dropped; the watchdog ends a shutdown that hangs.
void RestoreAfterCrash() {
  try {
    VVideo::RestoreGamma();
    Vision::DeInit();
    Vision::Video.DeInit();
  } catch (...) {
  }
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  if (g_Report.exchange(false)) {
    StartWatchdog();
    Unwind();
    int count = 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
    uintptr_t pc = 0, fp = 0, sp = 0;
#if defined(__x86_64__)
    pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    fp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    pc = uc->uc_mcontext.pc;
    fp = uc->uc_mcontext.regs[29];
    sp = uc->uc_mcontext.sp;
#endif
    // The unwinder starts in this handler; the crash begins at the frame
    // whose address is the interrupted program counter.
    for (int i = 0; i < g_UnwoundCount; ++i) {
      if (g_Unwound[i].ip == pc && pc != 0) {
        count = MakeFrames(i, sp);
        break;
      }
    }
    if (count == 0) {  // no unwind information past the signal: the context alone
      g_Frames[0] = cCrashHandler::Frame{pc, 0, fp, sp, false};
      count = 1;
    }
    cCrashHandler::WriteStackReport(g_Frames, count);
    RestoreAfterCrash();
    ::alarm(0);
  }
  ShowMessageOnce();

  // Hand the signal to the handler that was there before.
  struct sigaction previous {};
  previous.sa_handler = SIG_DFL;
  if (g_Installed[signal] && g_Previous[signal].sa_handler != SIG_IGN) previous = g_Previous[signal];
  ::sigaction(signal, &previous, nullptr);
  if (info && info->si_code > 0 && signal != SIGABRT) return;  // the fault repeats on return
  ::raise(signal);
}

void OnTerminate() {
  if (g_Report.exchange(false)) {
    StartWatchdog();
    Unwind();
    // Frame 0 is Unwind, frame 1 this handler: the report starts at its caller.
    int count = g_UnwoundCount > 2 ? MakeFrames(2, g_Unwound[1].cfa) : 0;
    cCrashHandler::WriteStackReport(g_Frames, count);
    RestoreAfterCrash();
    ::alarm(0);
  }
  ShowMessageOnce();
  if (g_PreviousTerminate && g_PreviousTerminate != OnTerminate) g_PreviousTerminate();
  std::abort();
}

}  // namespace

void cCrashHandler::Install(const char* reportPath) {
  crash_report_file::Prepare(reportPath);
  static bool installed = false;
  if (installed) return;
  installed = true;

  ssize_t n = ::readlink("/proc/self/exe", g_ExePath, sizeof g_ExePath - 1);
  g_ExePath[n > 0 ? n : 0] = '\0';
  // Prepare what the handler needs: the unwinder and the loader's tables are
  // loaded and the demangler has its buffer before anything goes wrong.
  g_DemangledSize = 4096;
  g_Demangled = static_cast<char*>(std::malloc(g_DemangledSize));
  Unwind();
  ListModules();
  Dl_info warm;
  ::dladdr(reinterpret_cast<void*>(&Install), &warm);
  if (g_Demangled) Demangle("_ZN13cCrashHandler7InstallEPKc");

  stack_t stack{};
  stack.ss_sp = g_AltStack;
  stack.ss_size = sizeof g_AltStack;
  ::sigaltstack(&stack, nullptr);

  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    g_Installed[signal] = ::sigaction(signal, &action, &g_Previous[signal]) == 0;
  }
  g_PreviousTerminate = std::set_terminate(OnTerminate);
}

void cCrashHandler::Append(const char* format, ...) {
  char text[kMaxPiece + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  Piece::AppendRaw(text, n > kMaxPiece ? kMaxPiece : n);
}

void cCrashHandler::WriteStackReport(const Frame* frames, int count) {
  ListModules();
  // One report, one new version of the file: no crash leaves it half written.
  if (!crash_report_file::Begin()) return;
  Piece piece;
  piece.Str("\n--# FV ");
  const char* columns[] = {"EIP", "RetAddr", "FramePtr", "StackPtr"};
  for (const char* column : columns) {
    int length = static_cast<int>(std::strlen(column));
    piece.Str(column);
    for (int i = length; i < kHexDigits; ++i) piece.Char('-');
    piece.Char(' ');
  }
  piece.Str("Symbol\n");
  piece.Flush();

  for (int n = 0; n < count; ++n) {
    const Frame& f = frames[n];
    piece.Str("\n").Dec(n, 3).Str(" ..");
    for (uintptr_t value : {f.pc, f.returnAddress, f.framePointer, f.stackPointer})
      piece.Char(' ').Hex(value, kHexDigits);
    piece.Char(' ');
    piece.Flush();

    if (f.pc == 0) {
      piece.Str("    (-nosymbols- PC == 0)\n").Flush();
    } else {
      // Symbol.
      uintptr_t lookup = f.pcIsReturnAddress ? f.pc - 1 : f.pc;
      Dl_info info{};
      bool found = ::dladdr(reinterpret_cast<void*>(lookup), &info) != 0 && info.dli_sname && info.dli_saddr;
      if (!found) {
        piece.Str("    Decl: SymGetSymFromAddr(): gle = ").Dec(static_cast<long long>(kNoSymbol)).Str("\n").Flush();
      } else {
        const char* full = Demangle(info.dli_sname);
        WriteShortName(piece, full);
        long long displacement = static_cast<long long>(f.pc - reinterpret_cast<uintptr_t>(info.dli_saddr));
        if (displacement != 0) piece.Char(' ').Dec(displacement, 0, true).Str(" bytes");
        piece.Str("\n").Flush();
        piece.Str("    Sig:  ").Str(info.dli_sname).Str("\n").Flush();
        piece.Str("    Decl: ").Str(full).Str("\n").Flush();
      }
      // Module.
      if (const Module* m = FindModule(lookup)) {
        piece.Str("    Mod:  ").Str(m->name).Char('[').Str(m->path).Str("], base: ").Hex(m->base, kHexDigits);
        piece.Str("h\n").Flush();
        piece.Str("    Sym:  type: -exported-, file: ").Str(m->path).Str("\n").Flush();
      } else {
        piece.Str("SymGetModuleInfo): gle = ").Dec(static_cast<long long>(kNoSymbol)).Str("\n").Flush();
      }
    }
    if (f.returnAddress == 0) break;
  }
  crash_report_file::Commit();
}
