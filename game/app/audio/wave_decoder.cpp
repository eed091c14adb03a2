#include "game/app/audio/wave_decoder.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/base/byte_io.h"

namespace {

using byte_io::LoadU16;
using byte_io::LoadU32;

struct cWaveState final : cAudioDecoderState {
  bool inData = false;      // the file position is inside the data chunk
  uint32_t bytesLeft = 0;   // in the data chunk, or the body of the last chunk header read
  bool oddBody = false;     // that body has an odd size
  int32_t searchStart = 0;  // the file position right after the format chunk
  // Where the samples start and how many there are, once the data chunk is
  // found: a loop starts over there rather than walking the chunks again,
  // and what follows the samples is not walked at all (a file may go on
  // with anything, a long run of zeros included, that no sound uses).
  int32_t dataStart = -1;
  uint32_t dataBytes = 0;
  bool pastData = false;  // the samples were played to their end
  // The data chunk claims more than the file holds: what is there plays.
  bool cutShort = false;
  uint32_t claimed = 0;  // the data chunk's own size
  uint32_t held = 0;     // the bytes of it the file holds
};

bool ReadExactly(cFileInterface* files, FileHandle file, void* buffer, int bytes) {
  int got = bytes;
  return files->Read(file, buffer, &got) && got == bytes;
}

bool IsChunkId(const uint8_t* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

// Reads the next chunk header into header; *got is the count delivered (0 at
// the end of the file). After an odd-sized body a standard writer adds a pad
// byte, an older one does not: the header is taken where its id reads as
// one.
bool ReadChunkHeader(cFileInterface* files, FileHandle file, bool oddBody, uint8_t* header, int* got) {
  *got = 8;
  if (!files->Read(file, header, got)) return false;
  if (!oddBody || *got == 0 || (*got == 8 && IsChunkId(header))) return true;
  if (header[0] != 0) return true;  // not a pad byte
  std::memmove(header, header + 1, 7);
  if (*got < 8) {
    *got -= 1;
    return true;
  }
  int more = 1;
  if (!files->Read(file, header + 7, &more)) return false;
  *got = 7 + more;
  return true;
}

}  // namespace

cWaveDecoder& WaveDecoder() {
  static cWaveDecoder decoder;
  return decoder;
}

bool cWaveDecoder::Open(cAudioDecoderState** state, cFileInterface* files, FileHandle file, int* channels,
                        int* bits, int* rate) {
  if (!state) return false;
  *state = nullptr;
  if (!files || !file || !channels || !bits || !rate) return false;
  uint8_t header[12];
  if (!ReadExactly(files, file, header, 8) || std::memcmp(header, "RIFF", 4) != 0) return false;
  if (!ReadExactly(files, file, header, 4) || std::memcmp(header, "WAVE", 4) != 0) return false;
  if (!ReadExactly(files, file, header, 8) || std::memcmp(header, "fmt ", 4) != 0) return false;
  const uint32_t size = LoadU32(header + 4);
  // Only these sizes are understood, so nothing is read or allocated on the
  // file's word for any other.
  if (size != 14 && size != 16 && size != 18) return false;
  uint8_t body[18];
  if (!ReadExactly(files, file, body, static_cast<int>(size))) return false;
  if (LoadU16(body) != 1) return false;
  const int start = files->Tell(file);
  if (start < 0) return false;
  auto* s = new cWaveState();
  s->searchStart = start;
  *channels = LoadU16(body + 2);
  *rate = static_cast<int>(LoadU32(body + 4));
  *bits = size == 14 ? 8 : LoadU16(body + 14);
  *state = s;
  return true;
}

bool cWaveDecoder::Decode(cAudioDecoderState** state, cFileInterface* files, FileHandle file, bool* endFlag,
                          void* buffer, int* bytes) {
  if (!state || !*state || !files || !endFlag || !buffer || !bytes || *bytes < 0) return false;
  auto* s = static_cast<cWaveState*>(*state);
  const int capacity = *bytes;
  std::memset(buffer, 0, static_cast<size_t>(capacity));
  bool startedOver = false;
  for (;;) {
    if (s->inData) {
      const int want = static_cast<int>(s->bytesLeft < static_cast<uint32_t>(capacity) ? s->bytesLeft
                                                                                        : static_cast<uint32_t>(capacity));
      int got = want;
      if (want > 0) {
        if (!files->Read(file, buffer, &got)) return false;
        if (got > want || got < 0) return false;
        if (got == 0) {
          // The chunk claims more than the file holds: its end is here.
          s->cutShort = true;
          s->inData = false;
          s->pastData = true;
          s->bytesLeft = 0;
          s->oddBody = false;
          continue;
        }
      }
      *endFlag = false;
      s->bytesLeft -= static_cast<uint32_t>(got);
      if (s->bytesLeft == 0) {
        s->inData = false;
        s->pastData = true;
      }
      *bytes = got;
      return true;
    }

    bool atEnd = s->pastData;
    if (atEnd) {
      s->bytesLeft = 0;
    } else if (s->bytesLeft > static_cast<uint32_t>(INT_MAX)) {
      atEnd = true;  // a body larger than any file we can seek in
    } else if (s->bytesLeft > 0 && !files->Seek(file, FILE_SEEK_CURRENT, static_cast<int>(s->bytesLeft))) {
      atEnd = true;
    }
    s->bytesLeft = 0;
    uint8_t header[8];
    int got = 0;
    if (!atEnd) {
      if (!ReadChunkHeader(files, file, s->oddBody, header, &got)) got = 0;
      // Bytes that are no chunk header (zeros, say) end the chunks: no
      // writer puts a chunk after them, so nothing there is walked.
      atEnd = got == 0 || (got == 8 && !IsChunkId(header));
    }
    s->oddBody = false;
    if (atEnd) {
      *bytes = 0;
      if (*endFlag) return true;
      // Looping: start over from the first chunk after the format chunk. A
      // second end within one call means the file holds no data at all.
      if (startedOver) return false;
      startedOver = true;
      if (s->dataStart >= 0) {
        // The samples again, straight from their start.
        if (!files->Seek(file, FILE_SEEK_BEGIN, s->dataStart)) return false;
        s->inData = true;
        s->pastData = false;
        s->bytesLeft = s->dataBytes;
        continue;
      }
      if (!files->Seek(file, FILE_SEEK_BEGIN, s->searchStart)) return false;
      continue;
    }
    if (got != 8) return false;
    s->bytesLeft = LoadU32(header + 4);
    s->oddBody = (s->bytesLeft & 1) != 0;
    if (std::memcmp(header, "data", 4) == 0) {
      s->inData = true;
      // Known from the start, so a file cut anywhere in its samples is
      // named before any of it plays.
      const int size = files->GetSize(file);
      const int at = files->Tell(file);
      if (size >= 0 && at >= 0 && at <= size && s->bytesLeft > static_cast<uint32_t>(size - at)) {
        s->cutShort = true;
        s->claimed = s->bytesLeft;
        s->held = static_cast<uint32_t>(size - at);
      }
      if (at >= 0 && s->dataStart < 0) {
        s->dataStart = at;
        s->dataBytes = s->cutShort ? s->held : s->bytesLeft;
      }
    }
  }
}

bool WaveCutShort(const cAudioDecoderState* state, uint32_t* claimed, uint32_t* held) {
  const auto* s = dynamic_cast<const cWaveState*>(state);
  if (!s || !s->cutShort) return false;
  if (claimed) *claimed = s->claimed;
  if (held) *held = s->held;
  return true;
}

bool cWaveDecoder::Close(cAudioDecoderState** state) {
  if (!state) return true;
  delete *state;
  *state = nullptr;
  return true;
}
