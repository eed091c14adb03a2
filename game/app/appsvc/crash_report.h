#pragma once
// cCrashHandler: when the program dies of a fatal signal or std::terminate,
// writes a stack report to the report file (exception.txt in the data
// folder), restores the display's gamma and shuts the engine down, tells
// the user that the program has to end, and lets the previous handler end the
// process. Only the first crash is reported; a crash during the report goes
// straight on to the previous handler.
//
// Report layout, per crash: the column header, then one block per stack frame
// (addresses with 16 hex digits on a 64-bit build, 8 on a 32-bit one):
//
//   \n--# FV EIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n
//   \n  0 .. 000055d1c2a4b1f0 000055d1c2a4b3c4 00007ffd4c8e2a10 00007ffd4c8e29f0 short::name +16 bytes\n
//       Sig:  _ZN5short4nameEv\n
//       Decl: short::name()\n
//       Mod:  velmora[/opt/velmora/bin/velmora], base: 000055d1c2a00000h\n
//       Sym:  type: -exported-, file: /opt/velmora/bin/velmora\n
//
// Symbols come from the modules' export tables, so the program is linked with
// its symbols exported. An address without a symbol gets the line
// "    Decl: SymGetSymFromAddr(): gle = 487\n" (487: no symbol at this address),
// one outside every module "SymGetModuleInfo): gle = 487\n". A frame with
// program counter 0 gets "    (-nosymbols- PC == 0)\n" alone. The walk ends
// after the first frame whose return address is 0. The 'F' and 'V' columns
// (far and virtual frames) are always '.' here.
//
// The signal handler runs on an alternate stack of the installing thread and
// works from buffers prepared at Install. Each report replaces the report
// file whole, the old reports first (crash_report_file.h): a crash inside
// the report, or a kill, leaves the file as it was before it.
#include <cstdint>

class cCrashHandler {
 public:
  // Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and
  // for std::terminate, keeping the previous ones, and the alternate signal
  // stack of the calling thread. reportPath: the report file. Called first
  // at start-up; a second call only changes the report file.
  static void Install(const char* reportPath);

  // Appends one formatted piece, at most 515 characters (longer text is cut),
  // to the report being written, or else as a report of its own. A file
  // that cannot be written loses the piece.
  static void Append(const char* format, ...) __attribute__((format(printf, 1, 2)));

  struct Frame {
    uintptr_t pc = 0;
    uintptr_t returnAddress = 0;
    uintptr_t framePointer = 0;
    uintptr_t stackPointer = 0;
    bool pcIsReturnAddress = false;  // symbols are looked up for the call before it
  };
  // Appends the column header and the blocks of frames (see above).
  static void WriteStackReport(const Frame* frames, int count);

  static constexpr const char* kMessage = "A fatal exception occured. Please try to restart the program.";
};
