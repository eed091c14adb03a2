#pragma once
// What the GUI toolkit keeps for itself across its classes: the caret's
// blink rate, the XML load of screen files and the once-only log of what it
// refused. (Paths, the file plug-in, texture names, the clock and the
// screen size it takes from the application core and the engine, which it
// links.)
#include <cstdint>
#include <string>

class TiXmlDocument;

namespace GuiToolkit {

// The caret rate back to its default and no line logged yet (tests' reset
// table).
void Reset();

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

}  // namespace GuiToolkit
