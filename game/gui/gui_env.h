#pragma once
// What the GUI toolkit takes from the application above it: the
// installation folder, the file plug-in, texture-name resolution, the
// application clock and the screen size of the video mode. One services
// object answers them; start-up installs the application's
// (game/main/gui_wiring.cpp), tests install the double of
// gui_env_testing.h, so the toolkit runs on its own.
#include <cstdint>
#include <string>

class cFileInterface;
class TiXmlDocument;
class VisScreenMask_cl;

namespace GuiEnv {

class Services {
 public:
  virtual ~Services() = default;
  // The installation-folder path of a relative name (none counts as "").
  virtual std::string InstallPath(const char* relative) = 0;
  // The file plug-in (font definitions and texture-name resolution go
  // through it); none means fonts cannot load.
  virtual cFileInterface* FileInterface() = 0;
  // name + "." + the first of dds, tex, png, tga, jpg, jpeg, bmp that
  // exists, else the name unchanged; none gives "".
  virtual std::string ResolveTextureFile(const char* name) = 0;
  // The application clock in seconds.
  virtual double AppTime() = 0;
  // The screen size of the video mode.
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, which says once per call name that it is not
// connected (game/app/hook_defaults.h) and answers the name as given, no
// file plug-in, the extensions tried through no plug-in, time 0 and the
// engine's screen size.
void Install(Services* services);
Services& Get();
bool Installed();
// Back to the unconnected default, the default caret rate and no line
// logged yet (tests' reset table).
void Reset();

// name + "." + the first of the texture extensions that files has, else the
// name unchanged: what every texture-name resolution does over a plug-in.
std::string ResolveTextureFileIn(cFileInterface* files, const char* name);

// A new mask owned by the caller, or none when the texture cannot be loaded:
// alpha transparency at 1.0, no texel shift, no wrapping, no filtering, no
// depth write, at (0, 0); width and height both at least 1 also set the
// texture range (0, 0)-(w, h) and the target size.
VisScreenMask_cl* CreateScreenMask(const char* textureName, int width, int height);

// Caret blinks per second from the system blink time in milliseconds
// (1000 / ms). A blink time of 0 gives a rate of 0 (the caret stays hidden)
// instead of an infinite rate. Default: 530 ms.
void SetCaretBlinkTime(std::uint32_t milliseconds);
// The rate itself (a rate that is not a positive finite number counts as 0).
void SetCaretBlinkRate(float perSecond);
float CaretBlinkRate();

// Loads an XML document by name through the engine's file streams (screen
// files declare their single-byte encoding).
bool LoadXml(TiXmlDocument& doc, const char* name);
// Parses text with single-byte text passed through unchanged.
bool ParseXml(TiXmlDocument& doc, const char* text);
// What was wrong with a document LoadXml refused: "it cannot be opened",
// "it is empty" or "it is not well-formed XML (what, line n)".
std::string XmlLoadError(const TiXmlDocument& doc);

// One line for the engine's log (vision.log) about a file or element the
// toolkit refused; a line already logged is not repeated.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace GuiEnv
