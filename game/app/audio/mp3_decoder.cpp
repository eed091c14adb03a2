#include "game/app/audio/mp3_decoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/debug_output.h"

namespace {

struct cMp3State final : cAudioDecoderState {
  mpg123_handle* decoder = nullptr;
  std::unique_ptr<cMp3InputAdapter> adapter;
  bool ended = false;                 // the library reported the end of the stream
  std::vector<unsigned char> pending; // a decoded frame that did not fit the last block
  ~cMp3State() override {
    if (decoder) {
      mpg123_close(decoder);
      mpg123_delete(decoder);
    }
  }
};

ssize_t ReadCallback(void* handle, void* buffer, size_t size) {
  auto* adapter = static_cast<cMp3InputAdapter*>(handle);
  int n = static_cast<int>(std::min<size_t>(size, 1 << 30));
  return adapter->Read(buffer, n);
}

// The file interface seeks from the start or from the current position only;
// the library is told not to look at the end (MPG123_NO_PEEK_END).
off_t SeekCallback(void* handle, off_t offset, int whence) {
  auto* adapter = static_cast<cMp3InputAdapter*>(handle);
  cFileInterface* files = adapter->Files();
  if (!files || !adapter->File()) return -1;
  if (whence == SEEK_SET) {
    if (offset < 0 || offset > INT32_MAX || !files->Seek(adapter->File(), FILE_SEEK_BEGIN, static_cast<int>(offset)))
      return -1;
    return offset;
  }
  if (whence == SEEK_CUR) {
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    if (offset != 0) adapter->Seek(static_cast<int>(offset));
    int at = files->Tell(adapter->File());
    return at < 0 ? -1 : at;
  }
  return -1;
}

void Report(int code, mpg123_handle* decoder) {
  std::string text = "Exception caught: [";
  text += code == MPG123_ERR && decoder ? mpg123_strerror(decoder) : mpg123_plain_strerror(code);
  text += "]\n";
  OutputDebugStringA(text.c_str());
}

// Opens the stream from the adapter's present position and reads up to the
// first frame's header.
int Prepare(cMp3State* s) {
  mpg123_close(s->decoder);
  s->ended = false;
  s->pending.clear();
  if (mpg123_open_handle(s->decoder, s->adapter.get()) != MPG123_OK) return MPG123_ERR;
  int rc = mpg123_framebyframe_next(s->decoder);
  return rc == MPG123_NEW_FORMAT ? MPG123_OK : rc;
}

}  // namespace

int cMp3InputAdapter::Read(void* buffer, int size) {
  m_bEnd = false;
  if (m_hFile && m_pFiles && size > 0) {
    int got = size;
    if (m_pFiles->Read(m_hFile, buffer, &got) && got > 0) return std::min(got, size);
  }
  m_bEnd = true;
  return 0;
}

int cMp3InputAdapter::Seek(int offset) {
  m_bEnd = false;
  if (m_hFile && m_pFiles && m_pFiles->Seek(m_hFile, FILE_SEEK_CURRENT, offset)) return offset;
  m_bEnd = true;
  return 0;
}

cMp3Decoder& Mp3Decoder() {
  static cMp3Decoder decoder;
  return decoder;
}

bool cMp3Decoder::Open(cAudioDecoderState** state, cFileInterface* files, FileHandle file, int* channels,
                       int* bits, int* rate) {
  if (!state) return false;
  *state = nullptr;
  if (!files || !file || !channels || !bits || !rate) return false;
  auto s = std::make_unique<cMp3State>();
  s->adapter = std::make_unique<cMp3InputAdapter>(files, file);
  int err = MPG123_OK;
  s->decoder = mpg123_new(nullptr, &err);
  if (!s->decoder) return false;
  mpg123_param(s->decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_PEEK_END, 0.0);
  // 16-bit output at whatever rate and channel count the stream has.
  mpg123_format_none(s->decoder);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(s->decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_replace_reader_handle(s->decoder, &ReadCallback, &SeekCallback, nullptr) != MPG123_OK) return false;
  int rc = Prepare(s.get());
  if (rc != MPG123_OK) {
    Report(rc, s->decoder);
    return false;
  }
  long hz = 0;
  int ch = 0, encoding = 0;
  if (mpg123_getformat(s->decoder, &hz, &ch, &encoding) != MPG123_OK) return false;
  *channels = ch == 2 ? 2 : 1;
  *bits = 16;
  *rate = static_cast<int>(hz);
  *state = s.release();
  return true;
}

bool cMp3Decoder::Decode(cAudioDecoderState** state, cFileInterface* files, FileHandle file, bool* endFlag,
                         void* buffer, int* bytes) {
  if (!state || !*state || !files || !endFlag || !buffer || !bytes || *bytes < 0) return false;
  auto* s = static_cast<cMp3State*>(*state);
  auto* out = static_cast<unsigned char*>(buffer);
  std::memset(out, 0, static_cast<size_t>(*bytes));
  size_t space = static_cast<size_t>(*bytes);
  size_t used = 0;

  if (s->ended) {
    // The last call reached the end: start over from the beginning.
    if (!files->Seek(file, FILE_SEEK_BEGIN, 0)) return false;
    int rc = Prepare(s);
    if (*endFlag) return false;
    if (rc != MPG123_OK) {
      Report(rc, s->decoder);
      return false;
    }
  }
  *endFlag = false;

  if (!s->pending.empty()) {
    if (s->pending.size() > space) {
      *bytes = 0;
      return true;  // the caller's buffer is smaller than one frame
    }
    std::memcpy(out, s->pending.data(), s->pending.size());
    used = s->pending.size();
    s->pending.clear();
    int rc = mpg123_framebyframe_next(s->decoder);
    if (rc == MPG123_DONE || rc == MPG123_NEED_MORE) s->ended = true;
  }

  bool answer = true;
  // Each frame costs at least one library call; a stream that never makes
  // progress is cut off after this many failed attempts in a row.
  int failures = 0;
  while (!s->ended && used < space) {
    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    size_t frameBytes = 0;
    int rc = mpg123_framebyframe_decode(s->decoder, &frameNumber, &audio, &frameBytes);
    if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
      failures = 0;
      if (frameBytes > space - used) {
        // A frame that grew mid-stream: keep it for the next block.
        s->pending.assign(audio, audio + frameBytes);
        break;
      }
      if (frameBytes) std::memcpy(out + used, audio, frameBytes);
      used += frameBytes;
      rc = mpg123_framebyframe_next(s->decoder);
      if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
        if (space - used < frameBytes) break;  // the next frame would not fit
        continue;
      }
    }
    if (rc == MPG123_DONE || rc == MPG123_NEED_MORE) {
      s->ended = true;
      break;
    }
    Report(rc, s->decoder);
    const int code = rc == MPG123_ERR ? mpg123_errcode(s->decoder) : rc;
    if ((code == MPG123_OUT_OF_SYNC || code == MPG123_RESYNC_FAIL || code == MPG123_BAD_DECODER_SETUP ||
         rc == MPG123_ERR) &&
        ++failures < 64) {
      // Skip to the next frame and go on.
      rc = mpg123_framebyframe_next(s->decoder);
      if (rc == MPG123_DONE || rc == MPG123_NEED_MORE) {
        s->ended = true;
        break;
      }
      continue;
    }
    answer = false;
    s->ended = true;
    break;
  }
  *bytes = static_cast<int>(used);
  return answer;
}

bool cMp3Decoder::Close(cAudioDecoderState** state) {
  if (!state) return true;
  delete *state;
  *state = nullptr;
  return true;
}
