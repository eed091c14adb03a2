#include "updater/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"
#include "platform/ui/host.h"

namespace {

constexpr uint32_t kChunk = 16384;
constexpr size_t kWriteBuffer = 262144;
constexpr size_t kMaxPath = 260;

std::atomic<ZipProgressWindow*> g_progress_window{nullptr};
std::atomic<uint32_t> g_last_result{0};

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

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kEndSignature = 0x06054b50,
                   kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50;
constexpr size_t kEndSize = 22, kZip64EndSize = 56, kLocatorSize = 20, kCentralSize = 46, kLocalSize = 30;
constexpr uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr uint32_t kSaturated16 = 0xFFFF;

uint64_t LoadU64(const uint8_t* p) { return byte_io::LoadU32(p) | (uint64_t{byte_io::LoadU32(p + 4)} << 32); }

// Reads size bytes at the source position at. false when they are not all there.
bool ReadAt(ZipSource* source, uint64_t at, void* buffer, size_t size) {
  if (at > static_cast<uint64_t>(INT64_MAX)) return false;
  if (ZipSourceSeek(source, static_cast<int64_t>(at), 0) != 0) return false;
  return size == 0 || ZipSourceRead(buffer, 1, static_cast<uint32_t>(size), source) == static_cast<int>(size);
}

}  // namespace

// The bytes of one entry, inflated (or copied when stored) and checked
// against the size and checksum the directory gives: more bytes than
// declared, fewer, or other ones are a damaged entry.
class ZipArchive::EntryReader {
 public:
  ~EntryReader() {
    if (inflating_) inflateEnd(&z_);
  }

  uint32_t Open(ZipSource* source, uint64_t data_at, const Record& r) {
    source_ = source;
    at_ = data_at;
    left_in_ = r.compressed;
    expected_out_ = r.unpacked;
    expected_crc_ = r.crc;
    stored_ = r.method == 0;
    if (stored_ && r.compressed != r.unpacked) return 0x700;
    if (!stored_) {
      z_ = z_stream{};
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return 0x300;
      inflating_ = true;
      in_.resize(kChunk);
    }
    return 0;
  }

  // Bytes written to out (> 0), 0 at the end of a sound entry, -1 when the
  // entry is damaged.
  int Read(uint8_t* out, uint32_t size) {
    if (ended_) return 0;
    if (size == 0) return -1;
    // One byte past what is declared is enough to tell a stream that runs on.
    const uint64_t room = expected_out_ - std::min(produced_, expected_out_) + 1;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>({size, room, INT32_MAX}));
    uint32_t got = 0;
    if (stored_) {
      got = static_cast<uint32_t>(std::min<uint64_t>(want, left_in_));
      if (got && !ReadAt(source_, at_, out, got)) return Fail();
      at_ += got;
      left_in_ -= got;
      if (got == 0) stream_end_ = true;
    } else {
      z_.next_out = out;
      z_.avail_out = want;
      while (z_.avail_out > 0 && !stream_end_) {
        if (z_.avail_in == 0 && left_in_ > 0) {
          const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(in_.size(), left_in_));
          if (!ReadAt(source_, at_, in_.data(), n)) return Fail();
          at_ += n;
          left_in_ -= n;
          z_.next_in = in_.data();
          z_.avail_in = n;
        }
        const int rc = inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
          stream_end_ = true;
        } else if (rc != Z_OK) {
          return Fail();  // bad data, or the packed bytes ended before the stream
        }
      }
      got = want - z_.avail_out;
    }
    produced_ += got;
    crc_ = static_cast<uint32_t>(crc32(crc_, out, got));
    if (produced_ > expected_out_) return Fail();
    if (got > 0) return static_cast<int>(got);
    ended_ = true;
    return produced_ == expected_out_ && crc_ == expected_crc_ ? 0 : -1;
  }

 private:
  int Fail() {
    ended_ = true;
    return -1;
  }

  ZipSource* source_ = nullptr;
  uint64_t at_ = 0, left_in_ = 0, produced_ = 0, expected_out_ = 0;
  uint32_t crc_ = 0, expected_crc_ = 0;
  bool stored_ = false, inflating_ = false, stream_end_ = false, ended_ = false;
  z_stream z_{};
  std::vector<uint8_t> in_;
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::SetPassword(const char* password) {
  has_password_ = password != nullptr;
  password_ = password ? password : "";
}

// Finds the end of the central directory: the classic record at the end of
// the archive (after a comment of up to 64 KiB) and, when a Zip64 locator
// stands before it, the Zip64 record whose counts and offsets then hold.
uint32_t ZipArchive::ReadDirectoryEnd(uint64_t* count) {
  const uint64_t tail_size = std::min<uint64_t>(size_, kEndSize + 0xFFFF + kLocatorSize);
  std::vector<uint8_t> tail(tail_size);
  const uint64_t tail_at = size_ - tail_size;
  if (!ReadAt(source_, tail_at, tail.data(), tail.size())) return 0x200;
  size_t end = tail.size();
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (byte_io::LoadU32(&tail[i]) == kEndSignature) {
      end = i;
      break;
    }
  }
  if (end == tail.size()) return 0x200;
  const uint8_t* e = &tail[end];
  uint64_t entries = byte_io::LoadU16(e + 10);
  uint64_t directory_size = byte_io::LoadU32(e + 12);
  uint64_t directory_offset = byte_io::LoadU32(e + 16);
  uint64_t directory_end = tail_at + end;
  if (end >= kLocatorSize && byte_io::LoadU32(&tail[end - kLocatorSize]) == kZip64LocatorSignature) {
    const uint64_t locator_at = tail_at + end - kLocatorSize;
    const uint64_t claimed = LoadU64(&tail[end - kLocatorSize + 8]);
    uint8_t z[kZip64EndSize];
    // The record lies where the locator says, or (with a stub in front of
    // the archive) right before the locator.
    uint64_t at = claimed;
    bool found = claimed < locator_at && ReadAt(source_, at, z, sizeof z) && byte_io::LoadU32(z) == kZip64EndSignature;
    if (!found && locator_at >= kZip64EndSize) {
      at = locator_at - kZip64EndSize;
      found = ReadAt(source_, at, z, sizeof z) && byte_io::LoadU32(z) == kZip64EndSignature;
    }
    if (!found) return 0x200;
    entries = LoadU64(z + 32);
    directory_size = LoadU64(z + 40);
    directory_offset = LoadU64(z + 48);
    directory_end = at;
  }
  if (entries > 0x7FFFFFFF || directory_size > directory_end || directory_offset > directory_end - directory_size)
    return 0x200;
  bias_ = directory_end - directory_size - directory_offset;
  directory_ = bias_ + directory_offset;
  *count = entries;
  return 0;
}

uint32_t ZipArchive::Open(const void* target, uint32_t size, int kind) {
  if (source_) return 0x1000000;
  std::error_code ec;
  base_folder_ = std::filesystem::current_path(ec).string();
  if (base_folder_.empty() || base_folder_.back() != '/') base_folder_ += '/';
  if (kind == kZipSourceHandle && target && std::ftell(static_cast<FILE*>(const_cast<void*>(target))) < 0)
    return 0x2000000;
  uint32_t result = 0;
  source_ = ZipSourceOpen(target, size, kind, &result);
  if (!source_) return result;
  const int64_t bytes = ZipSourceSize(source_);
  uint64_t count = 0;
  result = bytes < static_cast<int64_t>(kEndSize) ? 0x200 : 0;
  if (result == 0) {
    size_ = static_cast<uint64_t>(bytes);
    result = ReadDirectoryEnd(&count);
  }
  if (result != 0) {
    ZipSourceClose(source_);
    source_ = nullptr;
    return result;
  }
  entry_count_ = static_cast<int32_t>(count);
  current_ = -1;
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
  reader_.reset();
  open_entry_ = -1;
}

// One central record at the position at; next receives where the one after
// it starts. A Zip64 entry's sizes and offset come from its extra field,
// each there only when the record's own field is saturated.
bool ZipArchive::ReadRecord(uint64_t at, Record* r, uint64_t* next) {
  uint8_t h[kCentralSize];
  if (!ReadAt(source_, at, h, sizeof h) || byte_io::LoadU32(h) != kCentralSignature) return false;
  const size_t name_size = byte_io::LoadU16(h + 28), extra_size = byte_io::LoadU16(h + 30),
               comment_size = byte_io::LoadU16(h + 32);
  std::string name(name_size, '\0');
  std::vector<uint8_t> extra(extra_size);
  if (!ReadAt(source_, at + kCentralSize, name.data(), name_size) ||
      !ReadAt(source_, at + kCentralSize + name_size, extra.data(), extra_size))
    return false;
  r->name = std::move(name);
  r->version_made_by = byte_io::LoadU16(h + 4);
  r->flags = byte_io::LoadU16(h + 8);
  r->method = byte_io::LoadU16(h + 10);
  r->dos_time = byte_io::LoadU32(h + 12);
  r->crc = byte_io::LoadU32(h + 16);
  r->compressed = byte_io::LoadU32(h + 20);
  r->unpacked = byte_io::LoadU32(h + 24);
  r->external = byte_io::LoadU32(h + 38);
  r->local_offset = byte_io::LoadU32(h + 42);
  const bool zip64_unpacked = r->unpacked == kSaturated32, zip64_compressed = r->compressed == kSaturated32,
             zip64_offset = r->local_offset == kSaturated32, zip64_disk = byte_io::LoadU16(h + 34) == kSaturated16;
  if (zip64_unpacked || zip64_compressed || zip64_offset || zip64_disk) {
    // The Zip64 block holds, in this order, only the values the record
    // could not: without it the entry cannot be read.
    bool found = false;
    for (size_t pos = 0; pos + 4 <= extra.size() && !found;) {
      const uint16_t tag = byte_io::LoadU16(&extra[pos]), data_size = byte_io::LoadU16(&extra[pos + 2]);
      const size_t data = pos + 4;
      if (data + data_size > extra.size()) break;
      if (tag == 0x0001) {
        size_t p = data;
        const size_t end = data + data_size;
        auto take = [&](uint64_t* value) {
          if (p + 8 > end) return false;
          *value = LoadU64(&extra[p]);
          p += 8;
          return true;
        };
        if ((zip64_unpacked && !take(&r->unpacked)) || (zip64_compressed && !take(&r->compressed)) ||
            (zip64_offset && !take(&r->local_offset)))
          return false;
        // The disk number (4 bytes) would follow; there is only one disk.
        found = true;
      }
      pos = data + data_size;
    }
    if (!found && (zip64_unpacked || zip64_compressed || zip64_offset)) return false;
  }
  *next = at + kCentralSize + name_size + extra_size + comment_size;
  return true;
}

bool ZipArchive::GoTo(int32_t index) {
  if (!source_ || index < 0 || index >= entry_count_) return false;
  if (current_ < 0 || index < current_) {
    current_ = -1;
    if (!ReadRecord(directory_, &record_, &next_record_)) return false;
    current_ = 0;
  }
  while (current_ < index) {
    if (!ReadRecord(next_record_, &record_, &next_record_)) {
      current_ = -1;
      return false;
    }
    ++current_;
  }
  return true;
}

// A reader over the current entry's bytes, past its local header.
uint32_t ZipArchive::OpenEntry(std::unique_ptr<EntryReader>* reader) {
  if (record_.flags & 0x1) return 0x1000;  // encrypted: no password opens it here
  if (record_.method != 0 && record_.method != Z_DEFLATED) return 0x700;
  uint8_t h[kLocalSize];
  const uint64_t local = bias_ + record_.local_offset;
  if (local < bias_ || !ReadAt(source_, local, h, sizeof h) || byte_io::LoadU32(h) != kLocalSignature) return 0x700;
  const uint64_t data = local + kLocalSize + byte_io::LoadU16(h + 26) + byte_io::LoadU16(h + 28);
  if (data > size_ || record_.compressed > size_ - data) return 0x700;
  auto r = std::make_unique<EntryReader>();
  if (uint32_t code = r->Open(source_, data, record_)) return code;
  *reader = std::move(r);
  return 0;
}

uint32_t ZipArchive::GetEntry(int32_t index, ZipEntry* entry) {
  if (!source_ || !entry || index < -1 || index >= entry_count_) return 0x10000;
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

  // The local extra field holds the extended times in full.
  uint8_t h[kLocalSize];
  const uint64_t local = bias_ + record_.local_offset;
  if (local < bias_ || !ReadAt(source_, local, h, sizeof h) || byte_io::LoadU32(h) != kLocalSignature) return 0x700;
  std::vector<uint8_t> extra(byte_io::LoadU16(h + 28));
  if (!ReadAt(source_, local + kLocalSize + byte_io::LoadU16(h + 26), extra.data(), extra.size())) return 0x800;

  ZipEntry e{};
  e.index = index;
  std::memcpy(e.name, record_.name.data(), std::min(record_.name.size(), sizeof e.name - 1));
  const uint32_t a = record_.external;
  const uint32_t host = (record_.version_made_by >> 8) & 0xFF;
  if (IsDosHost(host)) {
    e.attributes = a & (kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrFolder | kZipAttrArchive);
  } else {
    e.attributes = kZipAttrArchive;
    if (a & (1u << 30)) e.attributes |= kZipAttrFolder;
    if (!(a & (1u << 23))) e.attributes |= kZipAttrReadOnly;
    e.unix_mode = (a >> 16) & 0777;
  }
  // Sizes past 4 GiB show as the most a 32-bit size holds; nothing that
  // large is unpacked.
  e.compressed_size = static_cast<uint32_t>(std::min<uint64_t>(record_.compressed, kSaturated32));
  e.unpacked_size = static_cast<uint32_t>(std::min<uint64_t>(record_.unpacked, kSaturated32));
  e.write_time = e.access_time = e.creation_time = DosTimeToFileTime(record_.dos_time);
  ApplyExtendedTimes(extra, &e);
  cached_ = e;
  cached_index_ = index;
  *entry = e;
  return 0;
}

uint32_t ZipArchive::FindEntry(const char* name, bool ignore_case, int32_t* index, ZipEntry* entry) {
  if (!source_ || !name) return 0x10000;
  CloseOpenEntry();
  const std::string wanted = ignore_case ? case_fold::AsciiLower(name) : std::string(name);
  int32_t found = -1;
  for (int32_t i = 0; i < entry_count_ && found < 0; ++i) {
    if (!GoTo(i)) break;
    // Names compare as they are shown: up to their first NUL.
    const std::string stored(record_.name.c_str());
    if ((ignore_case ? case_fold::AsciiLower(stored) : stored) == wanted) found = i;
  }
  if (found < 0) {
    if (index) *index = -1;
    if (entry) {
      *entry = ZipEntry{};
      entry->index = -1;
    }
    return 0x500;
  }
  if (index) *index = found;
  if (entry) return GetEntry(found, entry);
  return 0;
}

uint32_t ZipArchive::ExtractToStream(FILE* out, bool* stopped_out) {
  std::unique_ptr<EntryReader> reader;
  if (uint32_t r = OpenEntry(&reader)) return r;
  std::vector<uint8_t> buf(kChunk);
  uint32_t result = 0, done = 0;
  bool stopped = false;
  for (;;) {
    const int n = reader->Read(buf.data(), kChunk);
    if (n < 0) {
      result = 0x5000000;
      break;
    }
    if (n == 0) break;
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
  if (std::fflush(out) != 0 && result == 0 && !stopped) result = 0x400;
  *stopped_out = stopped;
  return stopped ? 0 : result;
}

uint32_t ZipArchive::Extract(int32_t index, void* target, uint32_t length, int mode) {
  if (!source_ || index < 0 || index >= entry_count_) return 0x10000;
  if (mode == kZipToMemory) {
    if (!target || length == 0) return 0x10000;
    if (index != open_entry_) {
      CloseOpenEntry();
      if (!GoTo(index)) return 0x700;
      if (uint32_t r = OpenEntry(&reader_)) return r;
      open_entry_ = index;
    }
    const int n = reader_->Read(static_cast<uint8_t*>(target), length);
    if (n > 0) return 0x600;
    CloseOpenEntry();
    return n == 0 ? 0 : 0x5000000;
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
  if (source_) ZipSourceClose(source_);
  source_ = nullptr;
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
