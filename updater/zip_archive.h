#pragma once
// Reading zip archives (Zip64 included) through libzip, opened with its
// consistency checks: entries with Windows attributes and file times, lookup
// by name, extraction to an open file, to a file below a base folder or to
// memory, progress after every chunk with a way to stop, and a function
// interface over handles with numeric results and texts. An archive whose end
// record, central directory and entries disagree does not open.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

struct zip;
struct zip_file;

// Windows file attribute bits of an entry.
enum : uint32_t {
  kZipAttrReadOnly = 0x1,
  kZipAttrHidden = 0x2,
  kZipAttrSystem = 0x4,
  kZipAttrFolder = 0x10,
  kZipAttrArchive = 0x20,
};

// Times are FILETIME values: 100-nanosecond steps since 1601, UTC.
struct ZipEntry {
  int32_t index = 0;
  char name[260] = {};
  uint32_t attributes = 0;
  uint64_t access_time = 0;
  uint64_t creation_time = 0;
  uint64_t write_time = 0;
  uint32_t compressed_size = 0;
  uint32_t unpacked_size = 0;
  // Mode bits stored by a Unix host, as stored: permission, set-id and
  // sticky bits (0 for other hosts). The execute bits of a program are kept
  // through these; what a file may take of them is decided as it is
  // written (ZipSetFileAttributes).
  uint32_t unix_mode = 0;
};

// Where extraction reports its progress: the bytes of the current entry
// written so far, and a flag the receiver may set to stop the entry. Between
// chunks the extracting thread lets the window handle its waiting messages.
class ZipProgressWindow {
 public:
  virtual ~ZipProgressWindow() = default;
  virtual void OnUnzipProgress(uint32_t bytes, int32_t* cancel) = 0;
  virtual void PumpMessages() {}
};

// What an archive is opened from: an open file (read from its current
// position on, not closed here), a named file or a block of memory.
enum ZipOpenKind : int { kZipFromHandle = 1, kZipFromFile = 2, kZipFromMemory = 3 };
enum ZipExtractMode : int { kZipToHandle = 1, kZipToFile = 2, kZipToMemory = 3 };

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  uint32_t Open(const void* target, uint32_t size, int kind);
  uint32_t SetBaseFolder(const std::string& folder);
  uint32_t GetEntry(int32_t index, ZipEntry* entry);
  uint32_t FindEntry(const char* name, bool ignore_case, int32_t* index, ZipEntry* entry);
  uint32_t Extract(int32_t index, void* target, uint32_t length, int mode);
  uint32_t Close();

  void SetPassword(const char* password);
  const std::string& BaseFolder() const { return base_folder_; }
  int32_t EntryCount() const { return entry_count_; }
  // What libzip said of the last call that failed in it; empty when the
  // last call succeeded or failed before reaching it.
  const std::string& LibraryText() const { return library_text_; }
  // The name two entries give when that kept the archive from opening.
  const std::string& NameGivenTwice() const { return name_twice_; }

 private:
  uint32_t OpenFile(int32_t index, zip_file** file, uint64_t* declared);
  int64_t ReadOpen(zip_file* file, void* out, uint32_t size, uint64_t declared, uint64_t* read, uint32_t* result);
  uint32_t ExtractToStream(int32_t index, FILE* out, bool* stopped);
  void CloseOpenEntry();

  zip* zip_ = nullptr;
  zip_file* open_file_ = nullptr;  // the entry open for reading to memory
  int32_t open_entry_ = -1;
  uint64_t open_declared_ = 0, open_read_ = 0;  // its size, and the bytes read of it
  ZipEntry cached_{};
  int32_t cached_index_ = -1;
  bool has_password_ = false;
  std::string password_;
  std::string base_folder_;
  int32_t entry_count_ = 0;
  std::string library_text_;
  std::string name_twice_;
};

// True when name, a path inside an archive, stays below the folder it is
// unpacked into: not empty, relative (no leading separator, no drive
// letter) and without a ".." step.
bool ZipIsSafeEntryName(const std::string& name);
// Creates every folder of relative below base, the outermost first; existing
// ones are kept. false when one cannot be made.
bool ZipCreateFolders(const std::string& base, const std::string& relative);

// Gives a file unpacked from entry its permissions and the entry's times. A
// file that replaces another keeps that one's permissions (replaced, null
// for a new file) whatever the entry says; a new file takes the entry's
// permission bits, owner-readable, or 0644 (0444 when read-only) from an
// entry without them.
void ZipSetFileAttributes(const std::string& path, const ZipEntry& entry, const std::filesystem::perms* replaced);

// The function interface.
struct ZipHandle {
  int32_t kind = 1;  // 1: an archive for reading
  ZipArchive* archive = nullptr;
};

ZipHandle* ZipOpenFromHandle(FILE* handle, const char* password);
ZipHandle* ZipOpenFromFile(const char* name, const char* password);
ZipHandle* ZipOpenFromMemory(const void* block, uint32_t size, const char* password);
uint32_t ZipGetEntry(ZipHandle* handle, int32_t index, ZipEntry* entry);
uint32_t ZipFindEntry(ZipHandle* handle, const char* name, bool ignore_case, int32_t* index, ZipEntry* entry);
uint32_t ZipSetBaseFolder(ZipHandle* handle, const char* folder);
uint32_t ZipExtractEntry(ZipHandle* handle, int32_t index, void* target, uint32_t length, int mode);
uint32_t ZipExtractToHandle(ZipHandle* handle, int32_t index, FILE* file);
uint32_t ZipExtractToFile(ZipHandle* handle, int32_t index, const char* name);
uint32_t ZipExtractToMemory(ZipHandle* handle, int32_t index, void* buffer, uint32_t length);
uint32_t ZipClose(ZipHandle* handle);
bool ZipIsArchiveHandle(const ZipHandle* handle);
ZipProgressWindow* ZipSetProgressWindow(ZipProgressWindow* window);
// code 1 stands for the last result. Returns the text's length; with a
// buffer of length > 0 copies as much as fits, terminated.
int ZipResultText(uint32_t code, char* buffer, uint32_t length);
uint32_t ZipLastResult();
// What libzip said of the failure that gave the last result ("Zip archive
// inconsistent", "CRC error", ...); empty when it said nothing.
std::string ZipLastLibraryText();
// The name two entries gave when the last open failed for it; empty else.
std::string ZipLastNameGivenTwice();

// FILETIME from a signed Unix time.
uint64_t ZipFileTimeFromUnix(int64_t seconds);
