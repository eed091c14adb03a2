#include "updater/zip_archive.h"

#include <unzip.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/path_text.h"
#include "platform/ui/host.h"

namespace {

constexpr uint32_t kChunk = 16384;
constexpr size_t kWriteBuffer = 262144;
constexpr size_t kMaxPath = 260;

std::atomic<ZipProgressWindow*> g_progress_window{nullptr};
std::atomic<uint32_t> g_last_result{0};

// minizip reads all its input through these.
voidpf ZCALLBACK SourceOpen(voidpf opaque, const char*, int) { return opaque; }
uLong ZCALLBACK SourceRead(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(ZipSourceRead(buf, 1, static_cast<uint32_t>(size), static_cast<ZipSource*>(stream)));
}
uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong) { return 0; }
long ZCALLBACK SourceTell(voidpf, voidpf stream) { return ZipSourceTell(static_cast<ZipSource*>(stream)); }
long ZCALLBACK SourceSeek(voidpf, voidpf stream, uLong offset, int origin) {
  return ZipSourceSeek(static_cast<ZipSource*>(stream), static_cast<int64_t>(offset), origin) == 0 ? 0 : -1;
}
int ZCALLBACK SourceClose(voidpf, voidpf stream) { return ZipSourceClose(static_cast<ZipSource*>(stream)); }
int ZCALLBACK SourceError(voidpf, voidpf stream) { return ZipSourceHasError(static_cast<ZipSource*>(stream)) ? 1 : 0; }

bool IsDosHost(uint32_t host) { return host == 0 || host == 7 || host == 11 || host == 14; }

uint64_t DosTimeToFileTime(uint32_t dos) {
  uint32_t date = dos >> 16, time = dos & 0xFFFF;
  std::tm tm{};
  tm.tm_year = static_cast<int>(1980 + ((date >> 9) & 0x7F)) - 1900;
  tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(2 * (time & 0x1F));
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);  // the stored time is local time
  if (t == static_cast<std::time_t>(-1)) return ZipFileTimeFromUnix(0);
  return ZipFileTimeFromUnix(static_cast<int64_t>(t));
}

// The extended timestamp ("UT") of a local extra field; each value is read
// only when the block holds it.
void ApplyExtendedTimes(const std::vector<uint8_t>& extra, ZipEntry* entry) {
  size_t pos = 0;
  while (extra.size() - pos >= 5) {
    uint32_t tag = byte_io::LoadU16(&extra[pos]);
    size_t size = byte_io::LoadU16(&extra[pos + 2]);
    size_t data = pos + 4;
    size_t end = std::min(data + size, extra.size());
    if (tag == 0x5455) {
      if (data >= end) return;
      uint8_t flags = extra[data];
      size_t p = data + 1;
      uint64_t* fields[3] = {&entry->write_time, &entry->access_time, &entry->creation_time};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (p + 4 > end) return;
        *fields[bit] = ZipFileTimeFromUnix(static_cast<int32_t>(byte_io::LoadU32(&extra[p])));
        p += 4;
      }
      return;
    }
    pos = data + size;
    if (pos > extra.size()) return;
  }
}

void SetTimes(const std::string& path, const ZipEntry& e) {
  auto split = [](uint64_t ft, int64_t* s, uint32_t* ns) {
    int64_t since1970 = static_cast<int64_t>(ft) - 116444736000000000LL;
    int64_t sec = since1970 / 10000000;
    int64_t rest = since1970 % 10000000;
    if (rest < 0) {
      rest += 10000000;
      --sec;
    }
    *s = sec;
    *ns = static_cast<uint32_t>(rest * 100);
  };
  int64_t as, ws;
  uint32_t ans, wns;
  split(e.access_time, &as, &ans);
  split(e.write_time, &ws, &wns);
  ui::host::SetFileTimes(path, as, ans, ws, wns);
}

// Permissions from the entry: a Unix host's own bits. An entry from a host
// without them keeps the mode of the file it replaces (an update packed on
// Windows must not take the execute bits from a program), write access taken
// away when the entry is read-only; a new file is readable by all and
// writable by its owner unless read-only.
void SetPermissions(const std::string& path, const ZipEntry& e, const std::filesystem::perms* replaced) {
  namespace fs = std::filesystem;
  constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::perms p;
  if (e.unix_mode & 0777) {
    p = static_cast<fs::perms>(e.unix_mode & 0777) | fs::perms::owner_read;
  } else if (replaced) {
    p = *replaced & fs::perms::mask;
    if (e.attributes & kZipAttrReadOnly) p &= ~kWrite;
  } else {
    p = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    if (!(e.attributes & kZipAttrReadOnly)) p |= fs::perms::owner_write;
  }
  std::error_code ec;
  fs::permissions(path, p, ec);
}

}  // namespace

void ZipSetFileAttributes(const std::string& path, const ZipEntry& entry, const std::filesystem::perms* replaced) {
  SetPermissions(path, entry, replaced);
  SetTimes(path, entry);
}

namespace {

uint32_t Store(uint32_t result) {
  g_last_result = result;
  return result;
}

}  // namespace

uint64_t ZipFileTimeFromUnix(int64_t seconds) {
  return static_cast<uint64_t>(seconds * 10000000LL + 116444736000000000LL);
}

bool ZipIsSafeEntryName(const std::string& raw) {
  std::string name = path_text::ToSlashes(raw);
  if (name.empty() || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string_view part(name.data() + start, end - start);
    if (part == "..") return false;
    if (part.find(':') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

bool ZipCreateFolders(const std::string& base, const std::string& relative) {
  std::string rel = path_text::ToSlashes(relative);
  std::string path = base;
  if (!path.empty() && path.back() != '/') path += '/';
  size_t start = 0;
  while (start < rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (end > start) {
      path.append(rel, start, end - start);
      std::error_code ec;
      if (!std::filesystem::is_directory(path, ec)) {
        if (!std::filesystem::create_directory(path, ec)) return false;
      }
      path += '/';
    }
    start = end + 1;
  }
  return true;
}

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::SetPassword(const char* password) {
  has_password_ = password != nullptr;
  password_ = password ? password : "";
}

uint32_t ZipArchive::Open(const void* target, uint32_t size, int kind) {
  if (unz_) return 0x1000000;
  std::error_code ec;
  base_folder_ = std::filesystem::current_path(ec).string();
  if (base_folder_.empty() || base_folder_.back() != '/') base_folder_ += '/';
  if (kind == kZipSourceHandle && target && std::ftell(static_cast<FILE*>(const_cast<void*>(target))) < 0)
    return 0x2000000;
  uint32_t result = 0;
  ZipSource* source = ZipSourceOpen(target, size, kind, &result);
  if (!source) return result;
  zlib_filefunc_def funcs{};
  funcs.zopen_file = SourceOpen;
  funcs.zread_file = SourceRead;
  funcs.zwrite_file = SourceWrite;
  funcs.ztell_file = SourceTell;
  funcs.zseek_file = SourceSeek;
  funcs.zclose_file = SourceClose;
  funcs.zerror_file = SourceError;
  funcs.opaque = source;
  // From here minizip owns the source and closes it, also when it fails.
  unz_ = unzOpen2("", &funcs);
  if (!unz_) return 0x200;
  unz_global_info info{};
  if (unzGetGlobalInfo(unz_, &info) != UNZ_OK || info.number_entry > 0x7FFFFFFF) {
    unzClose(unz_);
    unz_ = nullptr;
    return 0x200;
  }
  entry_count_ = static_cast<int32_t>(info.number_entry);
  current_ = entry_count_ > 0 ? 0 : -1;
  open_entry_ = -1;
  cached_index_ = -1;
  return 0;
}

uint32_t ZipArchive::SetBaseFolder(const std::string& folder) {
  base_folder_ = folder;
  if (base_folder_.empty() || (base_folder_.back() != '\\' && base_folder_.back() != '/')) base_folder_ += '/';
  base_folder_ = path_text::ToSlashes(base_folder_);
  return 0;
}

void ZipArchive::CloseOpenEntry() {
  if (open_entry_ != -1 && unz_) unzCloseCurrentFile(unz_);
  open_entry_ = -1;
}

bool ZipArchive::GoTo(int32_t index) {
  if (!unz_ || index < 0 || index >= entry_count_) return false;
  if (current_ < 0 || index < current_) {
    if (unzGoToFirstFile(unz_) != UNZ_OK) return false;
    current_ = 0;
  }
  while (current_ < index) {
    if (unzGoToNextFile(unz_) != UNZ_OK) {
      current_ = -1;
      return false;
    }
    ++current_;
  }
  return true;
}

uint32_t ZipArchive::GetEntry(int32_t index, ZipEntry* entry) {
  if (!unz_ || !entry || index < -1 || index >= entry_count_) return 0x10000;
  CloseOpenEntry();
  if (index == -1) {
    *entry = ZipEntry{};
    entry->index = entry_count_;
    return 0;
  }
  if (index == cached_index_) {
    *entry = cached_;
    return 0;
  }
  if (!GoTo(index)) return 0x700;
  unz_file_info info{};
  char name[kMaxPath] = {};
  if (unzGetCurrentFileInfo(unz_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return 0x700;
  name[kMaxPath - 1] = '\0';

  // The local extra field holds the extended times in full.
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(unz_, &method, &level, 1) != UNZ_OK) return 0x700;
  std::vector<uint8_t> extra;
  int extra_size = unzGetLocalExtrafield(unz_, nullptr, 0);
  if (extra_size < 0) {
    unzCloseCurrentFile(unz_);
    return 0x800;
  }
  extra.resize(static_cast<size_t>(extra_size));
  if (extra_size > 0 && unzGetLocalExtrafield(unz_, extra.data(), static_cast<unsigned>(extra_size)) != extra_size) {
    unzCloseCurrentFile(unz_);
    return 0x800;
  }
  unzCloseCurrentFile(unz_);

  ZipEntry e{};
  e.index = index;
  std::memcpy(e.name, name, sizeof e.name);
  uint32_t a = static_cast<uint32_t>(info.external_fa);
  uint32_t host = static_cast<uint32_t>(info.version >> 8) & 0xFF;
  if (IsDosHost(host)) {
    e.attributes = a & (kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrFolder | kZipAttrArchive);
  } else {
    e.attributes = kZipAttrArchive;
    if (a & (1u << 30)) e.attributes |= kZipAttrFolder;
    if (!(a & (1u << 23))) e.attributes |= kZipAttrReadOnly;
    e.unix_mode = (a >> 16) & 0777;
  }
  e.compressed_size = static_cast<uint32_t>(info.compressed_size);
  e.unpacked_size = static_cast<uint32_t>(info.uncompressed_size);
  e.write_time = e.access_time = e.creation_time = DosTimeToFileTime(static_cast<uint32_t>(info.dosDate));
  ApplyExtendedTimes(extra, &e);
  cached_ = e;
  cached_index_ = index;
  *entry = e;
  return 0;
}

uint32_t ZipArchive::FindEntry(const char* name, bool ignore_case, int32_t* index, ZipEntry* entry) {
  if (!unz_ || !name) return 0x10000;
  int32_t found = -1;
  for (int32_t i = 0; i < entry_count_ && found < 0; ++i) {
    CloseOpenEntry();
    if (!GoTo(i)) break;
    char n[kMaxPath] = {};
    unz_file_info info{};
    if (unzGetCurrentFileInfo(unz_, &info, n, sizeof n, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    n[kMaxPath - 1] = '\0';
    if (unzStringFileNameCompare(n, name, ignore_case ? 2 : 1) == 0) found = i;
  }
  if (found < 0) {
    if (index) *index = -1;
    if (entry) {
      *entry = ZipEntry{};
      entry->index = -1;
    }
    return 0x500;
  }
  CloseOpenEntry();
  if (index) *index = found;
  if (entry) return GetEntry(found, entry);
  return 0;
}

uint32_t ZipArchive::ExtractToStream(FILE* out, bool* stopped_out) {
  const char* pw = has_password_ ? password_.c_str() : nullptr;
  if (unzOpenCurrentFilePassword(unz_, pw) != UNZ_OK) return 0x700;
  std::vector<uint8_t> buf(kChunk);
  uint32_t result = 0, done = 0;
  bool stopped = false, complete = false;
  for (;;) {
    int n = unzReadCurrentFile(unz_, buf.data(), kChunk);
    if (n == -106) {
      result = 0x1000;
      break;
    }
    if (n < 0) {
      result = 0x5000000;
      break;
    }
    if (n == 0) {
      complete = true;
      break;
    }
    if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      result = 0x400;
      break;
    }
    if (ZipProgressWindow* w = g_progress_window.load()) {
      done += static_cast<uint32_t>(n);
      int32_t cancel = 0;
      w->OnUnzipProgress(done, &cancel);
      if (cancel) {
        stopped = true;
        break;
      }
      w->PumpMessages();
    }
  }
  // A damaged entry shows itself only at the end, by its checksum.
  int close = unzCloseCurrentFile(unz_);
  if (complete && result == 0 && close == UNZ_CRCERROR) result = 0x5000000;
  if (std::fflush(out) != 0 && result == 0 && !stopped) result = 0x400;
  *stopped_out = stopped;
  return stopped ? 0 : result;
}

uint32_t ZipArchive::Extract(int32_t index, void* target, uint32_t length, int mode) {
  if (!unz_ || index < 0 || index >= entry_count_) return 0x10000;
  if (mode == kZipToMemory) {
    if (!target) return 0x10000;
    if (index != open_entry_) {
      CloseOpenEntry();
      if (!GoTo(index)) return 0x700;
      const char* pw = has_password_ ? password_.c_str() : nullptr;
      if (unzOpenCurrentFilePassword(unz_, pw) != UNZ_OK) return 0x700;
      open_entry_ = index;
    }
    int n = unzReadCurrentFile(unz_, target, length);
    if (n > 0) return 0x600;
    unzCloseCurrentFile(unz_);
    open_entry_ = -1;
    if (n == 0) return 0;
    return n == -106 ? 0x1000 : 0x5000000;
  }
  if (mode != kZipToHandle && mode != kZipToFile) return 0x10000;
  CloseOpenEntry();
  ZipEntry e;
  if (uint32_t r = GetEntry(index, &e)) return r;
  if (!GoTo(index)) return 0x700;

  if (e.attributes & kZipAttrFolder) {
    if (mode == kZipToFile) {
      if (!ZipIsSafeEntryName(e.name)) return 0x200;
      if (!ZipCreateFolders(base_folder_, e.name)) return 0x200;
    }
    return 0;
  }

  if (mode == kZipToHandle) {
    if (!target) return 0x10000;
    bool stopped = false;
    return ExtractToStream(static_cast<FILE*>(target), &stopped);
  }

  // A file below the base folder: nothing is written outside it.
  if (!target) return 0x10000;
  std::string name = path_text::ToSlashes(static_cast<const char*>(target));
  if (!ZipIsSafeEntryName(name)) return 0x200;
  std::string path = base_folder_ + name;
  if (path.size() >= kMaxPath) return 0x200;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos && !ZipCreateFolders(base_folder_, name.substr(0, slash))) return 0x200;
  std::error_code ec;
  // A link left where the file goes would send the bytes elsewhere.
  if (std::filesystem::is_symlink(path, ec)) std::filesystem::remove(path, ec);
  // A read-only file of an earlier version is replaced like any other.
  std::filesystem::file_status old = std::filesystem::status(path, ec);
  bool replaces = !ec && std::filesystem::is_regular_file(old);
  if (replaces) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0x200;
  // Whole blocks reach the disk, not one write per chunk.
  std::vector<char> buffer(kWriteBuffer);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  bool stopped = false;
  uint32_t result = ExtractToStream(out, &stopped);
  if (std::fclose(out) != 0 && result == 0 && !stopped) result = 0x400;
  const std::filesystem::perms old_perms = old.permissions();
  SetPermissions(path, e, replaces ? &old_perms : nullptr);
  if (!stopped && result == 0) SetTimes(path, e);
  return result;
}

uint32_t ZipArchive::Close() {
  CloseOpenEntry();
  if (unz_) unzClose(unz_);
  unz_ = nullptr;
  cached_index_ = -1;
  entry_count_ = 0;
  current_ = -1;
  return 0;
}

// ---- function interface ----

namespace {

ZipHandle* OpenHandle(const void* target, uint32_t size, int kind, const char* password) {
  auto archive = std::make_unique<ZipArchive>();
  archive->SetPassword(password);
  uint32_t r = archive->Open(target, size, kind);
  Store(r);
  if (r != 0) return nullptr;
  auto* h = new ZipHandle;
  h->archive = archive.release();
  return h;
}

uint32_t Check(const ZipHandle* h) {
  if (!h || !h->archive) return 0x10000;
  if (h->kind != 1) return 0x80000;
  return 0;
}

}  // namespace

ZipHandle* ZipOpenFromHandle(FILE* handle, const char* password) {
  return OpenHandle(handle, 0, kZipSourceHandle, password);
}
ZipHandle* ZipOpenFromFile(const char* name, const char* password) {
  return OpenHandle(name, 0, kZipSourceFile, password);
}
ZipHandle* ZipOpenFromMemory(const void* block, uint32_t size, const char* password) {
  return OpenHandle(block, size, kZipSourceMemory, password);
}

uint32_t ZipGetEntry(ZipHandle* handle, int32_t index, ZipEntry* entry) {
  if (uint32_t r = Check(handle)) return Store(r);
  return Store(handle->archive->GetEntry(index, entry));
}

uint32_t ZipFindEntry(ZipHandle* handle, const char* name, bool ignore_case, int32_t* index, ZipEntry* entry) {
  if (uint32_t r = Check(handle)) return Store(r);
  return Store(handle->archive->FindEntry(name, ignore_case, index, entry));
}

uint32_t ZipSetBaseFolder(ZipHandle* handle, const char* folder) {
  if (uint32_t r = Check(handle)) return Store(r);
  if (!folder) return Store(0x10000);
  return Store(handle->archive->SetBaseFolder(folder));
}

uint32_t ZipExtractEntry(ZipHandle* handle, int32_t index, void* target, uint32_t length, int mode) {
  if (uint32_t r = Check(handle)) return Store(r);
  return Store(handle->archive->Extract(index, target, length, mode));
}

uint32_t ZipExtractToHandle(ZipHandle* handle, int32_t index, FILE* file) {
  return ZipExtractEntry(handle, index, file, 0, kZipToHandle);
}
uint32_t ZipExtractToFile(ZipHandle* handle, int32_t index, const char* name) {
  return ZipExtractEntry(handle, index, const_cast<char*>(name), 0, kZipToFile);
}
uint32_t ZipExtractToMemory(ZipHandle* handle, int32_t index, void* buffer, uint32_t length) {
  return ZipExtractEntry(handle, index, buffer, length, kZipToMemory);
}

uint32_t ZipClose(ZipHandle* handle) {
  if (uint32_t r = Check(handle)) return Store(r);
  uint32_t r = handle->archive->Close();
  delete handle->archive;
  delete handle;
  return Store(r);
}

bool ZipIsArchiveHandle(const ZipHandle* handle) { return !handle || handle->kind == 1; }

ZipProgressWindow* ZipSetProgressWindow(ZipProgressWindow* window) { return g_progress_window.exchange(window); }

uint32_t ZipLastResult() { return g_last_result; }

int ZipResultText(uint32_t code, char* buffer, uint32_t length) {
  if (code == 1) code = g_last_result;
  const char* text;
  switch (code) {
    case 0: text = "Success"; break;
    case 0x100: text = "Culdn't duplicate handle"; break;
    case 0x200: text = "Couldn't create/open file"; break;
    case 0x300: text = "Failed to allocate memory"; break;
    case 0x400: text = "Error writing to file"; break;
    case 0x500: text = "File not found in the zipfile"; break;
    case 0x600: text = "Still more data to unzip"; break;
    case 0x700: text = "Zipfile is corrupt or not a zipfile"; break;
    case 0x800: text = "Error reading file"; break;
    case 0x1000: text = "Correct password required"; break;
    case 0x10000: text = "Caller: faulty arguments"; break;
    case 0x20000: text = "Caller: can only get memory of a memory zipfile"; break;
    case 0x30000: text = "Caller: not enough space allocated for memory zipfile"; break;
    case 0x40000: text = "Caller: there was a previous error"; break;
    case 0x50000: text = "Caller: additions to the zip have already been ended"; break;
    case 0x60000: text = "Zip-bug: the anticipated size turned out wrong"; break;
    case 0x70000: text = "Caller: the file had already been partially unzipped"; break;
    case 0x80000: text = "Caller: mixing creation and opening of zip"; break;
    case 0x1000000: text = "Zip-bug: internal initialisation not completed"; break;
    case 0x2000000: text = "Zip-bug: trying to seek the unseekable"; break;
    case 0x4000000: text = "Zip-bug: tried to change mind, but not allowed"; break;
    case 0x5000000: text = "Zip-bug: an internal error during flation"; break;
    default: text = "unknown zip result code"; break;
  }
  size_t len = std::strlen(text);
  if (buffer && length > 0) {
    size_t n = len < length - 1 ? len : length - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
  }
  return static_cast<int>(len);
}
