#pragma once
// The string table the menus, the in-game pages and the result screen take
// their texts from, by numeric id.
//
// cLanguageData is a set of string resources: the program's own German texts
// (compiled in), or a language library loaded from disk. cLanguageTable keeps
// looked-up texts in a ring of fixed buffers, so callers get a pointer without
// owning anything; a pointer stays valid until its slot is refilled, that is
// through at most slot count - 1 further misses. Callers that keep a text copy
// it.
//
// The language library ("language.dll" in the install folder) is a text file
// of ours, in Windows-1252 like every text of the game:
//   - one text per line: the id in decimal (0 to 65535), one TAB, the text
//     up to the end of the line;
//   - lines end with LF; a CR right before the LF is dropped; the last line
//     may go without LF;
//   - empty lines and lines whose first byte is '#' are skipped;
//   - in a text, '\' starts an escape: "\n" line break, "\t" TAB, "\\" one
//     backslash; any other escape is an error;
//   - every id appears once; NUL bytes are errors; the file holds at most
//     16 MiB.
// A file with any error is refused as a whole (the message names the file and
// the line, goes to the debug output and is kept for the engine's log, see
// cLanguageTable::GetRefusal) and the program's own texts are used instead.
// Example line: "1107<TAB>Loading [%03i%%]".
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class cLanguageData {
 public:
  // The program's own texts.
  static const cLanguageData& BuiltIn();

  // Reads language data; on bad input false with a message naming the line,
  // and the data stays as it was.
  bool Parse(std::string_view bytes, std::string* error);
  bool LoadFile(const char* path, std::string* error);

  // The string-resource load: copies the text of id into buffer, cut to
  // bufferSize - 1 bytes and terminated, and returns the bytes copied. An id
  // without a text gives an empty text and 0.
  int LoadString(int id, char* buffer, int bufferSize) const;

  // The text of id; none when there is none.
  const std::string* Find(int id) const;
  std::size_t Count() const { return m_Texts.size(); }

  static constexpr std::size_t kMaxFileBytes = 16u << 20;

 private:
  std::vector<std::pair<int, std::string>> m_Texts;  // sorted by id
};

class cLanguageTable {
 public:
  // libraryPath: a language library to use, or none for the program's own
  // texts. Counts below 1 become 1. A library that cannot be read leaves the
  // program's own texts in use.
  cLanguageTable(const char* libraryPath, int slotCount, int bufferSize);
  ~cLanguageTable();
  cLanguageTable(const cLanguageTable&) = delete;
  cLanguageTable& operator=(const cLanguageTable&) = delete;

  // The text of id in a slot buffer; none only when the buffers could not be
  // allocated. An id without a text gives an empty text.
  const char* GetString(int id);

  // True when the texts come from a language library.
  bool UsesLibrary() const { return m_pLibrary != nullptr; }
  // Why the language library given was refused, as one line for vision.log
  // (the table is made before anyone can log it); empty when there was none
  // to refuse.
  const std::string& GetRefusal() const { return m_Refusal; }

 private:
  const cLanguageData* m_pModule;            // where texts are loaded from
  std::unique_ptr<cLanguageData> m_pLibrary; // the loaded library, when there is one
  int m_iLastSlot = 0;
  int m_iSlotCount;
  int m_iBufferSize;
  std::unique_ptr<int[]> m_pSlotIds;
  std::unique_ptr<std::unique_ptr<char[]>[]> m_pSlotBuffers;
  std::string m_Refusal;
};
