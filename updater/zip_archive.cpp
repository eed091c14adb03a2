#include "updater/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/path_text.h"
#include "platform/ui/host.h"

namespace {

constexpr uint32_t kChunk = 16384;
constexpr size_t kWriteBuffer = 262144;
constexpr size_t kMaxPath = 260;
constexpr uint16_t kExtendedTimestamp = 0x5455;  // "UT"
// Every archive is checked whole as it opens, and never written.
constexpr int kOpenFlags = ZIP_CHECKCONS | ZIP_RDONLY;

std::atomic<ZipProgressWindow*> g_progress_window{nullptr};
std::atomic<uint32_t> g_last_result{0};
std::mutex g_last_text_lock;
std::string g_last_text;
std::string g_last_twice;  // the name an archive that did not open gives twice

bool IsDosHost(uint32_t host) { return host == 0 || host == 7 || host == 11 || host == 14; }

// The times of an extended timestamp block; each value is read only when the
// block holds it.
void ApplyExtendedTimes(const uint8_t* data, size_t size, ZipEntry* entry) {
  if (!data || size == 0) return;
  const uint8_t flags = data[0];
  size_t p = 1;
  uint64_t* fields[3] = {&entry->write_time, &entry->access_time, &entry->creation_time};
  for (int bit = 0; bit < 3; ++bit) {
    if (!(flags & (1u << bit))) continue;
    if (p + 4 > size) return;
    *fields[bit] = ZipFileTimeFromUnix(static_cast<int32_t>(byte_io::LoadU32(data + p)));
    p += 4;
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

// Permissions of an unpacked file. A file that replaces one keeps that
// file's mode whatever the entry says: packers disagree on what they store
// (0644 from some, 0600 for a mode of 0 from others, none from Windows), and
// a program of the install must stay runnable. A new file takes the entry's
// permission bits (never set-id or sticky bits, always readable by its
// owner), or, from a host without them, is readable by all and writable by
// its owner unless the entry is read-only.
void SetPermissions(const std::string& path, const ZipEntry& e, const std::filesystem::perms* replaced) {
  namespace fs = std::filesystem;
  fs::perms p;
  if (replaced) {
    p = *replaced & fs::perms::mask;
  } else if (e.unix_mode & 0777) {
    p = static_cast<fs::perms>(e.unix_mode & 0777) | fs::perms::owner_read;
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

// The end of the directory as the end record gives it must be where that
// record (or the Zip64 one) begins, and its count must be the entries libzip
// found: libzip does not see a directory whose count and size were both cut
// to leave out entries that stand between it and its end record, which
// other readers then read in its place. libzip has found the record and
// checked that nothing follows its comment, so it lies the comment's length
// and its own size before the end of the archive.
constexpr uint32_t kEndSignature = 0x06054b50, kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50,
                   kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kDescriptorSignature = 0x08074b50;
constexpr uint64_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56, kLocalSize = 30, kCentralSize = 46;
constexpr uint64_t kMaxComment = 65535;

uint64_t LoadU64(const uint8_t* p) { return byte_io::LoadU32(p) | (uint64_t{byte_io::LoadU32(p + 4)} << 32); }

bool ReadSource(zip_source_t* source, uint64_t at, uint8_t* out, uint64_t size) {
  if (at > static_cast<uint64_t>(INT64_MAX)) return false;
  if (zip_source_open(source) != 0) return false;
  const bool ok = zip_source_seek(source, static_cast<zip_int64_t>(at), SEEK_SET) == 0 &&
                  zip_source_read(source, out, size) == static_cast<zip_int64_t>(size);
  zip_source_close(source);
  return ok;
}

bool SourceSize(zip_source_t* source, uint64_t* size) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
  *size = st.size;
  return true;
}

// The Zip64 end record a locator at locator_at points to, when there is one:
// its signature where the locator says, its size ending it right where the
// locator begins. Four bytes "PK\6\7" before an end record may as well end
// an entry's comment; what they point at decides.
bool Zip64EndOf(zip_source_t* source, uint64_t locator_at, uint8_t (&end64)[kZip64EndSize]) {
  uint8_t locator[kLocatorSize];
  if (!ReadSource(source, locator_at, locator, sizeof locator) || byte_io::LoadU32(locator) != kZip64LocatorSignature)
    return false;
  const uint64_t at = LoadU64(locator + 8);
  if (at > locator_at || locator_at - at < kZip64EndSize) return false;
  return ReadSource(source, at, end64, sizeof end64) && byte_io::LoadU32(end64) == kZip64EndSignature &&
         LoadU64(end64 + 4) == locator_at - at - 12;
}

// Where the end record of the bytes lies before libzip looks: the last
// signature whose comment reaches the end exactly.
bool FindEndRecord(zip_source_t* source, uint64_t* end_at) {
  uint64_t size = 0;
  if (!SourceSize(source, &size) || size < kEndSize) return false;
  const uint64_t tail = std::min<uint64_t>(size, kEndSize + kMaxComment);
  std::vector<uint8_t> bytes(tail);
  if (!ReadSource(source, size - tail, bytes.data(), tail)) return false;
  for (uint64_t at = tail - kEndSize + 1; at-- > 0;) {
    if (byte_io::LoadU32(&bytes[at]) == kEndSignature && at + kEndSize + byte_io::LoadU16(&bytes[at + 20]) == tail) {
      *end_at = size - tail + at;
      return true;
    }
  }
  return false;
}

// The archive as libzip is given it when the four bytes before the end
// record's locator place spell a locator that points at no Zip64 end record:
// those bytes read as zeros, so that libzip takes the plain end record as
// other readers do, rather than refusing the archive. Everything else is
// read through unchanged.
struct HiddenLocator {
  zip_source_t* inner;
  uint64_t at;
  zip_error_t error;
};

zip_int64_t HiddenLocatorRead(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* h = static_cast<HiddenLocator*>(user);
  const auto fail = [h] {
    zip_error_t* inner = zip_source_error(h->inner);
    zip_error_set(&h->error, zip_error_code_zip(inner), zip_error_code_system(inner));
    return zip_int64_t{-1};
  };
  switch (command) {
    case ZIP_SOURCE_OPEN: return zip_source_open(h->inner) == 0 ? 0 : fail();
    case ZIP_SOURCE_READ: {
      const zip_int64_t from = zip_source_tell(h->inner);
      const zip_int64_t n = zip_source_read(h->inner, data, length);
      if (from < 0 || n < 0) return fail();
      const uint64_t first = std::max<uint64_t>(static_cast<uint64_t>(from), h->at);
      const uint64_t last = std::min<uint64_t>(static_cast<uint64_t>(from + n), h->at + 4);
      for (uint64_t i = first; i < last; ++i) static_cast<uint8_t*>(data)[i - static_cast<uint64_t>(from)] = 0;
      return n;
    }
    case ZIP_SOURCE_CLOSE: zip_source_close(h->inner); return 0;
    case ZIP_SOURCE_STAT:
      return zip_source_stat(h->inner, static_cast<zip_stat_t*>(data)) == 0
                 ? static_cast<zip_int64_t>(sizeof(zip_stat_t))
                 : fail();
    case ZIP_SOURCE_SEEK: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &h->error);
      if (!args) return -1;
      return zip_source_seek(h->inner, args->offset, args->whence) == 0 ? 0 : fail();
    }
    case ZIP_SOURCE_TELL: {
      const zip_int64_t at = zip_source_tell(h->inner);
      return at < 0 ? fail() : at;
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&h->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_source_free(h->inner);
      zip_error_fini(&h->error);
      delete h;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&h->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// The source libzip opens: source itself, or source with a false locator
// hidden. Either way the caller's reference to source stays its own.
zip_source_t* SourceToOpen(zip_source_t* source, zip_error_t* error) {
  uint64_t end_at = 0;
  uint8_t end64[kZip64EndSize];
  if (!FindEndRecord(source, &end_at) || end_at < kLocatorSize) return source;
  uint8_t signature[4];
  if (!ReadSource(source, end_at - kLocatorSize, signature, sizeof signature) ||
      byte_io::LoadU32(signature) != kZip64LocatorSignature || Zip64EndOf(source, end_at - kLocatorSize, end64))
    return source;
  auto* hidden = new HiddenLocator{source, end_at - kLocatorSize, {}};
  zip_error_init(&hidden->error);
  zip_source_t* wrapped = zip_source_function_create(HiddenLocatorRead, hidden, error);
  if (!wrapped) {
    zip_error_fini(&hidden->error);
    delete hidden;
    return nullptr;
  }
  zip_source_keep(source);  // now also the wrapper's
  return wrapped;
}

// The bytes hidden for libzip lie in the last entry's comment: the last
// directory record ends at the end record once the directory checked out,
// so a comment as long as a locator holds them. Anywhere else (a name, an
// extra field) libzip would read other values than other readers.
bool LastCommentEndsTheDirectory(zip_t* archive, uint64_t entries) {
  zip_uint32_t length = 0;
  return entries > 0 && zip_file_get_comment(archive, entries - 1, &length, ZIP_FL_ENC_RAW) && length >= kLocatorSize;
}

// Checks the end record against the directory libzip read; directory
// receives where the directory begins and its size.
struct DirectoryPlace {
  uint64_t at = 0, size = 0;
};

bool DirectoryMeetsItsEnd(zip_t* archive, zip_source_t* source, uint64_t entries, DirectoryPlace* directory) {
  uint64_t archive_size = 0;
  if (!SourceSize(source, &archive_size)) return false;
  int comment = 0;
  zip_get_archive_comment(archive, &comment, ZIP_FL_ENC_RAW);
  if (comment < 0 || archive_size < kEndSize + static_cast<uint64_t>(comment)) return false;
  const uint64_t end_at = archive_size - kEndSize - static_cast<uint64_t>(comment);
  uint8_t end[kEndSize];
  if (!ReadSource(source, end_at, end, sizeof end) || byte_io::LoadU32(end) != kEndSignature) return false;
  uint64_t count = byte_io::LoadU16(end + 10), size = byte_io::LoadU32(end + 12), offset = byte_io::LoadU32(end + 16);
  uint64_t directory_end = end_at;
  uint8_t end64[kZip64EndSize];
  if (end_at >= kLocatorSize && Zip64EndOf(source, end_at - kLocatorSize, end64)) {
    directory_end = end_at - kLocatorSize - (LoadU64(end64 + 4) + 12);
    count = LoadU64(end64 + 32);
    size = LoadU64(end64 + 40);
    offset = LoadU64(end64 + 48);
  }
  *directory = {offset, size};
  return count == entries && offset <= directory_end && size == directory_end - offset;
}

// Where each entry's local header lies, in directory order, from the
// directory's records (the Zip64 extra field holds an offset too large for
// its field). Names are checked against what libzip read, record by record.
bool LocalOffsets(zip_t* archive, zip_source_t* source, DirectoryPlace directory, std::vector<uint64_t>* offsets) {
  const uint64_t directory_size = directory.size;
  std::vector<uint8_t> d(directory_size);
  if (directory_size > 0 && !ReadSource(source, directory.at, d.data(), directory_size)) return false;
  uint64_t p = 0;
  for (size_t i = 0; i < offsets->size(); ++i) {
    uint64_t& offset = (*offsets)[i];
    if (directory_size - p < kCentralSize || byte_io::LoadU32(&d[p]) != kCentralSignature) return false;
    const uint64_t name = byte_io::LoadU16(&d[p + 28]), extra = byte_io::LoadU16(&d[p + 30]),
                   comment = byte_io::LoadU16(&d[p + 32]);
    if (directory_size - p - kCentralSize < name + extra + comment) return false;
    const char* said = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (!said || std::strlen(said) != name || std::memcmp(said, &d[p + kCentralSize], name) != 0) return false;
    offset = byte_io::LoadU32(&d[p + 42]);
    if (offset == UINT32_MAX) {
      // Zip64 fields stand in the order unpacked size, packed size,
      // offset; each only when its own field is saturated.
      const uint64_t skip =
          (byte_io::LoadU32(&d[p + 24]) == UINT32_MAX ? 8 : 0) + (byte_io::LoadU32(&d[p + 20]) == UINT32_MAX ? 8 : 0);
      bool found = false;
      for (uint64_t e = p + kCentralSize + name, stop = e + extra; !found && stop - e >= 4;) {
        const uint64_t id = byte_io::LoadU16(&d[e]), length = byte_io::LoadU16(&d[e + 2]);
        if (stop - e - 4 < length) return false;
        if (id == 1 && length >= skip + 8) {
          offset = LoadU64(&d[e + 4 + skip]);
          found = true;
        }
        e += 4 + length;
      }
      if (!found) return false;
    }
    p += kCentralSize + name + extra + comment;
  }
  return p == directory_size;
}

// A stub before the first entry (a program that unpacks the archive after
// it) holds no local header: one there is an entry the directory leaves out.
bool StubHoldsNoEntry(zip_source_t* source, uint64_t length) {
  constexpr uint64_t kBlock = 65536;
  std::vector<uint8_t> block(kBlock + 3);
  for (uint64_t at = 0; at < length;) {
    // Each block starts with the last three bytes of the one before.
    const uint64_t from = at < 3 ? 0 : at - 3, n = std::min(kBlock + (at - from), length - from);
    if (!ReadSource(source, from, block.data(), n)) return false;
    for (uint64_t i = 0; i + 4 <= n; ++i) {
      if (byte_io::LoadU32(&block[i]) == kLocalSignature) return false;
    }
    at = from + n;
  }
  return true;
}

// The local entries account for every byte before the directory: each
// entry's header, name, extra field, data and data descriptor right after the
// one before, the first at the archive's start or right after a stub that
// holds none. Bytes no entry claims are where an
// entry left out of the directory hides, to be read by readers that walk the
// local headers.
bool LocalEntriesFillTheArchive(zip_t* archive, zip_source_t* source, uint64_t entries, DirectoryPlace directory) {
  const uint64_t directory_at = directory.at;
  std::vector<uint64_t> offsets(entries);
  if (!LocalOffsets(archive, source, directory, &offsets)) return false;
  std::vector<std::pair<uint64_t, uint64_t>> order;  // offset, index
  for (uint64_t i = 0; i < entries; ++i) order.emplace_back(offsets[i], i);
  std::sort(order.begin(), order.end());
  uint64_t expected = order.empty() ? directory_at : order.front().first;
  if (!StubHoldsNoEntry(source, expected)) return false;
  for (const auto& [offset, index] : order) {
    zip_stat_t st;
    uint8_t local[kLocalSize];
    if (offset != expected || zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE) ||
        !ReadSource(source, offset, local, sizeof local) || byte_io::LoadU32(local) != kLocalSignature)
      return false;
    uint64_t after = offset + kLocalSize + byte_io::LoadU16(local + 26) + byte_io::LoadU16(local + 28);
    if (after > directory_at || directory_at - after < st.comp_size) return false;
    after += st.comp_size;
    if (byte_io::LoadU16(local + 6) & 0x08) {
      // A data descriptor: checksum and sizes, with or without its
      // signature, sizes of 8 bytes or 4; the form whose values are the
      // entry's is the one written.
      uint8_t d[24] = {};
      const uint64_t have = std::min<uint64_t>(sizeof d, directory_at - after);
      if (!ReadSource(source, after, d, have)) return false;
      uint64_t length = 0;
      for (const uint64_t sig : {4u, 0u}) {
        if (sig && byte_io::LoadU32(d) != kDescriptorSignature) continue;
        for (const uint64_t wide : {8u, 4u}) {
          const uint64_t need = sig + 4 + 2 * wide;
          const auto size_at = [&](uint64_t at) { return wide == 8 ? LoadU64(d + at) : byte_io::LoadU32(d + at); };
          if (length == 0 && need <= have && byte_io::LoadU32(d + sig) == st.crc && size_at(sig + 4) == st.comp_size &&
              size_at(sig + 4 + wide) == st.size)
            length = need;
        }
      }
      if (length == 0) return false;
      after += length;
    }
    expected = after;
  }
  return expected == directory_at;
}

// Stored and deflated entries are all an update holds; any other method is
// refused before a byte of it is decoded, so no other decoder is reachable
// from a download. said receives the entry and its method.
bool OnlyStoredOrDeflated(zip_t* archive, uint64_t entries, std::string* said) {
  for (uint64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD)) return false;
    if (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE) continue;
    const char* method = "";
    switch (st.comp_method) {
      case ZIP_CM_SHRINK: method = " (shrink)"; break;
      case ZIP_CM_IMPLODE: method = " (implode)"; break;
      case ZIP_CM_DEFLATE64: method = " (deflate64)"; break;
      case ZIP_CM_BZIP2: method = " (bzip2)"; break;
      case ZIP_CM_LZMA: method = " (LZMA)"; break;
      case 93: method = " (Zstandard)"; break;
      case ZIP_CM_XZ: method = " (xz)"; break;
      case ZIP_CM_PPMD: method = " (PPMd)"; break;
      default: break;
    }
    *said = std::string((st.valid & ZIP_STAT_NAME) ? st.name : "#" + std::to_string(i)) + ": compression method " +
            std::to_string(st.comp_method) + method + " is not taken, only stored or deflated";
    return false;
  }
  return true;
}

// The first name that two entries of an archive give, read with libzip's
// checks off; libzip refuses such an archive as it opens and says only that
// a file already exists. Empty when it cannot be found.
std::string FirstNameGivenTwice(zip_source_t* source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* opened = SourceToOpen(source, &error);
  if (opened == source) zip_source_keep(source);
  zip_t* archive = opened ? zip_open_from_source(opened, ZIP_RDONLY, &error) : nullptr;
  if (opened && !archive) zip_source_free(opened);
  std::string twice;
  if (archive) {
    std::set<std::string> seen;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && twice.empty(); ++i) {
      const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (name && !seen.insert(name).second) twice = name;
    }
    zip_discard(archive);
  }
  zip_error_fini(&error);
  return twice;
}

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A libzip failure to open or read an entry as a result code.
uint32_t EntryResult(int libzip_code, uint32_t otherwise) {
  switch (libzip_code) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return 0x1000;
    case ZIP_ER_MEMORY: return 0x300;
    default: return otherwise;
  }
}

}  // namespace

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::SetPassword(const char* password) {
  has_password_ = password != nullptr;
  password_ = password ? password : "";
}

uint32_t ZipArchive::Open(const void* target, uint32_t size, int kind) {
  if (zip_) return 0x1000000;
  library_text_.clear();
  name_twice_.clear();
  std::error_code ec;
  base_folder_ = std::filesystem::current_path(ec).string();
  if (base_folder_.empty() || base_folder_.back() != '/') base_folder_ += '/';

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = nullptr;
  if (kind == kZipFromFile) {
    if (!target) return 0x200;
    source = zip_source_file_create(static_cast<const char*>(target), 0, -1, &error);
  } else if (kind == kZipFromMemory) {
    source = zip_source_buffer_create(target, target ? size : 0, 0, &error);
  } else if (kind == kZipFromHandle) {
    FILE* handle = static_cast<FILE*>(const_cast<void*>(target));
    if (!handle) return 0x10000;
    const long start = std::ftell(handle);
    if (start < 0) return 0x2000000;
    // libzip closes the stream it reads; the caller keeps its own.
    const int fd = dup(fileno(handle));
    FILE* own = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!own) {
      if (fd >= 0) close(fd);
      return 0x100;
    }
    source = zip_source_filep_create(own, static_cast<zip_uint64_t>(start), -1, &error);
    if (!source) std::fclose(own);
  } else {
    return 0x10000;
  }
  bool hid_locator = false;
  if (source) {
    // The reference kept here serves the checks after the open.
    zip_source_t* opened = SourceToOpen(source, &error);
    hid_locator = opened && opened != source;
    if (opened == source) zip_source_keep(source);
    if (opened) zip_ = zip_open_from_source(opened, kOpenFlags, &error);
    // An archive that did not open leaves its reference to the caller.
    if (opened && !zip_) zip_source_free(opened);
  }
  uint32_t result = 0;
  if (!zip_) {
    library_text_ = zip_error_strerror(&error);
    if (zip_error_code_zip(&error) == ZIP_ER_EXISTS && source) {
      name_twice_ = FirstNameGivenTwice(source);
      if (!name_twice_.empty()) library_text_ = name_twice_ + ": the name is given twice";
    }
    result = zip_error_code_zip(&error) == ZIP_ER_MEMORY ? 0x300 : 0x200;
  } else {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    DirectoryPlace directory;
    std::string refused;
    if (count < 0 || count > INT32_MAX ||
        !DirectoryMeetsItsEnd(zip_, source, static_cast<uint64_t>(count), &directory) ||
        !LocalEntriesFillTheArchive(zip_, source, static_cast<uint64_t>(count), directory) ||
        (hid_locator && !LastCommentEndsTheDirectory(zip_, static_cast<uint64_t>(count))) ||
        !OnlyStoredOrDeflated(zip_, static_cast<uint64_t>(count), &refused)) {
      library_text_ = refused.empty() ? ErrorText(ZIP_ER_INCONS) : refused;
      zip_discard(zip_);
      zip_ = nullptr;
      result = 0x200;
    } else {
      entry_count_ = static_cast<int32_t>(count);
      if (has_password_) zip_set_default_password(zip_, password_.c_str());
    }
  }
  zip_source_free(source);
  zip_error_fini(&error);
  open_entry_ = -1;
  cached_index_ = -1;
  return result;
}

uint32_t ZipArchive::SetBaseFolder(const std::string& folder) {
  base_folder_ = folder;
  if (base_folder_.empty() || (base_folder_.back() != '\\' && base_folder_.back() != '/')) base_folder_ += '/';
  base_folder_ = path_text::ToSlashes(base_folder_);
  return 0;
}

void ZipArchive::CloseOpenEntry() {
  if (open_file_) zip_fclose(open_file_);
  open_file_ = nullptr;
  open_entry_ = -1;
}

uint32_t ZipArchive::GetEntry(int32_t index, ZipEntry* entry) {
  library_text_.clear();
  if (!zip_ || !entry || index < -1 || index >= entry_count_) return 0x10000;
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
  const auto i = static_cast<zip_uint64_t>(index);
  zip_stat_t st;
  zip_uint8_t host = 0;
  zip_uint32_t a = 0;
  if (zip_stat_index(zip_, i, ZIP_FL_ENC_RAW, &st) != 0 ||
      zip_file_get_external_attributes(zip_, i, 0, &host, &a) != 0) {
    library_text_ = zip_strerror(zip_);
    return 0x700;
  }
  // The local header's own extended timestamp holds every time it has.
  zip_error_clear(zip_);
  zip_uint16_t ut_size = 0;
  const zip_uint8_t* ut = zip_file_extra_field_get_by_id(zip_, i, kExtendedTimestamp, 0, &ut_size, ZIP_FL_LOCAL);
  if (!ut && zip_error_code_zip(zip_get_error(zip_)) != ZIP_ER_NOENT) {
    library_text_ = zip_strerror(zip_);
    return 0x800;
  }

  ZipEntry e{};
  e.index = index;
  if (st.valid & ZIP_STAT_NAME) std::strncpy(e.name, st.name, sizeof e.name - 1);
  if (IsDosHost(host)) {
    e.attributes = a & (kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrFolder | kZipAttrArchive);
  } else {
    e.attributes = kZipAttrArchive;
    if (a & (1u << 30)) e.attributes |= kZipAttrFolder;
    e.unix_mode = (a >> 16) & 07777;
    // Permission bits of 0 are no permissions given (writers that keep no
    // Unix attributes leave them so), not a file nobody may read or run.
    if ((e.unix_mode & 0777) != 0 && !(a & (1u << 23))) e.attributes |= kZipAttrReadOnly;
  }
  // Sizes past 4 GiB show as the most a 32-bit size holds; nothing that
  // large is unpacked.
  e.compressed_size = static_cast<uint32_t>(std::min<uint64_t>(st.comp_size, UINT32_MAX));
  e.unpacked_size = static_cast<uint32_t>(std::min<uint64_t>(st.size, UINT32_MAX));
  // libzip reads the MS-DOS time as local time, as it was written.
  e.write_time = e.access_time = e.creation_time = ZipFileTimeFromUnix(static_cast<int64_t>(st.mtime));
  ApplyExtendedTimes(ut, ut_size, &e);
  cached_ = e;
  cached_index_ = index;
  *entry = e;
  return 0;
}

uint32_t ZipArchive::FindEntry(const char* name, bool ignore_case, int32_t* index, ZipEntry* entry) {
  library_text_.clear();
  if (!zip_ || !name) return 0x10000;
  CloseOpenEntry();
  const zip_int64_t found = zip_name_locate(zip_, name, ZIP_FL_ENC_RAW | (ignore_case ? ZIP_FL_NOCASE : 0));
  if (found < 0 || found >= entry_count_) {
    if (index) *index = -1;
    if (entry) {
      *entry = ZipEntry{};
      entry->index = -1;
    }
    return 0x500;
  }
  if (index) *index = static_cast<int32_t>(found);
  if (entry) return GetEntry(static_cast<int32_t>(found), entry);
  return 0;
}

uint32_t ZipArchive::OpenFile(int32_t index, zip_file** file, uint64_t* declared) {
  zip_stat_t st;
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    library_text_ = zip_strerror(zip_);
    return 0x700;
  }
  *declared = st.size;
  *file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (*file) return 0;
  library_text_ = zip_strerror(zip_);
  return EntryResult(zip_error_code_zip(zip_get_error(zip_)), 0x700);
}

// One read of an open entry: the bytes read, 0 at its end, -1 on failure
// (with the code in result). libzip checks the checksum as the entry ends;
// its size is checked here, as libzip gives a deflated entry's bytes
// whatever size the directory declares.
int64_t ZipArchive::ReadOpen(zip_file* file, void* out, uint32_t size, uint64_t declared, uint64_t* read,
                             uint32_t* result) {
  const zip_int64_t n = zip_fread(file, out, size);
  if (n < 0) {
    library_text_ = zip_file_strerror(file);
    *result = EntryResult(zip_error_code_zip(zip_file_get_error(file)), 0x5000000);
    return -1;
  }
  *read += static_cast<uint64_t>(n);
  if (*read > declared || (n == 0 && *read != declared)) {
    library_text_ = ErrorText(ZIP_ER_INCONS);
    *result = 0x5000000;
    return -1;
  }
  return n;
}

uint32_t ZipArchive::ExtractToStream(int32_t index, FILE* out, bool* stopped_out) {
  zip_file* file = nullptr;
  uint64_t declared = 0, read = 0;
  if (uint32_t r = OpenFile(index, &file, &declared)) return r;
  std::vector<uint8_t> buf(kChunk);
  uint32_t result = 0, done = 0;
  bool stopped = false;
  for (;;) {
    const int64_t n = ReadOpen(file, buf.data(), kChunk, declared, &read, &result);
    if (n < 0) break;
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
  zip_fclose(file);
  if (std::fflush(out) != 0 && result == 0 && !stopped) result = 0x400;
  *stopped_out = stopped;
  return stopped ? 0 : result;
}

uint32_t ZipArchive::Extract(int32_t index, void* target, uint32_t length, int mode) {
  library_text_.clear();
  if (!zip_ || index < 0 || index >= entry_count_) return 0x10000;
  if (mode == kZipToMemory) {
    if (!target || length == 0) return 0x10000;
    if (index != open_entry_) {
      CloseOpenEntry();
      if (uint32_t r = OpenFile(index, &open_file_, &open_declared_)) return r;
      open_entry_ = index;
      open_read_ = 0;
    }
    uint32_t result = 0;
    if (ReadOpen(open_file_, target, length, open_declared_, &open_read_, &result) > 0) return 0x600;
    CloseOpenEntry();
    return result;
  }
  if (mode != kZipToHandle && mode != kZipToFile) return 0x10000;
  CloseOpenEntry();
  ZipEntry e;
  if (uint32_t r = GetEntry(index, &e)) return r;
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
    return ExtractToStream(index, static_cast<FILE*>(target), &stopped);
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
  // Only a regular file is written: a pipe or a device at the name would
  // hold the unpacking or take the bytes elsewhere, and is left as it is.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return 0x200;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 ||
      ::fcntl(fd, F_SETFL, O_WRONLY) != 0) {
    ::close(fd);
    return 0x200;
  }
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    ::close(fd);
    return 0x200;
  }
  // Whole blocks reach the disk, not one write per chunk.
  std::vector<char> buffer(kWriteBuffer);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  bool stopped = false;
  uint32_t result = ExtractToStream(index, out, &stopped);
  if (std::fclose(out) != 0 && result == 0 && !stopped) result = 0x400;
  const std::filesystem::perms old_perms = old.permissions();
  SetPermissions(path, e, replaces ? &old_perms : nullptr);
  if (!stopped && result == 0) SetTimes(path, e);
  return result;
}

uint32_t ZipArchive::Close() {
  CloseOpenEntry();
  if (zip_) zip_discard(zip_);
  zip_ = nullptr;
  cached_index_ = -1;
  entry_count_ = 0;
  return 0;
}

// ---- function interface ----

namespace {

uint32_t Store(uint32_t result, const std::string& text = {}, const std::string& twice = {}) {
  g_last_result = result;
  std::lock_guard<std::mutex> guard(g_last_text_lock);
  g_last_text = result == 0 ? std::string() : text;
  g_last_twice = result == 0 ? std::string() : twice;
  return result;
}

ZipHandle* OpenHandle(const void* target, uint32_t size, int kind, const char* password) {
  auto archive = std::make_unique<ZipArchive>();
  archive->SetPassword(password);
  uint32_t r = archive->Open(target, size, kind);
  Store(r, archive->LibraryText(), archive->NameGivenTwice());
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
  return OpenHandle(handle, 0, kZipFromHandle, password);
}
ZipHandle* ZipOpenFromFile(const char* name, const char* password) {
  return OpenHandle(name, 0, kZipFromFile, password);
}
ZipHandle* ZipOpenFromMemory(const void* block, uint32_t size, const char* password) {
  return OpenHandle(block, size, kZipFromMemory, password);
}

uint32_t ZipGetEntry(ZipHandle* handle, int32_t index, ZipEntry* entry) {
  if (uint32_t r = Check(handle)) return Store(r);
  return Store(handle->archive->GetEntry(index, entry), handle->archive->LibraryText());
}

uint32_t ZipFindEntry(ZipHandle* handle, const char* name, bool ignore_case, int32_t* index, ZipEntry* entry) {
  if (uint32_t r = Check(handle)) return Store(r);
  return Store(handle->archive->FindEntry(name, ignore_case, index, entry), handle->archive->LibraryText());
}

uint32_t ZipSetBaseFolder(ZipHandle* handle, const char* folder) {
  if (uint32_t r = Check(handle)) return Store(r);
  if (!folder) return Store(0x10000);
  return Store(handle->archive->SetBaseFolder(folder));
}

uint32_t ZipExtractEntry(ZipHandle* handle, int32_t index, void* target, uint32_t length, int mode) {
  if (uint32_t r = Check(handle)) return Store(r);
  return Store(handle->archive->Extract(index, target, length, mode), handle->archive->LibraryText());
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

std::string ZipLastLibraryText() {
  std::lock_guard<std::mutex> guard(g_last_text_lock);
  return g_last_text;
}

std::string ZipLastNameGivenTwice() {
  std::lock_guard<std::mutex> guard(g_last_text_lock);
  return g_last_twice;
}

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
