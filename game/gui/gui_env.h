#pragma once
// What the GUI toolkit takes from the application core and the engine: the
// installation folder, the file plug-in, texture-name resolution, screen
// masks, the application clock, the caret blink rate, the screen size and
// the XML load. Each is a replaceable hook so the toolkit runs on its own in
// tests; the application wires the real services at start-up.
#include <cstdint>
#include <string>
#include <vector>

class cFileInterface;
class TiXmlDocument;
class VisScreenMask_cl;

namespace GuiEnv {

using PathFn = std::string (*)(const char* relative);
using TimeFn = double (*)();
using SizeFn = int (*)();
using XmlLoadFn = bool (*)(TiXmlDocument& doc, const char* name);

// The installation-folder path of a relative name. Default: the name as is.
void SetInstallPathFn(PathFn fn);
std::string InstallPath(const char* relative);

// The file plug-in (font definitions and texture-name resolution go through
// it). Default: none, so fonts cannot load.
void SetFileInterface(cFileInterface* files);
cFileInterface* FileInterface();

// name + "." + the first of dds, tex, png, tga, jpg, jpeg, bmp that exists,
// else the name unchanged. Default: through FileInterface()->FileExists.
void SetResolveTextureFileFn(PathFn fn);
std::string ResolveTextureFile(const char* name);

// A new mask owned by the caller, or none when the texture cannot be loaded:
// alpha transparency at 1.0, no texel shift, no wrapping, no filtering, no
// depth write, at (0, 0); width and height both at least 1 also set the
// texture range (0, 0)-(w, h) and the target size.
VisScreenMask_cl* CreateScreenMask(const char* textureName, int width, int height);

// The application clock in seconds. Default: 0.
void SetTimeFn(TimeFn fn);
double AppTime();

// Caret blinks per second from the system blink time in milliseconds
// (1000 / ms). A blink time of 0 gives a rate of 0 (the caret stays hidden)
// instead of an infinite rate. Default: 530 ms.
void SetCaretBlinkTime(std::uint32_t milliseconds);
// The rate itself (a rate that is not a positive finite number counts as 0).
void SetCaretBlinkRate(float perSecond);
float CaretBlinkRate();

// The screen size of the video mode. Default: Vision::Video's.
void SetScreenSizeFns(SizeFn width, SizeFn height);
int ScreenWidth();
int ScreenHeight();

// Loads an XML document by name. Default: the engine's XML load through its
// file streams (screen files declare their single-byte encoding).
void SetXmlLoadFn(XmlLoadFn fn);
bool LoadXml(TiXmlDocument& doc, const char* name);
// Parses text with single-byte text passed through unchanged.
bool ParseXml(TiXmlDocument& doc, const char* text);

// A diagnostic line for things the toolkit drops silently.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The hooks start-up has not connected; each default says so once when
// called (game/app/hook_defaults.h) and then does as written above.
std::vector<std::string> UnconnectedHooks();

// Puts every hook back to its default.
void Reset();

}  // namespace GuiEnv
