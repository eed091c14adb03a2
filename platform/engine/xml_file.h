#pragma once
// XML documents are read and written through the engine's file streams, not
// the C library, so they follow the engine's data folders.
#include <tinyxml.h>

#include <cstddef>
#include <string>

class IVFileStreamManager;

// No settings, screen or mission file comes near this; a larger one is
// refused before any memory is asked for it.
constexpr size_t kMaxXmlFileBytes = 16u << 20;

// Clears the document and stores the name as its value, then reads the whole
// file and parses it. False when the file cannot be opened (the document
// records "Failed to open file"), is empty, is larger than kMaxXmlFileBytes,
// nests elements deeper than the parser can safely follow, or does not
// parse. Without a
// declared encoding the text is taken byte for byte, as the game's
// single-byte files need.
bool LoadXmlFile(TiXmlDocument& doc, const char* name, IVFileStreamManager* manager = nullptr,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// As LoadXmlFile, and tells a file that could not be read whole from one
// whose contents do not load: notRead is set to why it could not be opened
// or read to its end (the system's reason), or why it was not read at all
// (larger than kMaxXmlFileBytes), and emptied when the whole file was
// read. A false return with notRead empty means contents that do not load.
bool LoadWholeXmlFile(TiXmlDocument& doc, const char* name, std::string& notRead,
                      IVFileStreamManager* manager = nullptr);
// Prints the document into a new stream; false when it cannot be created or
// written.
bool SaveXmlFile(const TiXmlDocument& doc, const char* name, IVFileStreamManager* manager = nullptr);
// The forms without a name use the document's value.
bool LoadXmlFile(TiXmlDocument& doc);
bool SaveXmlFile(const TiXmlDocument& doc);
