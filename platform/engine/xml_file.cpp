#include "platform/engine/xml_file.h"

#include <tinyxml.h>

#include <string>
#include <vector>

#include "platform/base/xml_nesting.h"
#include "platform/engine/file_stream.h"

bool LoadXmlFile(TiXmlDocument& doc, const char* name, IVFileStreamManager* manager, TiXmlEncoding encoding) {
  doc.Clear();
  doc.ClearError();
  doc.SetValue(name ? name : "");
  if (!manager) manager = VBase_GetFileStreamManager();
  IVFileInStream* in = name ? manager->Open(name) : nullptr;
  if (!in) {
    // The library's own wording for a file that cannot be opened.
    doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  int64_t size = in->GetSize();
  if (size <= 0) {
    in->Close();
    return false;
  }
  if (size > static_cast<int64_t>(kMaxXmlFileBytes)) {
    in->Close();
    doc.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // Zeroed past the end, as the parser may read a little beyond the text.
  std::vector<char> buffer(static_cast<size_t>(size) + 1 + xml_nesting::kParserPadding);
  size_t got = in->Read(buffer.data(), static_cast<size_t>(size));
  in->Close();
  buffer[got] = '\0';
  if (!xml_nesting::Within(std::string_view(buffer.data(), got))) {
    doc.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  doc.Parse(buffer.data(), nullptr, encoding);
  return !doc.Error();
}

bool SaveXmlFile(const TiXmlDocument& doc, const char* name, IVFileStreamManager* manager) {
  if (!manager) manager = VBase_GetFileStreamManager();
  IVFileOutStream* out = name ? manager->Create(name) : nullptr;
  if (!out) return false;
  TiXmlPrinter printer;
  doc.Accept(&printer);
  const std::string text = printer.Str();
  size_t written = out->Write(text.data(), text.size());
  bool closed = out->Close();
  return closed && written == text.size();
}

bool LoadXmlFile(TiXmlDocument& doc) {
  std::string name = doc.Value();
  return LoadXmlFile(doc, name.c_str());
}

bool SaveXmlFile(const TiXmlDocument& doc) { return SaveXmlFile(doc, doc.Value()); }
