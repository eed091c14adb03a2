/*
 * Holds a small RGB or RGBA image and moves it between memory, archives and chunk files, packing
 * the pixels as runs of 32-bit words. An archive load decodes while it reads; a chunk load walks
 * compressed runs with CheckRuns, keeps a copy of them and leaves it to DecodePending to expand
 * them. Methods that read or paint existing pixels therefore call DecodePending before they look
 * at m_pBitmapData. A new header goes in through Free, so pixels and kept runs match the size they
 * were made for. The painting methods clip or scale an engine bitmap onto this one and hand each
 * covered pixel to BlendPixel.
 */
#include "game/world/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/byte_io.h"
#include "platform/engine/archive.h"
#include "platform/engine/bitmap.h"
#include "platform/engine/chunk_file.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"

namespace {
constexpr const char* kHeaderError = "Failed to load bitmap header";
constexpr const char* kDataError = "Failed to load bitmap data";
constexpr const char* kCorrupt = "Corrupted bitmap compression";
constexpr const char* kFileEnd = "Illegal file end";
constexpr const char* kSerializeHeader = "Failed to serialize bitmap header";

// The runs of a compressed stream, read through whichever container holds
// them. ReadCode and ReadWords answer false when the bytes are not there.
// The pixels need not be cleared first: a stream that stops early leaves
// the words it did not reach at zero.
template <class ReadCode, class ReadWords>
const char* DecodeRunsInto(std::uint8_t* data, std::size_t words, std::size_t& at, ReadCode readCode,
                           ReadWords readWords) {
  std::int64_t remaining = static_cast<std::int64_t>(words);
  for (;;) {
    if (remaining == 0) return nullptr;
    if (remaining < 0) return kFileEnd;
    std::int32_t code = 0;
    // A failed read counts as code 0, which the encoder does not write, so running out of input
    // and a zero header both end as a corrupt stream.
    if (!readCode(code)) code = 0;
    if (code == 0) return kCorrupt;
    if (code < 0) {
      // Widened before negating, since the lowest int32 has no positive counterpart in 32 bits.
      // The length is compared with remaining before anything is written, so a bad code cannot
      // reach past the pixel memory.
      const std::int64_t count = -static_cast<std::int64_t>(code);
      if (count > remaining) return kCorrupt;
      if (!readWords(data + at * 4, static_cast<std::size_t>(count))) return kCorrupt;
      at += static_cast<std::size_t>(count);
      remaining -= count;
    } else {
      if (code > remaining) return kCorrupt;
      std::uint8_t* run = data + at * 4;
      if (!readWords(run, 1)) return kCorrupt;
      // The run doubles what it has written so far until it is complete.
      const std::size_t bytes = static_cast<std::size_t>(code) * 4;
      // A code of 5 means 20 bytes: one word is read, then 4, 8 and finally 4 bytes are copied,
      // the min keeping the last copy inside the run. Source and target do not overlap, because a
      // copy is no longer than what is already written.
      for (std::size_t done = 4; done < bytes; done *= 2) std::memcpy(run + done, run, std::min(done, bytes - done));
      at += static_cast<std::size_t>(code);
      remaining -= code;
    }
  }
}
template <class ReadCode, class ReadWords>
const char* DecodeRuns(std::uint8_t* data, std::size_t words, ReadCode readCode, ReadWords readWords) {
  std::size_t at = 0;
  const char* failure = DecodeRunsInto(data, words, at, readCode, readWords);
  // The position counts only completed runs, so words half written by a failed read are cleared
  // along with those not reached.
  if (failure) std::memset(data + at * 4, 0, (words - at) * 4);
  return failure;
}

// The runs of a bitmap of size bytes held in memory (avail bytes at in),
// then the size % 4 tail bytes, decoded into data; the failure's text or
// null. What the runs do not reach is left zero.
const char* DecodeFromMemory(std::uint8_t* data, std::size_t size, const std::uint8_t* in, std::size_t avail) {
  // Both readers test the space left before they advance this position, so it stays within avail
  // and the unsigned difference avail - at cannot wrap.
  std::size_t at = 0;
  const char* failure = DecodeRuns(
      data, size / 4,
      [&](std::int32_t& code) {
        if (avail - at < 4) return false;
        code = static_cast<std::int32_t>(byte_io::LoadU32(in + at));
        at += 4;
        return true;
      },
      [&](std::uint8_t* to, std::size_t count) {
        // Dividing the space left, rather than multiplying count, keeps the test free of overflow.
        if ((avail - at) / 4 < count) return false;
        std::memcpy(to, in + at, count * 4);
        at += count * 4;
        return true;
      });
  // A 3 x 3 RGB bitmap has 27 bytes: the runs give six words, and three raw bytes follow that land
  // at offset 24.
  const std::size_t tail = size % 4;
  if (!failure && tail != 0) {
    if (avail - at < tail)
      failure = kDataError;
    else
      std::memcpy(data + size / 4 * 4, in + at, tail);
  }
  // DecodeRuns clears whole words only, so after a failure the tail needs its own clearing.
  if (failure && tail != 0) std::memset(data + size / 4 * 4, 0, tail);
  return failure;
}

// Walks the run headers (and the tail bytes) a decode of a bitmap of size
// bytes would read, writing nothing: the failure the decode would report,
// or null with the bytes it would take in used.
const char* CheckRuns(std::size_t size, const std::uint8_t* in, std::size_t avail, std::size_t* used) {
  // Each header's place follows from the one before. A map is mostly
  // repeats, whose next header lies a fixed 8 bytes on: taken as a branch
  // (well predicted), the walk goes on to the next header without waiting
  // for this one's load, and the checks follow behind.
  std::size_t at = 0;
  // The limits tested in this walk must stay the same as those of DecodeFromMemory, because
  // DecodePending later ignores the decoder's result and relies on this check.
  std::int64_t remaining = static_cast<std::int64_t>(size / 4);
  while (remaining > 0) {
    if (avail - at < 4) return kCorrupt;
    const std::int64_t code = static_cast<std::int32_t>(byte_io::LoadU32(in + at));
    if (code > 0) {
      // A repeat: the header and one word.
      if ((code > remaining) | (avail - at < 8)) return kCorrupt;
      at += 8;
      remaining -= code;
      continue;
    }
    // A list of -code words after the header.
    if ((code == 0) | (-code > remaining) || (avail - at - 4) / 4 < static_cast<std::size_t>(-code)) return kCorrupt;
    // A code of -3 takes 4 + 12 = 16 bytes of input. The code is negative, so adding it below
    // lowers remaining by 3.
    at += 4 + static_cast<std::size_t>(-code) * 4;
    remaining += code;
  }
  if (avail - at < size % 4) return kDataError;
  *used = at + size % 4;
  return nullptr;
}
}  // namespace

cBitmap::~cBitmap() { Free(); }

bool cBitmap::IsHeaderValid() const {
  // Zero width or height passes and gives a valid bitmap without pixels. At the upper limit 2048 x
  // 2048 x 4 is 16777216 bytes, which still fits the int lengths passed to the chunk file.
  return m_iWidth >= 0 && m_iWidth <= kMaxSize && m_iHeight >= 0 && m_iHeight <= kMaxSize &&
         (m_iBytesPerPixel == 3 || m_iBytesPerPixel == 4);
}

std::size_t cBitmap::GetDataSize() const {
  if (m_iWidth <= 0 || m_iHeight <= 0 || m_iBytesPerPixel <= 0) return 0;
  return static_cast<std::size_t>(m_iWidth) * static_cast<std::size_t>(m_iHeight) *
         static_cast<std::size_t>(m_iBytesPerPixel);
}

// The values are stored even when they are refused, so the header can stay invalid after a false
// result; Allocate then gives it no memory.
bool cBitmap::Create(int width, int height, int bytesPerPixel) {
  Free();
  m_iWidth = width;
  m_iHeight = height;
  m_iBytesPerPixel = bytesPerPixel;
  return IsHeaderValid();
}

void cBitmap::Allocate() {
  // Kept runs become pixels here, and the test that follows then leaves them as they are instead
  // of handing out a blank image.
  DecodePending();
  if (m_pBitmapData) return;
  // Only a valid header gets memory: an invalid one may describe any size.
  if (!IsHeaderValid()) return;
  const std::size_t size = GetDataSize();
  if (size == 0) return;
  m_pBitmapData = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (!m_pBitmapData) Vision::Error.FatalError("malloc failed (variable: %s)", "m_pBitmapData");
}

// Kept runs are not looked at: the loads that call this have just gone through SetHeader, which
// freed both forms. The memory holds arbitrary bytes, so each caller has to write or clear all of
// it, on failure too.
void cBitmap::AllocateUncleared() {
  if (m_pBitmapData || !IsHeaderValid()) return;
  const std::size_t size = GetDataSize();
  if (size == 0) return;
  m_pBitmapData = static_cast<std::uint8_t*>(std::malloc(size));
  if (!m_pBitmapData) Vision::Error.FatalError("malloc failed (variable: %s)", "m_pBitmapData");
}

void cBitmap::Free() {
  std::free(m_pBitmapData);
  m_pBitmapData = nullptr;
  // Swapping with an empty temporary gives the memory back, which clear() need not do.
  std::vector<std::uint8_t>().swap(m_PendingRuns);
}

// Runs even for const readers, which is why the two members it changes are mutable. The size still
// matches the runs, because Create and SetHeader drop them when they change the header, and runs
// are kept only for a size above 0.
void cBitmap::DecodePending() const {
  if (m_PendingRuns.empty()) return;
  const std::size_t size = GetDataSize();
  if (!m_pBitmapData) {
    m_pBitmapData = static_cast<std::uint8_t*>(std::malloc(size));
    if (!m_pBitmapData) Vision::Error.FatalError("malloc failed (variable: %s)", "m_pBitmapData");
  }
  // Checked when they were read: the decode takes exactly these bytes.
  DecodeFromMemory(m_pBitmapData, size, m_PendingRuns.data(), m_PendingRuns.size());
  std::vector<std::uint8_t>().swap(m_PendingRuns);
}

void cBitmap::HeaderBytes(std::uint8_t out[kHeaderBytes]) const {
  byte_io::StoreU16(out, static_cast<std::uint16_t>(m_iWidth));
  byte_io::StoreU16(out + 2, static_cast<std::uint16_t>(m_iHeight));
  out[4] = static_cast<std::uint8_t>(m_iBytesPerPixel);
  out[5] = m_iReserved;
}

void cBitmap::SetHeader(const std::uint8_t in[kHeaderBytes]) {
  Free();
  // Read back as signed 16-bit values: a stored 0xFFFF becomes -1, which IsHeaderValid refuses.
  m_iWidth = static_cast<std::int16_t>(byte_io::LoadU16(in));
  m_iHeight = static_cast<std::int16_t>(byte_io::LoadU16(in + 2));
  m_iBytesPerPixel = in[4];
  m_iReserved = in[5];
}

std::string cBitmap::MisfitOf(const Shape* required) const {
  if (!required) return {};
  // A valid header has 3 or 4 bytes a pixel, which is all "either" asks.
  const int bytesPerPixel = required->bytesPerPixel == 0 ? m_iBytesPerPixel : required->bytesPerPixel;
  if (m_iWidth == required->width && m_iHeight == required->height && m_iBytesPerPixel == bytesPerPixel) return {};
  const auto shape = [](int w, int h, int b) {
    return std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(b);
  };
  return "Bitmap of " + shape(m_iWidth, m_iHeight, m_iBytesPerPixel) + " where " +
         shape(required->width, required->height, bytesPerPixel) + " belongs";
}

// Each pass of the outer loop emits one run: a repeat if the words at p start with enough equal
// ones, otherwise a literal that stops where four equal words begin. The words A B B B B C come
// out as -1 A, 4 B, -1 C.
std::vector<std::uint8_t> cBitmap::EncodeWords(const std::uint8_t* data, std::size_t words) {
  std::vector<std::uint8_t> out;
  byte_io::ByteWriter writer(out);
  auto word = [data](std::size_t i) { return byte_io::LoadU32(data + i * 4); };
  std::size_t p = 0;
  while (p < words) {
    const std::size_t left = words - p;
    std::uint32_t value = word(p);
    std::int64_t code = -1;
    bool repeat = true;
    std::int64_t equal = 0;
    for (std::size_t i = 1; i < left; ++i) {
      const std::uint32_t w = word(p + i);
      const std::int64_t si = static_cast<std::int64_t>(i);
      if (repeat) {
        if (w == value) {
          code = si + 1;
          continue;
        }
        // Two or three equal words followed by something else are not worth a run of their own and
        // open a literal instead. At the very end of the data they do stay a repeat, since nothing
        // follows to turn them.
        if (code >= 4) break;
        // The literal so far ends before the word that starts a new group.
        repeat = false;
        value = w;
        equal = 1;
        code = -(si - equal + 1);
        continue;
      }
      if (w == value) {
        ++equal;
      } else {
        value = w;
        equal = 1;
      }
      // The group of equal words in progress is left out of the literal. For A B B C C C C, at i =
      // 6 equal is 4 and code is -(6 - 4 + 1) = -3: A B B is written and the next pass starts at
      // the first C. If the data ends inside a shorter group, that group likewise goes to the next
      // pass.
      code = -(si - equal + 1);
      // Four equal words start a run of their own.
      if (equal >= 4) break;
    }
    // This is at least 1, so the outer loop always moves on: code starts at -1, and equal never
    // exceeds si.
    const std::size_t length = static_cast<std::size_t>(code < 0 ? -code : code);
    writer.I32(static_cast<std::int32_t>(code));
    if (code > 0)
      writer.Bytes(data + p * 4, 4);
    else
      writer.Bytes(data + p * 4, length * 4);
    p += length;
  }
  return out;
}

bool cBitmap::SerializeArchive(VArchive& ar, std::string& error, const Shape* required) {
  std::uint8_t header[kHeaderBytes];
  if (ar.IsLoading()) {
    if (ar.Read(header, kHeaderBytes) != static_cast<std::size_t>(kHeaderBytes)) {
      error = kHeaderError;
      return false;
    }
    // The old pixels go here, so a load that fails later does not bring the previous image back.
    SetHeader(header);
    if (!IsHeaderValid()) {
      error = kHeaderError;
      return false;
    }
    if (std::string misfit = MisfitOf(required); !misfit.empty()) {
      error = misfit;
      return false;
    }
    std::int8_t compressed = 0;
    if (ar.Read(&compressed, 1) != 1) {
      // With no flag to read, the bitmap still ends up with zeroed pixels of the stored size.
      Allocate();
      error = kDataError;
      return false;
    }
    // The runs write every pixel (or clear what they did not reach).
    if (compressed == 0)
      Allocate();
    else
      AllocateUncleared();
    const std::size_t size = GetDataSize();
    if (compressed == 0) {
      if (size > 0 && ar.Read(m_pBitmapData, size) != size) {
        error = kDataError;
        return false;
      }
      return true;
    }
    // An archive is decoded as it is read, with no runs kept for later. For an empty bitmap the
    // pointer is null, but the word count is 0 and the decoder returns at once.
    const char* failure = DecodeRuns(
        m_pBitmapData, size / 4,
        [&ar](std::int32_t& code) {
          code = ar.ReadInt();
          return !ar.HasError();
        },
        [&ar](std::uint8_t* to, std::size_t count) { return ar.Read(to, count * 4) == count * 4; });
    // The one to three bytes past the last whole word follow the runs raw.
    if (!failure && size % 4 != 0 && ar.Read(m_pBitmapData + size / 4 * 4, size % 4) != size % 4) failure = kDataError;
    // The memory was not cleared when it was allocated, so a tail that was not fully read has to
    // be zeroed here.
    if (failure && size % 4 != 0) std::memset(m_pBitmapData + size / 4 * 4, 0, size % 4);
    if (failure) {
      error = failure;
      return false;
    }
    return true;
  }

  DecodePending();
  const std::size_t size = GetDataSize();
  // Tested before the first write, so a bitmap that cannot be saved puts nothing into the archive.
  if (!IsHeaderValid() || (size > 0 && !m_pBitmapData)) {
    error = "Failed to save bitmap";
    return false;
  }
  HeaderBytes(header);
  ar.Write(header, kHeaderBytes);
  const std::int8_t compressed = 1;
  ar.Write(&compressed, 1);
  if (size > 0) {
    const std::vector<std::uint8_t> runs = EncodeWords(m_pBitmapData, size / 4);
    ar.Write(runs.data(), runs.size());
    if (size % 4 != 0) ar.Write(m_pBitmapData + size / 4 * 4, size % 4);
  }
  if (ar.HasError()) {
    error = "Failed to save bitmap";
    return false;
  }
  return true;
}

bool cBitmap::SerializeChunk(VChunkFile& file, bool compress, const Shape* required) {
  std::uint8_t header[kHeaderBytes];
  if (file.IsLoading()) {
    // The one byte beyond the header is the compression flag.
    if (file.GetRemainingChunkBytes() < kHeaderBytes + 1) {
      file.SetError(kSerializeHeader);
      return false;
    }
    file.Read(header, kHeaderBytes);
    SetHeader(header);
    if (!IsHeaderValid()) {
      file.SetError(kSerializeHeader);
      return false;
    }
    if (std::string misfit = MisfitOf(required); !misfit.empty()) {
      file.SetError(misfit.c_str());
      return false;
    }
    std::int8_t flag = 0;
    file.Read(&flag, 1);
    // From here on the parameter holds the stored flag; what the caller passed matters only for a
    // save.
    compress = flag != 0;
    const std::size_t size = GetDataSize();
    if (!compress) {
      // Compared before reading, so a raw map that is cut short leaves zeroed pixels rather than a
      // partial image.
      if (static_cast<std::size_t>(file.GetRemainingChunkBytes()) < size) {
        Allocate();
        file.SetError(kDataError);
        return false;
      }
      // Read over whole.
      AllocateUncleared();
      if (size > 0) file.Read(m_pBitmapData, static_cast<int>(size));
      return !file.HasError();
    }
    // The runs are read in place. Every one is checked against the size and
    // what the chunk still holds, so a broken map fails the load with the
    // bitmap's own message; valid runs are kept for the first reader.
    const std::uint8_t* runs = file.ReadBytes(0);
    if (!runs) return false;
    const auto avail = static_cast<std::size_t>(file.GetRemainingChunkBytes());
    std::size_t used = 0;
    const char* failure = CheckRuns(size, runs, avail, &used);
    if (!failure) {
      if (size > 0) m_PendingRuns.assign(runs, runs + used);
      file.ReadBytes(static_cast<int>(used));
      return !file.HasError();
    }
    // A failed load keeps what the runs reached, the rest zero.
    AllocateUncleared();
    // The decoder's own result is dropped, as CheckRuns has already named the failure that is
    // reported below.
    if (m_pBitmapData) DecodeFromMemory(m_pBitmapData, size, runs, avail);
    file.SetError(failure);
    return false;
  }

  DecodePending();
  HeaderBytes(header);
  file.Write(header, kHeaderBytes);
  const std::size_t size = GetDataSize();
  if (!IsHeaderValid() || (size > 0 && !m_pBitmapData)) {
    file.SetError(kSerializeHeader);
    return false;
  }
  const std::int8_t flag = compress ? 1 : 0;
  file.Write(&flag, 1);
  if (size > 0) {
    if (compress) {
      const std::vector<std::uint8_t> runs = EncodeWords(m_pBitmapData, size / 4);
      file.Write(runs.data(), static_cast<int>(runs.size()));
      if (size % 4 != 0) file.Write(m_pBitmapData + size / 4 * 4, static_cast<int>(size % 4));
    } else {
      file.Write(m_pBitmapData, static_cast<int>(size));
    }
  }
  return !file.HasError();
}

bool cBitmap::Fill(const VColorRef& color) {
  DecodePending();
  if (!m_pBitmapData) return false;
  // The division cannot be by zero: pixel memory is only given to a header with 3 or 4 bytes per
  // pixel.
  const std::size_t pixels = GetDataSize() / static_cast<std::size_t>(m_iBytesPerPixel);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* p = m_pBitmapData + i * static_cast<std::size_t>(m_iBytesPerPixel);
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    if (m_iBytesPerPixel == 4) p[3] = color.a;
  }
  return true;
}

VColorRef cBitmap::LookupTexel(int x, int y) const {
  DecodePending();
  if (!m_pBitmapData || m_iWidth <= 0 || m_iHeight <= 0) return VColorRef(0, 0, 0, 0);
  // std::clamp needs its low bound not to exceed the high one, which the size test above ensures.
  x = std::clamp(x, 0, m_iWidth - 1);
  y = std::clamp(y, 0, m_iHeight - 1);
  const std::uint8_t* p =
      m_pBitmapData + (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_iWidth) + static_cast<std::size_t>(x)) *
                          static_cast<std::size_t>(m_iBytesPerPixel);
  return VColorRef(p[0], p[1], p[2], m_iBytesPerPixel == 4 ? p[3] : 255);
}

// Computes in floats on the 0 to 255 scale and writes back only the channels whose bit is set in
// mask. The destination is copied first, so each result uses the old pixel values.
void cBitmap::BlendPixel(std::uint8_t* d, const VColorRef& source, float s, int mode, int mask) const {
  float c[4] = {static_cast<float>(source.r), static_cast<float>(source.g), static_cast<float>(source.b),
                static_cast<float>(source.a)};
  const float dst[4] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]),
                        m_iBytesPerPixel == 4 ? static_cast<float>(d[3]) : 255.0f};
  const int channels = (mask & 8) ? 4 : 3;
  switch (mode) {
    case 1:
      // With strength 0.5, a source of 200 on a destination of 180 gives 280, which the final loop
      // cuts to 255.
      for (int i = 0; i < channels; ++i) c[i] = s * c[i] + dst[i];
      break;
    case 2:
      // With strength 0.5, a source of 200 taken from 50 gives -50, which ends as 0.
      for (int i = 0; i < channels; ++i) c[i] = dst[i] - s * c[i];
      break;
    case 4:
      s /= 255.0f;
      for (int i = 0; i < channels; ++i) c[i] = dst[i] * c[i] * s;
      [[fallthrough]];
    case 3: {
      const float t = s * c[3];
      for (int i = 0; i < 3; ++i) c[i] = (t * c[i] + (1.0f - t) * dst[i]) * s;
      break;
    }
    default:
      // Strength scales the three colours only; alpha, if the mask asks for it, is copied from the
      // source as it is.
      for (int i = 0; i < 3; ++i) c[i] *= s;
      break;
  }
  for (int i = 0; i < m_iBytesPerPixel && i < 4; ++i) {
    if (!(mask & (1 << i))) continue;
    // The value is brought into range before the cast, because converting a float outside the
    // target type's range is undefined.
    float v = c[i];
    if (v > 255.0f)
      v = 255.0f;
    else if (!(v >= 0.0f))  // NaN too
      v = 0.0f;
    d[i] = static_cast<std::uint8_t>(v);
  }
}

bool cBitmap::Blit(const VisBitmap_cl* source, int x, int y, float strength, int mode, int channelMask) {
  DecodePending();
  if (!source || source->GetWidth() <= 0 || source->GetHeight() <= 0 || !m_pBitmapData) return false;
  if (x >= m_iWidth || y >= m_iHeight) return false;
  // Summed in 64 bits, as a large offset plus the width could overflow an int. A source 16 wide
  // covers nothing at x = -16 (sum 0) and a single column at x = -15 (sum 1).
  if (static_cast<std::int64_t>(source->GetWidth()) + x < 1 || static_cast<std::int64_t>(source->GetHeight()) + y < 1)
    return false;
  // An RGB pixel has no fourth byte, so the alpha bit is dropped before blending.
  if (m_iBytesPerPixel == 3) channelMask &= ~8;
  // The covered rectangle is half open. A source 16 wide at x = -4 paints columns 0 to 11 and
  // reads source columns 4 to 15, since dx - x undoes the offset.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + source->GetWidth(), m_iWidth));
  const int y1 =
      static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + source->GetHeight(), m_iHeight));
  for (int dy = y0; dy < y1; ++dy)
    for (int dx = x0; dx < x1; ++dx) {
      VColorRef texel;
      source->LookupTexelColor(texel, dx - x, dy - y);
      BlendPixel(m_pBitmapData + (static_cast<std::size_t>(dy) * static_cast<std::size_t>(m_iWidth) +
                                  static_cast<std::size_t>(dx)) *
                                     static_cast<std::size_t>(m_iBytesPerPixel),
                 texel, strength, mode, channelMask);
    }
  return true;
}

bool cBitmap::BlitScaled(const VisBitmap_cl* source, float left, float top, float right, float bottom, float strength,
                         int mode, int channelMask) {
  DecodePending();
  // Written so NaN fails every test.
  if (!(right >= 0.0f) || !(bottom >= 0.0f) || !(left <= 1.0f) || !(top <= 1.0f) || !(right > left) || !(bottom > top))
    return false;
  if (!source || source->GetWidth() <= 0 || source->GetHeight() <= 0 || !m_pBitmapData || m_iWidth <= 0 ||
      m_iHeight <= 0)
    return false;
  if (m_iBytesPerPixel == 3) channelMask &= ~8;
  // Fractions as pixel indices, clamped while still floats.
  auto index = [](float fraction, int size) {
    // With size 8, a fraction of 0.5 gives 4, while 1.0 would give 8 and is held at 7. The first
    // test is written so that NaN yields 0 instead of reaching the cast.
    const float f = fraction * static_cast<float>(size);
    if (!(f > 0.0f)) return 0;
    if (f >= static_cast<float>(size - 1)) return size - 1;
    return static_cast<int>(f);
  };
  const int x0 = index(left, m_iWidth), x1 = index(right, m_iWidth);
  const int y0 = index(top, m_iHeight), y1 = index(bottom, m_iHeight);
  // One destination pixel's step through the source, as a fraction of it. A rectangle from 0 to
  // 0.5 on a bitmap 8 wide covers 4 pixels, so each step is 0.25. The divisor is above 0 because
  // right > left was required earlier.
  const float du = 1.0f / ((right - left) * static_cast<float>(m_iWidth));
  const float dv = 1.0f / ((bottom - top) * static_cast<float>(m_iHeight));
  // Skips the part of the source that lies off the left edge: with left = -0.5 and right = 0.5,
  // painting starts at 0.5, halfway across the source.
  const float u0 = left < 0.0f ? -left / (right - left) : 0.0f;
  float v = top < 0.0f ? -top / (bottom - top) : 0.0f;
  for (int dy = y0; dy <= y1; ++dy, v += dv) {
    float u = u0;
    for (int dx = x0; dx <= x1; ++dx, u += du) {
      VColorRef texel;
      // The running fractions may reach or pass 1 on the last column or row; index then holds them
      // at the last source texel.
      source->LookupTexelColor(texel, index(u, source->GetWidth()), index(v, source->GetHeight()));
      BlendPixel(m_pBitmapData + (static_cast<std::size_t>(dy) * static_cast<std::size_t>(m_iWidth) +
                                  static_cast<std::size_t>(dx)) *
                                     static_cast<std::size_t>(m_iBytesPerPixel),
                 texel, strength, mode, channelMask);
    }
  }
  return true;
}
