#include "platform/media/video_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/win32/name_gate.h"

namespace {
// Larger movies are refused: the frame buffers are sized from the file.
constexpr int kMaxSide = 4096;

void QuietLibraryLog() {
  // Damaged files make the decoders complain on stderr; the caller learns
  // of the failure from the results instead.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

class FrameSample : public IMediaSample {
 public:
  FrameSample(const uint8_t* bytes, long length) : m_pBytes(bytes), m_iLength(length) {}
  HRESULT GetPointer(const uint8_t** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = m_pBytes;
    return S_OK;
  }
  long GetActualDataLength() override { return m_iLength; }

 private:
  const uint8_t* m_pBytes;
  long m_iLength;
};
}  // namespace

struct VideoSource::Decoder {
  // The movie's file, opened at the gate and read through callbacks: the
  // library is never handed the name, so it can neither wait on a pipe nor
  // take the name for a protocol of its own.
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool flushing = false;
  bool finished = false;
  // The decoded frame waiting for delivery (the first one after Open).
  bool pending = false;
  double frameSeconds = 0.04;
  double nextTime = 0.0;
  int width = 0, height = 0, pitch = 0;
  // What the decoding met, for the note at the end: frames decoded, those
  // the decoder had to patch up or that could not be converted, and data
  // it could not take (a damaged packet, a read error before the end).
  int frames = 0;
  int damagedFrames = 0;
  bool damagedData = false;
  std::vector<uint8_t> rows;    // top-down, packed
  std::vector<uint8_t> sample;  // bottom-up, padded to pitch

  ~Decoder() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    if (fd >= 0) ::close(fd);
  }

  static int ReadFile(void* opaque, uint8_t* buffer, int size) {
    const int fd = static_cast<Decoder*>(opaque)->fd;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return AVERROR(errno);
      return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
  }

  static int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<Decoder*>(opaque)->fd;
    if (whence == AVSEEK_SIZE) {
      struct stat st;
      return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
  }

  // The file at the gate, and the library's reader over it; false (errno
  // set) when the gate refuses it or memory runs out.
  bool OpenFile(const char* file) {
    fd = name_gate::OpenName(file, O_RDONLY);
    if (fd < 0) return false;
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    if (buffer) io = avio_alloc_context(buffer, kBufferBytes, 0, this, &ReadFile, nullptr, &SeekFile);
    if (!io) av_free(buffer);
    format = io ? avformat_alloc_context() : nullptr;
    if (!format) {
      errno = ENOMEM;
      return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
  }

  // The next decoded frame into `frame`; false at the end of the movie or
  // on an error the decoder cannot get past.
  bool DecodeNext() {
    while (!finished) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        ++frames;
        if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) ++damagedFrames;
        return true;
      }
      if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) damagedData = true;
      if (r != AVERROR(EAGAIN) || flushing) break;
      r = av_read_frame(format, packet);
      if (r < 0) {
        // End of the file (or a read error): drain what the decoder holds.
        if (r != AVERROR_EOF) damagedData = true;
        avcodec_send_packet(codec, nullptr);
        flushing = true;
        continue;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is skipped; the decoder resynchronises.
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) damagedData = true;
        r = avcodec_send_packet(codec, packet);
        if (r < 0 && r != AVERROR(EAGAIN)) damagedData = true;
      }
      av_packet_unref(packet);
    }
    finished = true;
    return false;
  }

  // Why a movie that played to its end may not be the movie it should be;
  // empty when it decoded whole and had more than one frame.
  std::string EndNote() const {
    if (damagedFrames > 0 || damagedData)
      return "its data is damaged or cut short; " + std::to_string(damagedFrames) + " of the " +
             std::to_string(frames) + " frames it played did not decode whole";
    // Another format in a movie's place (a picture) plays as one frame.
    if (frames == 1)
      return std::string("it ended after its first frame (its file read as ") + format->iformat->name + ")";
    return {};
  }

  double FrameTime() const {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return -1.0;
    return pts * av_q2d(format->streams[stream]->time_base);
  }

  // Converts `frame` into `sample`; false when the frame cannot be scaled.
  bool Convert() {
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide) return false;
    // A frame of another size is scaled to the size agreed at Open.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                  height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    uint8_t* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 3, 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != height) return false;
    for (int y = 0; y < height; ++y)
      std::memcpy(sample.data() + static_cast<size_t>(height - 1 - y) * pitch,
                  rows.data() + static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3);
    return true;
  }
};

VideoSource::VideoSource(IVideoRendererFilter* renderer) : m_pRenderer(renderer) { QuietLibraryLog(); }

VideoSource::~VideoSource() { Stop(); }

HRESULT VideoSource::Refuse(HRESULT result, std::string why) {
  m_LastError = std::move(why);
  return result;
}

HRESULT VideoSource::Open(const char* file) {
  Stop();
  m_pDecoder.reset();
  m_iWidth = m_iHeight = 0;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.clear();
  }
  m_LastError.clear();
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_EndNote.clear();
  }
  if (!file || !m_pRenderer) return E_POINTER;

  auto d = std::make_unique<Decoder>();
  if (!d->OpenFile(file)) {
    if (errno == ENOMEM) return Refuse(E_OUTOFMEMORY, "no memory for its reader");
    return Refuse(VFW_E_CANNOT_RENDER, errno == ENOENT ? "it is not there" : "it is not a regular file");
  }
  if (avformat_open_input(&d->format, nullptr, nullptr, nullptr) < 0)
    return Refuse(VFW_E_CANNOT_RENDER, "it is not a movie file that can be read");
  if (avformat_find_stream_info(d->format, nullptr) < 0)
    return Refuse(VFW_E_CANNOT_RENDER, "its streams cannot be read");
  const AVCodec* codec = nullptr;
  d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (d->stream < 0 || !codec) return Refuse(VFW_E_CANNOT_RENDER, "it holds no video stream that can be decoded");
  d->codec = avcodec_alloc_context3(codec);
  if (!d->codec) return Refuse(E_OUTOFMEMORY, "no memory for its decoder");
  AVStream* st = d->format->streams[d->stream];
  if (avcodec_parameters_to_context(d->codec, st->codecpar) < 0)
    return Refuse(VFW_E_CANNOT_RENDER, "its video stream's parameters are refused by the decoder");
  d->codec->thread_count = 1;
  if (avcodec_open2(d->codec, codec, nullptr) < 0)
    return Refuse(VFW_E_CANNOT_RENDER, "its video decoder cannot be opened");
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->packet || !d->frame) return Refuse(E_OUTOFMEMORY, "no memory for its frames");

  // The first frame proves the movie decodes and gives its real size.
  if (!d->DecodeNext()) return Refuse(VFW_E_CANNOT_RENDER, "its first frame does not decode");
  d->width = d->frame->width;
  d->height = d->frame->height;
  if (d->width <= 0 || d->height <= 0 || d->width > kMaxSide || d->height > kMaxSide)
    return Refuse(VFW_E_CANNOT_RENDER, "its frame size is outside 1.." + std::to_string(kMaxSide) + " pixels a side");
  d->pitch = (d->width * 3 + 3) & ~3;
  d->rows.assign(static_cast<size_t>(d->width) * d->height * 3, 0);
  d->sample.assign(static_cast<size_t>(d->pitch) * d->height, 0);
  if (!d->Convert()) return Refuse(VFW_E_CANNOT_RENDER, "its first frame cannot be converted");
  d->pending = true;
  AVRational rate = av_guess_frame_rate(d->format, st, nullptr);
  if (rate.num > 0 && rate.den > 0) d->frameSeconds = av_q2d(av_inv_q(rate));
  // A broken rate must neither race through the movie nor stall it.
  if (!(d->frameSeconds >= 0.001 && d->frameSeconds <= 1.0)) d->frameSeconds = 0.04;
  double first = d->FrameTime();
  d->nextTime = first >= 0.0 ? first : 0.0;

  AM_MEDIA_TYPE type;
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  type.formattype = FORMAT_VideoInfo;
  type.videoInfo.AvgTimePerFrame = static_cast<int64_t>(d->frameSeconds * 1e7);
  type.videoInfo.bmiHeader.biWidth = d->width;
  type.videoInfo.bmiHeader.biHeight = d->height;
  type.videoInfo.bmiHeader.biBitCount = 24;
  type.videoInfo.bmiHeader.biSizeImage = static_cast<uint32_t>(d->sample.size());
  if (FAILED(m_pRenderer->CheckMediaType(&type)))
    return Refuse(VFW_E_TYPE_NOT_ACCEPTED, "the renderer does not take its frames");
  HRESULT hr = m_pRenderer->SetMediaType(&type);
  if (FAILED(hr)) return Refuse(hr, "the renderer does not take its frames");

  m_iWidth = d->width;
  m_iHeight = d->height;
  m_pDecoder = std::move(d);
  return S_OK;
}

HRESULT VideoSource::Run() {
  if (!m_pDecoder) return E_FAIL;
  if (m_Thread.joinable()) return S_OK;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bStop = false;
  }
  m_Thread = std::thread([this] { StreamLoop(); });
  return S_OK;
}

HRESULT VideoSource::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bStop = true;
  }
  m_Wake.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  return S_OK;
}

std::string VideoSource::GetEndNote() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_EndNote;
}

HRESULT VideoSource::GetEvent(long* code, long timeoutMs) {
  if (!code) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_Lock);
  if (m_Events.empty() && timeoutMs > 0)
    m_Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_Events.empty(); });
  if (m_Events.empty()) return E_ABORT;
  *code = m_Events.front();
  m_Events.pop_front();
  return S_OK;
}

void VideoSource::PostEvent(long code) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(code);
  }
  m_Wake.notify_all();
}

void VideoSource::StreamLoop() {
  using Clock = std::chrono::steady_clock;
  Decoder& d = *m_pDecoder;
  if (d.finished && !d.pending) return;
  // The movie clock starts (or resumes) at the frame that is due next.
  const Clock::time_point start = Clock::now();
  const double origin = d.nextTime;
  for (;;) {
    if (!d.pending) {
      bool converted = false;
      while (!converted && d.DecodeNext()) {
        converted = d.Convert();
        if (!converted) ++d.damagedFrames;  // skipped
      }
      if (!converted) {
        {
          std::lock_guard<std::mutex> lock(m_Lock);
          m_EndNote = d.EndNote();
        }
        PostEvent(EC_COMPLETE);
        return;
      }
      double t = d.FrameTime();
      // Time stamps that step back or leap ahead fall back to the frame rate.
      d.nextTime = t >= d.nextTime && t - d.nextTime <= 1.0 ? t : d.nextTime + d.frameSeconds;
      d.pending = true;
    }
    auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d.nextTime - origin));
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      if (m_Wake.wait_until(lock, due, [this] { return m_bStop; })) return;
    }
    FrameSample sample(d.sample.data(), static_cast<long>(d.sample.size()));
    m_pRenderer->DoRenderSample(&sample);
    d.pending = false;
  }
}
