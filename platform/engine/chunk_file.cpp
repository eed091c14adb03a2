/*
 * Reads and writes files of nested, length-prefixed chunks. On a load, Open sizes m_Data to the
 * whole file and Fill brings bytes in as reads need them: m_iPos is the read cursor, m_iTaken is
 * how far the stream has been consumed, and the top of m_ReadStack bounds every read. On a save,
 * writes append to m_Data, StartChunk leaves a length word that EndChunk patches, and Close hands
 * the finished bytes to the stream. An error raised through SetError sticks until the next Open or
 * Create resets the object.
 */
#include "platform/engine/chunk_file.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/archive.h"
#include "platform/engine/file_stream.h"

namespace {
// Little-endian words, independent of the host's byte order.
uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Rewrites host words of the format's width as little-endian bytes (or
// back: the operation is its own inverse).
void SwapToLE(uint8_t* bytes, int size, const char* format) {
  // Only the first letter of the format counts. A null format or any letter other than i, f and s
  // leaves the bytes as they are.
  if (!format) return;
  int width = 1;
  if (*format == 'i' || *format == 'f') width = 4;
  if (*format == 's') width = 2;
  // Bytes at the end that do not fill a whole word stay unconverted: size 6 with "i" rewrites
  // bytes 0 to 3 and leaves 4 and 5.
  for (int i = 0; i + width <= size; i += width) {
    if (width == 4) {
      uint32_t v;
      // Copied through a local because bytes + i need not be aligned for a 32-bit access.
      std::memcpy(&v, bytes + i, 4);
      PutLE32(bytes + i, v);
    } else if (width == 2) {
      uint16_t v;
      std::memcpy(&v, bytes + i, 2);
      bytes[i] = static_cast<uint8_t>(v);
      bytes[i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}
void SwapFromLE(uint8_t* bytes, int size, const char* format) {
  if (!format) return;
  int width = 1;
  if (*format == 'i' || *format == 'f') width = 4;
  if (*format == 's') width = 2;
  for (int i = 0; i + width <= size; i += width) {
    if (width == 4) {
      uint32_t v = GetLE32(bytes + i);
      std::memcpy(bytes + i, &v, 4);
    } else if (width == 2) {
      uint16_t v = static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8));
      std::memcpy(bytes + i, &v, 2);
    }
  }
}

// A load reads ahead of what is asked by this much, so the small reads of
// a file's chunks take few calls; a read of this size or more goes to the
// caller's memory directly.
constexpr size_t kReadAhead = 32 * 1024;
}  // namespace

VChunkFile::~VChunkFile() {
  // A file dropped without Close is not written, but its streams are released.
  if (m_pOut) m_pOut->Close();
  CloseInput();
}

// Clearing the pointer lets this be called again from any path, and matters because a stream may
// delete itself in Close, as the archive streams below do.
void VChunkFile::CloseInput() {
  if (m_pIn) m_pIn->Close();
  m_pIn = nullptr;
}

bool VChunkFile::Fill(size_t end, bool readAhead) {
  if (end <= m_iTaken) return true;
  if (end > m_Data.size() || !m_pIn) {
    SetError("the file could not be read whole");
    return false;
  }
  // With read-ahead, a request for 8 bytes at the start of a 100000-byte file takes 32768, so the
  // next small requests return at the first test. Without it the stream stops exactly at end.
  const size_t target = readAhead ? std::min(m_Data.size(), std::max(end, m_iTaken + kReadAhead)) : end;
  while (m_iTaken < target) {
    const size_t got = m_pIn->Read(m_Data.data() + m_iTaken, target - m_iTaken);
    // A short read just loops again. Zero means the stream ended or failed, and a count above what
    // was asked is refused because adding it would push m_iTaken past the target.
    if (got == 0 || got > target - m_iTaken) {
      CloseInput();
      SetError("the file could not be read whole");
      return false;
    }
    m_iTaken += got;
  }
  // Once the last byte is in, the stream is no longer needed: any later end within the file is at
  // or below m_iTaken.
  if (m_iTaken == m_Data.size()) CloseInput();
  return true;
}

// Also drops a save that was never closed: its stream is closed without receiving the collected
// bytes.
void VChunkFile::Reset() {
  m_bLoading = m_bSaving = m_bError = m_bStopped = false;
  m_Error.clear();
  m_Data.clear();
  m_iPos = 0;
  m_ReadStack.clear();
  m_WriteStack.clear();
  if (m_pOut) m_pOut->Close();
  m_pOut = nullptr;
  CloseInput();
  m_iTaken = 0;
}

bool VChunkFile::Open(IVFileInStream* stream, int) {
  Reset();
  if (!stream) return false;
  m_bLoading = true;
  const int64_t size = stream->GetSize();
  // Chunk lengths and GetRemainingChunkBytes are int32, so a larger file could not be described by
  // them.
  if (size < 0 || size > INT32_MAX) {
    // m_pIn is not set yet, so the stream has to be closed here directly; Open owns it even when
    // it fails.
    stream->Close();
    SetError("file size out of range");
    return false;
  }
  m_Data.resize(static_cast<size_t>(size));
  m_pIn = stream;
  // An empty file is a valid load with no chunks. Fill(1) would report it as an error, since it
  // asks for a byte beyond the size.
  if (size == 0) {
    CloseInput();
    return true;
  }
  // Asking for one byte triggers a full read-ahead, so a stream that cannot be read fails here and
  // not in the first chunk.
  return Fill(1);
}

bool VChunkFile::Create(IVFileOutStream* stream, int) {
  Reset();
  if (!stream) return false;
  m_bSaving = true;
  m_pOut = stream;
  return true;
}

namespace {
// An archive's remaining bytes as a stream of their own; closing it leaves
// the archive open.
class ArchiveInStream final : public IVFileInStream {
 public:
  explicit ArchiveInStream(VArchive& archive) : m_Archive(archive), m_iSize(archive.GetRemainingBytes()) {}
  size_t Read(void* buffer, size_t size) override {
    const int64_t left = m_iSize - m_iPos;
    if (left <= 0 || m_Archive.HasError()) return 0;
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
    const size_t got = m_Archive.Read(buffer, n);
    m_iPos += static_cast<int64_t>(got);
    return got;
  }
  int64_t GetSize() override { return m_iSize; }
  // There is no seeking in the archive; this succeeds only for the position the stream already
  // has.
  bool SetPos(int64_t position) override { return position == m_iPos; }
  int64_t GetPos() override { return m_iPos; }
  // The object frees itself, so it must come from new and must not be touched after Close.
  void Close() override { delete this; }
  const char* GetFileName() override { return "archive"; }

 private:
  VArchive& m_Archive;
  int64_t m_iSize;
  int64_t m_iPos = 0;
};

class ArchiveOutStream final : public IVFileOutStream {
 public:
  explicit ArchiveOutStream(VArchive& archive) : m_Archive(archive) {}
  size_t Write(const void* buffer, size_t size) override { return m_Archive.Write(buffer, size); }
  bool Close() override {
    // The archive's state has to be read before delete this, which ends the life of m_Archive's
    // holder.
    const bool ok = !m_Archive.HasError();
    delete this;
    return ok;
  }
  const char* GetFileName() override { return "archive"; }

 private:
  VArchive& m_Archive;
};
}  // namespace

bool VChunkFile::Open(VArchive& archive, int flags) {
  if (!archive.IsLoading() || archive.HasError()) {
    Reset();
    return false;
  }
  return Open(new ArchiveInStream(archive), flags);
}

bool VChunkFile::Create(VArchive& archive, int flags) {
  if (!archive.IsSaving() || archive.HasError()) {
    Reset();
    return false;
  }
  return Create(new ArchiveOutStream(archive), flags);
}

// After an error or with chunks still open, the bytes are withheld from the stream, but the stream
// is closed all the same. m_bError and m_Error survive, so the cause can still be asked for
// afterwards.
bool VChunkFile::Close() {
  bool ok = !m_bError;
  if (m_bSaving) {
    if (!m_WriteStack.empty()) {
      SetError("chunks still open at close");
      ok = false;
    }
    if (m_pOut) {
      bool written = !ok ? false : m_pOut->Write(m_Data.data(), m_Data.size()) == m_Data.size();
      bool closed = m_pOut->Close();
      m_pOut = nullptr;
      ok = ok && written && closed;
    }
  }
  m_bLoading = m_bSaving = false;
  CloseInput();
  m_iTaken = 0;
  m_Data.clear();
  m_ReadStack.clear();
  m_WriteStack.clear();
  return ok;
}

// The end of the innermost open chunk, or the end of the file when none is open.
size_t VChunkFile::ReadLimit() const { return m_ReadStack.empty() ? m_Data.size() : m_ReadStack.back().end; }

uint32_t VChunkFile::GetCurrentChunkID() const { return m_ReadStack.empty() ? 0 : m_ReadStack.back().id; }

int32_t VChunkFile::GetRemainingChunkBytes() const {
  const size_t limit = ReadLimit();
  return m_iPos < limit ? static_cast<int32_t>(limit - m_iPos) : 0;
}

bool VChunkFile::OpenChunk(uint32_t& id) {
  if (!m_bLoading || m_bError) return false;
  const size_t limit = ReadLimit();
  // Standing exactly at the limit is the normal end and raises no error; 1 to 7 bytes left cannot
  // hold a header and do.
  if (m_iPos == limit) return false;
  if (limit - m_iPos < 8) {
    SetError("truncated chunk header");
    return false;
  }
  if (!Fill(m_iPos + 8)) return false;
  id = GetLE32(&m_Data[m_iPos]);
  const int32_t length = static_cast<int32_t>(GetLE32(&m_Data[m_iPos + 4]));
  // The length is compared with what is left after the header, by subtraction so that nothing can
  // overflow. With 20 bytes left in the container, a length of up to 12 is accepted.
  if (length < 0 || static_cast<size_t>(length) > limit - m_iPos - 8) {
    m_ReadStack.push_back({id, limit});  // so the error names the chunk
    SetError("chunk length runs past its container");
    m_ReadStack.pop_back();
    return false;
  }
  m_iPos += 8;
  // For a header at 100 with length 20, the cursor moves to 108 and the chunk ends at 128.
  m_ReadStack.push_back({id, m_iPos + static_cast<size_t>(length)});
  return true;
}

void VChunkFile::EndReadChunk() {
  if (m_ReadStack.empty()) return;
  // Skipping moves just the cursor. Unread bytes are taken from the stream by the next Fill, which
  // is why m_iPos can be ahead of m_iTaken.
  m_iPos = m_ReadStack.back().end;
  m_ReadStack.pop_back();
}

size_t VChunkFile::StopParsing() {
  m_bStopped = true;
  // Inside a chunk whose payload is unread, the header starts 8 bytes back: with the cursor at 108
  // in a 500-byte file, the header is at 100 and 400 bytes are left.
  const size_t header = m_ReadStack.empty() ? m_iPos : m_iPos >= 8 ? m_iPos - 8 : 0;
  return m_Data.size() > header ? m_Data.size() - header : 0;
}

bool VChunkFile::ParseFile() {
  if (!m_bLoading) return false;
  m_iPos = 0;
  m_bStopped = false;
  m_ReadStack.clear();
  uint32_t id;
  // OpenChunk returns false both at the end of the file and on an error; the return value below
  // tells them apart through m_bError.
  while (!m_bError && !m_bStopped && OpenChunk(id)) {
    const size_t depth = m_ReadStack.size();
    OnChunk(id);
    // Whatever the handler opened and left open is closed with its chunk.
    while (m_ReadStack.size() > depth) EndReadChunk();
    EndReadChunk();
  }
  return !m_bError;
}

// The length argument is ignored. A zero holds the place until EndChunk knows the real length.
void VChunkFile::StartChunk(uint32_t id, int32_t) {
  if (!m_bSaving) return;
  uint8_t header[8];
  PutLE32(header, id);
  PutLE32(header + 4, 0);
  m_Data.insert(m_Data.end(), header, header + 8);
  // An offset is kept and not a pointer, because m_Data may move as it grows.
  m_WriteStack.push_back(m_Data.size() - 4);
}

void VChunkFile::EndChunk() {
  if (!m_bSaving) return;
  if (m_WriteStack.empty()) {
    SetError("EndChunk without StartChunk");
    return;
  }
  const size_t at = m_WriteStack.back();
  m_WriteStack.pop_back();
  // Counts everything after the length word, nested headers included. A chunk begun at 0 has at =
  // 4; with 10 payload bytes the size is 18, and 18 - 4 - 4 gives 10.
  const size_t length = m_Data.size() - at - 4;
  if (length > INT32_MAX) {
    SetError("chunk too large");
    return;
  }
  PutLE32(&m_Data[at], static_cast<uint32_t>(length));
}

int VChunkFile::Read(void* data, int size, const char* format) {
  if (!m_bLoading || m_bError || size < 0 || (size > 0 && !data)) {
    if (m_bLoading && !m_bError) SetError("bad read");
    return 0;
  }
  const size_t limit = ReadLimit();
  const size_t left = m_iPos < limit ? limit - m_iPos : 0;
  if (static_cast<size_t>(size) > left) {
    SetError("read past the end of the chunk");
    return 0;
  }
  // Nothing to copy, and data may be null here.
  if (size == 0) return 0;
  const auto n = static_cast<size_t>(size);
  auto* out = static_cast<uint8_t*>(data);
  // How much of this read already sits in m_Data; zero when a skip has put the cursor at or past
  // m_iTaken.
  const size_t held = m_iTaken > m_iPos ? std::min(n, m_iTaken - m_iPos) : 0;
  // With the cursor at 1000, 32768 bytes taken and 100000 wanted, 31768 are held and the other
  // 68232 go straight to the caller.
  if (n - held >= kReadAhead) {
    // A large read past what the buffer holds: the bytes skipped before
    // it are taken into the buffer, what the buffer holds of it is copied,
    // and the rest goes from the stream straight to the caller.
    if (!Fill(m_iPos, false)) return 0;
    std::memcpy(out, &m_Data[m_iPos], held);
    for (size_t done = held; done < n;) {
      const size_t got = m_pIn ? m_pIn->Read(out + done, n - done) : 0;
      if (got == 0 || got > n - done) {
        CloseInput();
        SetError("the file could not be read whole");
        return 0;
      }
      done += got;
    }
    m_iTaken = m_iPos + n;
    if (m_iTaken == m_Data.size()) CloseInput();
  } else {
    if (!Fill(m_iPos + n)) return 0;
    std::memcpy(out, &m_Data[m_iPos], n);
  }
  m_iPos += n;
  // Converted in the caller's memory, so m_Data keeps the stored byte order that ReadBytes hands
  // out.
  SwapFromLE(out, size, format);
  return size;
}

// The pointer goes into m_Data, which is not resized during a load. Outside any chunk the limit is
// the file's end, so a call there pulls in the whole rest of the file.
const std::uint8_t* VChunkFile::ReadBytes(int size) {
  if (!m_bLoading || m_bError || size < 0) {
    if (m_bLoading && !m_bError) SetError("bad read");
    return nullptr;
  }
  const size_t limit = ReadLimit();
  const size_t left = m_iPos < limit ? limit - m_iPos : 0;
  if (static_cast<size_t>(size) > left) {
    SetError("read past the end of the chunk");
    return nullptr;
  }
  // The rest of the chunk is made readable: callers look past what they
  // take (ReadBytes(0) shows the chunk's remaining bytes).
  if (!Fill(limit)) return nullptr;
  const std::uint8_t* at = m_Data.data() + m_iPos;
  m_iPos += static_cast<size_t>(size);
  return at;
}

// An earlier error does not stop writing; the bytes are still collected and Close then discards
// them.
int VChunkFile::Write(const void* data, int size, const char* format) {
  if (!m_bSaving || size < 0 || (size > 0 && !data)) {
    if (m_bSaving) SetError("bad write");
    return 0;
  }
  const size_t at = m_Data.size();
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_Data.insert(m_Data.end(), bytes, bytes + size);
  SwapToLE(m_Data.data() + at, size, format);
  return size;
}

int VChunkFile::Serialize(void* data, int size, const char* format) {
  return m_bLoading ? Read(data, size, format) : Write(data, size, format);
}

// A null text is stored as an empty string. The terminator is not stored: "abc" takes 7 bytes, the
// length 3 and three letters.
bool VChunkFile::WriteString(const char* text) {
  const size_t len = text ? std::strlen(text) : 0;
  if (len > INT32_MAX) {
    SetError("string too long");
    return false;
  }
  int32_t n = static_cast<int32_t>(len);
  return Write(&n, 4, "i") == 4 && Write(text, n) == n;
}

bool VChunkFile::ReadString(char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) {
    SetError("no string buffer");
    return false;
  }
  buffer[0] = '\0';
  int32_t n = 0;
  if (Read(&n, 4, "i") != 4) return false;
  if (n < 0 || n > GetRemainingChunkBytes()) {
    SetError("string length out of range");
    return false;
  }
  // One byte is kept for the terminator: a 10-byte string in an 8-byte buffer keeps 7 and skips 3.
  const int keep = n < bufferSize - 1 ? n : bufferSize - 1;
  if (Read(buffer, keep) != keep) return false;
  buffer[keep] = '\0';
  m_iPos += static_cast<size_t>(n - keep);  // checked above against the chunk
  return true;
}

bool VChunkFile::ReadString(std::string& out, int maxLength) {
  out.clear();
  int32_t n = 0;
  if (Read(&n, 4, "i") != 4) return false;
  if (n < 0 || n > GetRemainingChunkBytes()) {
    SetError("string length out of range");
    return false;
  }
  // A maxLength of zero or less gives an empty string, yet the cursor still moves past the whole
  // stored string.
  const int keep = n < maxLength ? n : (maxLength > 0 ? maxLength : 0);
  if (keep > 0 && !Fill(m_iPos + static_cast<size_t>(keep))) return false;
  if (keep > 0) out.assign(reinterpret_cast<const char*>(m_Data.data() + m_iPos), static_cast<size_t>(keep));
  m_iPos += static_cast<size_t>(n);
  return true;
}

bool VChunkFile::SerializeString(char* buffer, int bufferSize) {
  return m_bLoading ? ReadString(buffer, bufferSize) : WriteString(buffer);
}

// Keeps the first text but calls OnError for each error. While saving, the reported chunk id and
// position are both 0, since they come from the reading side.
void VChunkFile::SetError(const char* text) {
  const int64_t position = static_cast<int64_t>(m_iPos);
  if (!m_bError) m_Error = text ? text : "error";
  m_bError = true;
  OnError(text ? text : "error", GetCurrentChunkID(), position);
}
