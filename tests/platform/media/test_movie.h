#pragma once
// Writes small MPEG-1 movies for the video tests: every frame has a top
// half of one colour and a bottom half of another, so the tests can check
// both the colour order and which row comes first.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace test_movie {

struct Rgb {
  uint8_t r, g, b;
};

struct Frame {
  Rgb top;
  Rgb bottom;
};

// Writes the frames as an MPEG program stream at 25 frames per second;
// false when the encoder is not there or a step fails.
inline bool Write(const std::string& path, int width, int height, const std::vector<Frame>& frames) {
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!codec) return false;
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mpeg", path.c_str()) < 0) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  bool ok = ctx && st && frame && pkt && sws;
  if (ok) {
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = 3;
    ctx->max_b_frames = 0;
    ctx->bit_rate = 2000000;
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 2;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(ctx, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, ctx) >= 0;
  }
  if (ok) {
    st->time_base = ctx->time_base;
    ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
  }
  if (ok) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(fmt, pkt);
    }
  };
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    for (int y = 0; y < height; ++y) {
      const Rgb& c = y < height / 2 ? frames[i].top : frames[i].bottom;
      for (int x = 0; x < width; ++x) {
        uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    }
    ok = av_frame_make_writable(frame) >= 0;
    const uint8_t* src[1] = {rgb.data()};
    int srcStride[1] = {width * 3};
    if (ok) sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
    frame->pts = static_cast<int64_t>(i);
    ok = ok && avcodec_send_frame(ctx, frame) >= 0;
    drain();
  }
  if (ok) {
    avcodec_send_frame(ctx, nullptr);
    drain();
    ok = av_write_trailer(fmt) >= 0;
  }
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  if (fmt && fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

// Colours far enough apart that the codec's rounding cannot confuse them.
inline std::vector<Frame> ColourFrames() {
  return {
      {{220, 20, 20}, {20, 20, 220}},  {{20, 220, 20}, {220, 220, 20}}, {{20, 20, 220}, {220, 20, 20}},
      {{220, 220, 220}, {20, 20, 20}}, {{220, 20, 220}, {20, 220, 20}}, {{20, 220, 220}, {220, 120, 20}},
  };
}

// The movie's bytes cut a few bytes into the first slice of its first
// picture (the MPEG start code 00 00 01 01): a movie cut short inside its
// first frame. Empty when the bytes hold no slice.
inline std::vector<char> CutInFirstFrame(const std::vector<char>& bytes) {
  for (size_t i = 0; i + 12 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 1)
      return std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i + 8));
  return {};
}

inline bool Near(int a, int b) { return a - b <= 24 && b - a <= 24; }

}  // namespace test_movie
