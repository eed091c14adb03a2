#pragma once
// What the campaign data takes from the application core: the file plug-in,
// the data folder, the XML load, today's date and the log. Each is a replaceable hook
// so the screens' data runs on its own in tests; the defaults reach the
// application's own services.
#include <string>
#include <vector>

class cFileInterface;
class TiXmlDocument;

namespace ScreensEnv {

using PathFn = std::string (*)(const char* relative);
using XmlLoadFn = bool (*)(TiXmlDocument& doc, const char* name);
using DateFn = std::string (*)();
using LogFn = void (*)(const char* line);

// The file plug-in. Default: the application's (g_App.m_pFileInterface).
void SetFileInterface(cFileInterface* files);
cFileInterface* FileInterface();

// The data-folder path of a relative name. Default: DataPath.
void SetDataPathFn(PathFn fn);
std::string DataPath(const char* relative);

// Loads an XML document by name. Default: the engine's XML load through its
// file streams.
void SetXmlLoadFn(XmlLoadFn fn);
bool LoadXml(TiXmlDocument& doc, const char* name);

// Today's local date as the short date text of the highscore table.
// Default: "dd.mm.yyyy" from the local clock.
void SetDateFn(DateFn fn);
std::string TodayText();
// The local clock's date in that form.
std::string LocalDateText();

// The hooks start-up has not connected; each default says so once when
// called (game/app/hook_defaults.h) and then does as written above.
std::vector<std::string> UnconnectedHooks();

// One line for the engine log (vision.log). Default: the engine's log.
void SetLogFn(LogFn fn);
// The engine's log ("vision.log"), where start-up points the hook.
void EngineLog(const char* line);
void Log(const char* line);

// Puts every hook back to its default.
void Reset();

}  // namespace ScreensEnv
