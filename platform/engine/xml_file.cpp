#include "platform/engine/xml_file.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/xml_nesting.h"
#include "platform/engine/file_stream.h"

namespace {
std::string Reason(int error, const char* otherwise) { return error ? std::strerror(error) : otherwise; }

bool Load(TiXmlDocument& doc, const char* name, IVFileStreamManager* manager, TiXmlEncoding encoding,
          std::string& notRead) {
  notRead.clear();
  doc.Clear();
  doc.ClearError();
  doc.SetValue(name ? name : "");
  if (!manager) manager = VBase_GetFileStreamManager();
  errno = 0;
  IVFileInStream* in = name ? manager->Open(name) : nullptr;
  if (!in) {
    notRead = Reason(errno, "it cannot be opened");
    // The library's own wording for a file that cannot be opened.
    doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  if (in->GetSize() <= 0) {
    in->Close();
    return false;
  }
  // Zeroed past the end, as the parser may read a little beyond the text.
  std::vector<char> buffer;
  const whole_file::Result read = ReadWholeStream(*in, kMaxXmlFileBytes, buffer, 1 + xml_nesting::kParserPadding);
  in->Close();
  if (read.outcome == whole_file::Outcome::kTooLarge) {
    // Not read, which says nothing about its contents: a user's file of
    // that size stays as it is.
    notRead = read.Reason();
    doc.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // Less than the file held: a failed read (or a file cut while it was
  // read) says nothing about the contents, and is not taken for them.
  if (!read.Whole()) {
    notRead = read.outcome == whole_file::Outcome::kFailed ? Reason(read.error, "a read of it failed")
                                                           : "it ended before its size";
    doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  const size_t got = static_cast<size_t>(read.got);
  if (!xml_nesting::Within(std::string_view(buffer.data(), got))) {
    doc.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  doc.Parse(buffer.data(), nullptr, encoding);
  return !doc.Error();
}
}  // namespace

bool LoadXmlFile(TiXmlDocument& doc, const char* name, IVFileStreamManager* manager, TiXmlEncoding encoding) {
  std::string notRead;
  return Load(doc, name, manager, encoding, notRead);
}

bool LoadWholeXmlFile(TiXmlDocument& doc, const char* name, std::string& notRead, IVFileStreamManager* manager) {
  return Load(doc, name, manager, TIXML_DEFAULT_ENCODING, notRead);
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
