#pragma once
// XML documents are read and written through the engine's file streams, not
// the C library, so they follow the engine's data folders.
class TiXmlDocument;
class IVFileStreamManager;

// Clears the document and stores the name as its value, then reads the whole
// file and parses it. False when the file cannot be opened (the document
// records "Failed to open file"), is empty, or does not parse.
bool LoadXmlFile(TiXmlDocument& doc, const char* name, IVFileStreamManager* manager = nullptr);
// Prints the document into a new stream; false when it cannot be created or
// written.
bool SaveXmlFile(const TiXmlDocument& doc, const char* name, IVFileStreamManager* manager = nullptr);
// The forms without a name use the document's value.
bool LoadXmlFile(TiXmlDocument& doc);
bool SaveXmlFile(const TiXmlDocument& doc);
