#include "game/screens/screens_env.h"

#include <cstdio>
#include <ctime>

#include <tinyxml.h>

#include "game/app/app_globals.h"
#include "game/app/hook_defaults.h"
#include "game/app/paths.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"
#include "platform/engine/xml_file.h"

namespace ScreensEnv {
namespace {
void Unconnected(const char* name) { HookDefaults::Called("ScreensEnv", name); }
bool g_FilesSet = false;
cFileInterface* g_Files = nullptr;
PathFn g_DataPath = nullptr;
XmlLoadFn g_XmlLoad = nullptr;
DateFn g_Date = nullptr;
LogFn g_Log = nullptr;
}  // namespace

void SetFileInterface(cFileInterface* files) {
  g_Files = files;
  g_FilesSet = true;
}
cFileInterface* FileInterface() {
  if (g_FilesSet) return g_Files;
  Unconnected("FileInterface");
  return g_App.m_pFileInterface;
}

void SetDataPathFn(PathFn fn) { g_DataPath = fn; }
std::string DataPath(const char* relative) {
  if (!relative) relative = "";
  if (g_DataPath) return g_DataPath(relative);
  Unconnected("DataPath");
  return ::DataPath(relative);
}

void SetXmlLoadFn(XmlLoadFn fn) { g_XmlLoad = fn; }
bool LoadXml(TiXmlDocument& doc, const char* name) {
  if (!name) return false;
  if (g_XmlLoad) return g_XmlLoad(doc, name);
  Unconnected("XmlLoad");
  return LoadXmlFile(doc, name);
}

void SetDateFn(DateFn fn) { g_Date = fn; }
std::string TodayText() {
  if (g_Date) return g_Date();
  Unconnected("Date");
  return LocalDateText();
}

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> names;
  if (!g_FilesSet) names.emplace_back("FileInterface");
  if (!g_DataPath) names.emplace_back("DataPath");
  if (!g_XmlLoad) names.emplace_back("XmlLoad");
  if (!g_Date) names.emplace_back("Date");
  if (!g_Log) names.emplace_back("Log");
  return names;
}

void EngineLog(const char* line) { Vision::Error.Log(line); }

void SetLogFn(LogFn fn) { g_Log = fn; }
void Log(const char* line) {
  if (!line) return;
  if (g_Log) return g_Log(line);
  Unconnected("Log");
  EngineLog(line);
}

void Reset() {
  g_FilesSet = false;
  g_Files = nullptr;
  g_DataPath = nullptr;
  g_XmlLoad = nullptr;
  g_Date = nullptr;
  g_Log = nullptr;
}

}  // namespace ScreensEnv
