#include "game/entities/entities_env.h"

#include <sys/stat.h>

#include <string>

#include "game/app/service_slot.h"
#include "platform/win32/diagnostics.h"

namespace EntitiesEnv {
namespace {

// What the framework gets before start-up installs the running game's
// services: each call says once that it is not connected and answers what
// the framework can do alone.
constexpr char kArea[] = "EntitiesEnv";

class cUnconnected final : public tUnconnected<Services, kArea> {
 public:
  std::string InstallPath(const char* relative) override { return Unconnected(__func__), relative ? relative : ""; }
  bool FileExists(const char* path) override {
    if (!path) return false;
    return Unconnected(__func__), HostFileExists(path);
  }
  void TargetDestroyed(const char*) override { Unconnected(__func__); }
  int SubmissionIndex() override { return Unconnected(__func__), 0; }
  VisEffect_cl* LightEffect(bool, bool) override { return Unconnected(__func__), nullptr; }
  cEntityScript* CreateScript(VisBaseEntity_cl*) override { return Unconnected(__func__), nullptr; }
  bool MarkerFree() override { return Unconnected(__func__), false; }
  void ShowMarker(float, float, float, float) override { Unconnected(__func__); }
  cTileGridInterface* TileGrid() override { return Unconnected(__func__), nullptr; }
};

cUnconnected g_Unconnected;
tServiceSlot<Services> g_Slot(g_Unconnected);
std::vector<std::string> g_DebugLog;
std::string g_PendingLine;
int g_DiagnosticLines = 0;

}  // namespace

void Install(Services* services) { g_Slot.Install(services); }
Services& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() {
  g_Slot.Reset();
  g_DebugLog.clear();
  g_PendingLine.clear();
  g_DiagnosticLines = 0;
}

bool HostFileExists(const char* path) {
  struct stat st {};
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void DebugOutput(const char* text) {
  if (!text) return;
  // The pieces of a report are kept as given (tests read them back), the
  // latest ones only, so a script asking every frame cannot grow the log.
  if (g_DebugLog.size() >= kMaxDebugOutputPieces)
    g_DebugLog.erase(g_DebugLog.begin(), g_DebugLog.begin() + kMaxDebugOutputPieces / 2);
  g_DebugLog.emplace_back(text);
  // Whole lines go to the diagnostics sink, at most kMaxDiagnosticLines of
  // them in a run.
  g_PendingLine += text;
  size_t end;
  while ((end = g_PendingLine.find('\n')) != std::string::npos) {
    const std::string line = g_PendingLine.substr(0, end);
    g_PendingLine.erase(0, end + 1);
    if (g_DiagnosticLines < kMaxDiagnosticLines) diagnostics::Debugger(line);
    if (++g_DiagnosticLines == kMaxDiagnosticLines) diagnostics::Debugger("*** Further entity reports are not shown");
  }
  if (g_PendingLine.size() > 4096) g_PendingLine.clear();
}
const std::vector<std::string>& DebugOutputLog() { return g_DebugLog; }
void ClearDebugOutputLog() { g_DebugLog.clear(); }

}  // namespace EntitiesEnv
