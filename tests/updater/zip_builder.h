#pragma once
// Builds zip archives for tests with libzip's writer, and Zip64 archives
// byte by byte the way other writers lay them out.
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_zip {

struct Item {
  Item(std::string n, std::string d, uint32_t h = 0, uint32_t ext = 0x20)
      : name(std::move(n)), data(std::move(d)), host(h), external(ext) {}
  std::string name;
  std::string data;
  uint32_t host = 0;         // high byte of version-made-by: 0 MS-DOS, 3 Unix
  uint32_t external = 0x20;  // external attributes
  uint32_t dos_date = 0;     // 0: 2020-06-15 12:30:10
  std::string local_extra;   // extra field of the local header: whole blocks
  bool stored = false;       // kept as it is rather than deflated
  int32_t method = -1;       // another method libzip writes (ZIP_CM_BZIP2), in place of stored or deflated
  std::string comment;       // the entry's comment in the central directory
};

inline uint32_t DosDate(int y, int mo, int d, int h, int mi, int s) {
  return (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21) |
         (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11) | (static_cast<uint32_t>(mi) << 5) |
         static_cast<uint32_t>(s / 2);
}

// An "UT" block with the given flags and times in order.
inline std::string UtBlock(uint8_t flags, std::vector<int32_t> times) {
  std::string data(1, static_cast<char>(flags));
  for (int32_t t : times) {
    uint32_t u = static_cast<uint32_t>(t);
    for (int i = 0; i < 4; ++i) data += static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  std::string block = "UT";
  block += static_cast<char>(data.size() & 0xFF);
  block += static_cast<char>(data.size() >> 8);
  return block + data;
}

inline bool Write(const std::string& path, const std::vector<Item>& items) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  bool ok = true;
  for (const Item& it : items) {
    zip_source_t* source = zip_source_buffer(z, it.data.data(), it.data.size(), 0);
    const zip_int64_t index = source ? zip_file_add(z, it.name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
    if (index < 0) {
      zip_source_free(source);
      ok = false;
      break;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const uint32_t date = it.dos_date ? it.dos_date : DosDate(2020, 6, 15, 12, 30, 10);
    ok =
        zip_file_set_external_attributes(z, i, 0, static_cast<zip_uint8_t>(it.host), it.external) == 0 &&
        zip_file_set_dostime(z, i, static_cast<zip_uint16_t>(date & 0xFFFF), static_cast<zip_uint16_t>(date >> 16),
                             0) == 0 &&
        zip_set_file_compression(z, i,
                                 it.method >= 0 ? it.method
                                 : it.stored    ? ZIP_CM_STORE
                                                : ZIP_CM_DEFLATE,
                                 0) == 0 &&
        (it.comment.empty() || zip_file_set_comment(z, i, it.comment.data(),
                                                    static_cast<zip_uint16_t>(it.comment.size()), ZIP_FL_ENC_RAW) == 0);
    // The local extra field, block by block.
    for (size_t at = 0; ok && at + 4 <= it.local_extra.size();) {
      const auto byte = [&](size_t k) { return static_cast<uint8_t>(it.local_extra[k]); };
      const uint16_t id = static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8));
      const uint16_t size = static_cast<uint16_t>(byte(at + 2) | (byte(at + 3) << 8));
      ok = zip_file_extra_field_set(z, i, id, ZIP_EXTRA_FIELD_NEW,
                                    reinterpret_cast<const zip_uint8_t*>(it.local_extra.data() + at + 4), size,
                                    ZIP_FL_LOCAL) == 0;
      at += 4 + size;
    }
    if (!ok) break;
  }
  if (!ok) {
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

namespace detail {
inline void Le(std::string& s, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
}  // namespace detail

// How a Zip64 archive is laid out.
enum class Zip64Kind {
  kSaturated,     // every size and offset in Zip64 extra fields, as writers that always use Zip64 do
  kUnpackedOnly,  // the central records keep only the unpacked size there, as writers forced to Zip64 do
  kStreamed,      // written in one pass: sizes and checksum after the data, in a Zip64 data descriptor
};

// The bytes of a Zip64 archive of items: the counts and the directory's place
// in a Zip64 end record found through its locator, the classic end record
// saturated. Items are deflated (stored when stored is set). A stub comes
// before the archive, its offsets counting from the stub's start as a
// self-extracting archive's do.
inline std::string Zip64Bytes(const std::vector<Item>& items, bool stored = false,
                              Zip64Kind kind = Zip64Kind::kSaturated, const std::string& stub = "") {
  using detail::Le;
  const bool only_unpacked = kind == Zip64Kind::kUnpackedOnly, streamed = kind == Zip64Kind::kStreamed;
  std::string out = stub, central;
  for (const Item& it : items) {
    const std::string packed = stored ? it.data : detail::RawDeflate(it.data);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size())));
    const uint32_t date = it.dos_date ? it.dos_date : DosDate(2020, 6, 15, 12, 30, 10);
    const uint16_t method = stored ? 0 : 8;
    const uint16_t flags = streamed ? 0x08 : 0;
    const uint64_t offset = out.size();
    std::string local_extra;
    Le(local_extra, 1, 2);
    Le(local_extra, 16, 2);
    Le(local_extra, streamed ? 0 : it.data.size(), 8);
    Le(local_extra, streamed ? 0 : packed.size(), 8);
    local_extra += it.local_extra;
    Le(out, 0x04034b50, 4);
    Le(out, 45, 2);
    Le(out, flags, 2);
    Le(out, method, 2);
    Le(out, date, 4);
    Le(out, streamed ? 0 : crc, 4);
    Le(out, 0xFFFFFFFF, 4);
    Le(out, 0xFFFFFFFF, 4);
    Le(out, it.name.size(), 2);
    Le(out, local_extra.size(), 2);
    out += it.name + local_extra + packed;
    if (streamed) {
      Le(out, 0x08074b50, 4);
      Le(out, crc, 4);
      Le(out, packed.size(), 8);
      Le(out, it.data.size(), 8);
    }
    std::string extra;
    Le(extra, 1, 2);
    Le(extra, only_unpacked ? 8 : 24, 2);
    Le(extra, it.data.size(), 8);
    if (!only_unpacked) {
      Le(extra, packed.size(), 8);
      Le(extra, offset, 8);
    }
    Le(central, 0x02014b50, 4);
    Le(central, (it.host << 8) | 45, 2);
    Le(central, 45, 2);
    Le(central, flags, 2);
    Le(central, method, 2);
    Le(central, date, 4);
    Le(central, crc, 4);
    Le(central, only_unpacked ? packed.size() : 0xFFFFFFFF, 4);
    Le(central, 0xFFFFFFFF, 4);
    Le(central, it.name.size(), 2);
    Le(central, extra.size(), 2);
    Le(central, 0, 2);  // comment
    Le(central, 0, 2);  // disk
    Le(central, 0, 2);  // internal attributes
    Le(central, it.external, 4);
    Le(central, only_unpacked ? offset : 0xFFFFFFFF, 4);
    central += it.name + extra;
  }
  const uint64_t directory_at = out.size();
  out += central;
  const uint64_t end64_at = out.size();
  Le(out, 0x06064b50, 4);
  Le(out, 44, 8);
  Le(out, 45, 2);
  Le(out, 45, 2);
  Le(out, 0, 4);
  Le(out, 0, 4);
  Le(out, items.size(), 8);
  Le(out, items.size(), 8);
  Le(out, central.size(), 8);
  Le(out, directory_at, 8);
  Le(out, 0x07064b50, 4);
  Le(out, 0, 4);
  Le(out, end64_at, 8);
  Le(out, 1, 4);
  Le(out, 0x06054b50, 4);
  Le(out, 0, 2);
  Le(out, 0, 2);
  Le(out, 0xFFFF, 2);
  Le(out, 0xFFFF, 2);
  Le(out, 0xFFFFFFFF, 4);
  Le(out, 0xFFFFFFFF, 4);
  Le(out, 0, 2);
  return out;
}

// CRC-32 as zip archives keep it, computed here so that a check does not
// take it from the reader it checks.
inline uint32_t Crc32(const std::string& data) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : data) crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// What an archive's central directory holds, found without a zip reader: the
// end record (the last one whose comment reaches the end of the bytes) and,
// when a Zip64 locator stands before it with its Zip64 end record, that
// record give where the directory lies; its records are walked one after the other. Empty
// (valid false) when the walk does not land exactly on the directory's end
// or that end is not where the end record begins: what a reader must not
// take for an archive.
struct CentralDirectory {
  bool valid = false;
  struct Record {
    std::string name;
    uint32_t crc = 0;
  };
  std::vector<Record> records;
};

inline CentralDirectory WalkCentralDirectory(const std::string& bytes) {
  const auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  CentralDirectory out;
  if (bytes.size() < 22) return out;
  size_t end = std::string::npos;
  for (size_t at = bytes.size() - 22 + 1; at-- > 0;) {
    if (bytes.compare(at, 4, std::string("PK\x05\x06", 4)) == 0 && at + 22 + le(at + 20, 2) == bytes.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return out;
  uint64_t offset = le(end + 16, 4), size = le(end + 12, 4), directory_end = end;
  // A locator is one when the Zip64 end record it names stands there and
  // ends where it begins; otherwise those are bytes of a comment.
  const uint64_t end64 = end >= 20 ? le(end - 12, 8) : 0;
  if (end >= 20 && bytes.compare(end - 20, 4, std::string("PK\x06\x07", 4)) == 0 && end64 <= end - 20 &&
      end - 20 - end64 >= 56 && bytes.compare(end64, 4, std::string("PK\x06\x06", 4)) == 0 &&
      le(end64 + 4, 8) == end - 20 - end64 - 12) {
    directory_end = end64;
    size = le(directory_end + 40, 8);
    offset = le(directory_end + 48, 8);
  }
  if (offset > directory_end || size != directory_end - offset) return out;
  for (uint64_t at = offset; at < directory_end;) {
    if (directory_end - at < 46 || bytes.compare(at, 4, std::string("PK\x01\x02", 4)) != 0) return out;
    const uint64_t name = le(at + 28, 2), extra = le(at + 30, 2), comment = le(at + 32, 2);
    if (directory_end - at - 46 < name + extra + comment) return out;
    out.records.push_back({bytes.substr(at + 46, name), static_cast<uint32_t>(le(at + 16, 4))});
    at += 46 + name + extra + comment;
  }
  out.valid = true;
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Bytes that do not repeat, so they do not shrink much when deflated.
inline std::string Noise(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

}  // namespace testing_zip
