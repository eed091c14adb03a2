#include "game/entities/entities_env.h"

#include <sys/stat.h>

#include <string>

#include "game/app/hook_defaults.h"
#include "platform/win32/diagnostics.h"

namespace EntitiesEnv {
namespace {

// What the framework gets before start-up installs the running game's
// services: each call says once that it is not connected and answers what
// the framework can do alone.
class cUnconnected final : public Services {
 public:
  std::string InstallPath(const char* relative) override {
    Unconnected("InstallPath");
    return relative ? relative : "";
  }
  bool FileExists(const char* path) override {
    if (!path) return false;
    Unconnected("FileExists");
    return HostFileExists(path);
  }
  void TargetDestroyed(const char*) override { Unconnected("TargetDestroyed"); }
  int SubmissionIndex() override {
    Unconnected("SubmissionIndex");
    return 0;
  }
  VisEffect_cl* LightEffect(bool, bool) override {
    Unconnected("LightEffect");
    return nullptr;
  }
  cEntityScript* CreateScript(VisBaseEntity_cl*) override {
    Unconnected("ScriptFactory");
    return nullptr;
  }
  bool MarkerFree() override {
    Unconnected("MarkerFree");
    return false;
  }
  void ShowMarker(float, float, float, float) override { Unconnected("ShowMarker"); }
  cTileGridInterface* TileGrid() override {
    Unconnected("TileGrid");
    return nullptr;
  }

 private:
  static void Unconnected(const char* name) { HookDefaults::Called("EntitiesEnv", name); }
};

cUnconnected g_Unconnected;
Services* g_Services = &g_Unconnected;
std::vector<std::string> g_DebugLog;
std::string g_PendingLine;
int g_DiagnosticLines = 0;

}  // namespace

void Install(Services* services) { g_Services = services ? services : &g_Unconnected; }
Services& Get() { return *g_Services; }
bool Installed() { return g_Services != &g_Unconnected; }
void Reset() {
  Install(nullptr);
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
