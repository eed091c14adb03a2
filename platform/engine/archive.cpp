/*
 * Moves bytes between callers and a file stream through one buffer, in one direction per archive.
 * Typed reads and writes all end in Read and Write, which call Fill when the buffer is used up and
 * Flush when it is full. The error mark is sticky: once set, both refuse to move bytes, so a
 * caller can run a whole series of calls and check once at the end. Saved bytes may sit in the
 * buffer until Close, whose result tells whether they reached the stream.
 */
#include "platform/engine/archive.h"

#include <cstring>

#include "platform/engine/file_stream.h"

VArchive::VArchive(IVFileInStream* in, int bufferSize) : m_pIn(in), m_bLoadingMode(true) {
  m_Buffer.resize(bufferSize > 0 ? static_cast<size_t>(bufferSize) : kDefaultBufferSize);
  if (!in) {
    m_bError = true;
    return;
  }
  const int64_t size = in->GetSize();
  const int64_t pos = in->GetPos();
  // Counted from the stream's current position, so an archive can begin in the middle of a file. A
  // size or position that makes no sense counts as nothing left, and the first read then fails.
  m_iRemaining = (size >= 0 && pos >= 0 && pos <= size) ? size - pos : 0;
}

VArchive::VArchive(IVFileOutStream* out, int bufferSize) : m_pOut(out) {
  m_Buffer.resize(bufferSize > 0 ? static_cast<size_t>(bufferSize) : kDefaultBufferSize);
  if (!out) m_bError = true;
}

// The result of Close is lost here; a saver that needs to know of a failed last write has to call
// Close itself.
VArchive::~VArchive() { Close(); }

bool VArchive::Close() {
  if (m_pOut) {
    // Both results are taken before either is tested, so the stream is closed even when the flush
    // fails. Clearing the pointer makes a second Close skip the stream and return the same
    // verdict.
    const bool flushed = Flush();
    const bool closed = m_pOut->Close();
    m_pOut = nullptr;
    if (!flushed || !closed) m_bError = true;
  }
  if (m_pIn) {
    m_pIn->Close();
    m_pIn = nullptr;
  }
  return !m_bError;
}

// Called only when the buffer is used up, since it overwrites the contents from the start. The
// request is capped at the bytes left: with 5000 left and a 4096 buffer, the calls ask for 4096,
// then 904.
bool VArchive::Fill() {
  if (!m_pIn || m_iRemaining <= 0) return false;
  const size_t want = m_iRemaining < static_cast<int64_t>(m_Buffer.size()) ? static_cast<size_t>(m_iRemaining)
                                                                           : m_Buffer.size();
  const size_t got = m_pIn->Read(m_Buffer.data(), want);
  m_iBufPos = 0;
  m_iBufEnd = got;
  m_iRemaining -= static_cast<int64_t>(got);
  // A stream that delivers nothing is treated as ended, so the remaining count does not promise
  // bytes that never come.
  if (got == 0) m_iRemaining = 0;
  return got > 0;
}

bool VArchive::Flush() {
  if (!m_pOut || m_iBufEnd == 0) return true;
  const bool ok = m_pOut->Write(m_Buffer.data(), m_iBufEnd) == m_iBufEnd;
  // The buffer is emptied even after a failed write; those bytes are not tried again, and the
  // error mark stops later ones.
  m_iBufEnd = 0;
  if (!ok) m_bError = true;
  return ok;
}

size_t VArchive::Read(void* data, size_t size) {
  if (!m_pIn || m_bError) {
    m_bError = true;
    return 0;
  }
  auto* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    // Running out midway keeps the bytes already copied and returns their count, but still marks
    // the archive.
    if (m_iBufPos == m_iBufEnd && !Fill()) {
      m_bError = true;
      break;
    }
    size_t n = m_iBufEnd - m_iBufPos;
    if (n > size - done) n = size - done;
    std::memcpy(out + done, m_Buffer.data() + m_iBufPos, n);
    m_iBufPos += n;
    done += n;
  }
  return done;
}

size_t VArchive::Write(const void* data, size_t size) {
  if (!m_pOut || m_bError) {
    m_bError = true;
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    // A full buffer is flushed only when more bytes follow. With 4090 of 4096 used, a 10-byte
    // write copies 6, flushes, then copies the last 4.
    if (m_iBufEnd == m_Buffer.size() && !Flush()) break;
    size_t n = m_Buffer.size() - m_iBufEnd;
    if (n > size - done) n = size - done;
    std::memcpy(m_Buffer.data() + m_iBufEnd, in + done, n);
    m_iBufEnd += n;
    done += n;
  }
  return done;
}

void VArchive::WriteUInt(uint32_t v) {
  // Shifts fix the byte order whatever the machine's own is: 0x01020304 is stored as 04 03 02 01.
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  Write(b, 4);
}
void VArchive::WriteInt(int32_t v) { WriteUInt(static_cast<uint32_t>(v)); }
void VArchive::WriteFloat(float v) {
  uint32_t u;
  // Copies the bit pattern, so the float reads back exactly.
  std::memcpy(&u, &v, 4);
  WriteUInt(u);
}
void VArchive::WriteVector(const VisVector_cl& v) {
  WriteFloat(v.x);
  WriteFloat(v.y);
  WriteFloat(v.z);
}
void VArchive::WriteString(const std::string& s) {
  // The length is stored as a signed 32-bit value; a longer string would wrap to a wrong length.
  if (s.size() > INT32_MAX) {
    m_bError = true;
    return;
  }
  WriteInt(static_cast<int32_t>(s.size()));
  Write(s.data(), s.size());
}
void VArchive::WriteCString(const char* s) {
  if (!s) {
    WriteInt(-1);
    return;
  }
  WriteString(s);
}

uint32_t VArchive::ReadUInt() {
  uint8_t b[4] = {};
  // A partial read yields 0 rather than a number built from half its bytes, so only HasError tells
  // it from a stored 0.
  if (Read(b, 4) != 4) return 0;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
int32_t VArchive::ReadInt() { return static_cast<int32_t>(ReadUInt()); }
float VArchive::ReadFloat() {
  const uint32_t u = ReadUInt();
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
VisVector_cl VArchive::ReadVector() {
  const float x = ReadFloat();
  const float y = ReadFloat();
  const float z = ReadFloat();
  return {x, y, z};
}

bool VArchive::ReadString(std::string& out, int32_t maxLength) {
  out.clear();
  const int32_t n = ReadInt();
  if (m_bError) return false;
  // Never more than the stream still holds, whatever the length says.
  const int64_t left = static_cast<int64_t>(m_iBufEnd - m_iBufPos) + m_iRemaining;
  // Checked before the resize, so a damaged length cannot cause a large allocation. A length of 5
  // with 3 bytes left fails here. The -1 that WriteCString stores for none is an error too; such
  // values need ReadCString.
  if (n < 0 || n > maxLength || n > left) {
    m_bError = true;
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return Read(out.data(), out.size()) == out.size();
}

bool VArchive::ReadCString(std::string& out, int32_t maxLength) {
  out.clear();
  const int32_t n = ReadInt();
  // None returns false without marking the archive, so HasError separates it from a real failure,
  // and reading can go on with the next value.
  if (m_bError || n == -1) return false;
  const int64_t left = static_cast<int64_t>(m_iBufEnd - m_iBufPos) + m_iRemaining;
  if (n < 0 || n > maxLength || n > left) {
    m_bError = true;
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return Read(out.data(), out.size()) == out.size();
}
