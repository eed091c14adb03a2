/*
 * Tests the path of a movie frame from a media sample to a texture. SetMediaType fixes pitch,
 * height, texture and frame buffer; DoRenderSample then copies a sample into that buffer and marks
 * it as new, and UploadFrame moves a marked frame to the texture. The renderer tests feed samples
 * by hand, one of them from a second thread, because the buffer and its flag are shared between
 * streaming and main thread. The movie tests run the whole chain through Open, Update, UploadFrame
 * and Close with files written for the test or taken from the stage folder.
 */
#include "game/world/video_texture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "tests/platform/media/test_movie.h"
#include "tests/support/engine_log_file.h"

namespace fs = std::filesystem;

namespace {

// The bit count stays 24 even when a test passes another subtype, so a refusal comes from the
// GUIDs and not from the header.
AM_MEDIA_TYPE VideoType(int32_t width, int32_t height, MediaGuid subtype = MEDIASUBTYPE_RGB24) {
  AM_MEDIA_TYPE t;
  t.majortype = MEDIATYPE_Video;
  t.subtype = subtype;
  t.formattype = FORMAT_VideoInfo;
  t.videoInfo.bmiHeader.biWidth = width;
  t.videoInfo.bmiHeader.biHeight = height;
  t.videoInfo.bmiHeader.biBitCount = 24;
  return t;
}

// An in-memory sample that owns its bytes; the pointer it hands out is valid only as long as the
// sample lives. Its length is the vector's size, which lets a test deliver a frame that is too
// short.
class BytesSample : public IMediaSample {
 public:
  explicit BytesSample(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  HRESULT GetPointer(const uint8_t** buffer) override {
    *buffer = m_Bytes.data();
    return S_OK;
  }
  long GetActualDataLength() override { return static_cast<long>(m_Bytes.size()); }

 private:
  std::vector<uint8_t> m_Bytes;
};

// A frame of the renderer's pitch, every pixel the given source bytes
// (blue, green, red), the padding bytes set to 0xEE.
BytesSample UniformSample(const cVideoTextureRenderer& r, uint8_t b, uint8_t g, uint8_t red) {
  // Pitch and height come from the renderer, so SetMediaType must have run before a sample is
  // made.
  std::vector<uint8_t> bytes(static_cast<size_t>(r.GetPitch()) * r.GetHeight(), 0xEE);
  for (int y = 0; y < r.GetHeight(); ++y)
    for (int x = 0; x < r.GetWidth(); ++x) {
      // Rows start a pitch apart, not width * 3: at width 321 a row has 963 colour bytes and one
      // padding byte.
      uint8_t* p = bytes.data() + static_cast<size_t>(y) * r.GetPitch() + x * 3;
      p[0] = b;
      p[1] = g;
      p[2] = red;
    }
  return BytesSample(std::move(bytes));
}

// Rows are as long as the texture, not the movie, and a texel takes 4 bytes. In a texture 64 wide,
// pixel (10, 45) starts at (45 * 64 + 10) * 4 = 11560.
const uint8_t* TexturePixel(const VisTextureObject_cl* t, int x, int y) {
  return t->GetPixels().data() + (static_cast<size_t>(y) * t->GetTextureWidth() + x) * 4;
}

TEST(VideoTextureRendererTest, AcceptsOnlyRgb24VideoInfo) {
  // Checking a type needs no target texture, so the renderer has to work here with a null one.
  cVideoTextureRenderer r(nullptr);
  EXPECT_EQ(r.CheckMediaType(nullptr), E_POINTER);
  // A wrong major type or subtype gives E_FAIL, while a matching pair with the wrong format block
  // gives E_INVALIDARG.
  const struct {
    MediaGuid major, sub, format;
    HRESULT expected;
  } cases[] = {
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, S_OK},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, E_FAIL},
      {MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo, E_FAIL},
      {MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_FAIL},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, E_INVALIDARG},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    AM_MEDIA_TYPE t = VideoType(16, 16);
    t.majortype = c.major;
    t.subtype = c.sub;
    t.formattype = c.format;
    EXPECT_EQ(r.CheckMediaType(&t), c.expected) << c.major << " " << c.sub << " " << c.format;
  }
}

TEST(VideoTextureRendererTest, MediaTypeSizesPitchTextureAndBuffer) {
  // Pitch is width * 3 rounded up to a multiple of 4: 321 * 3 = 963 becomes 964, and 3 becomes 4.
  // Texture sides go up to the next power of two, so 320 x 240 needs 512 x 256, while 64 and 1
  // stay as they are. A negative height counts by its absolute value.
  const struct {
    int32_t width, height;
    int pitch, movieHeight, textureWidth, textureHeight;
  } cases[] = {
      {320, 240, 960, 240, 512, 256},
      {321, 240, 964, 240, 512, 256},
      {320, -240, 960, 240, 512, 256},  // top-down rows
      {1, 1, 4, 1, 1, 1},
      {64, 48, 192, 48, 64, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    cVideoTexture video;
    // The renderer works on the video it is given, so it is declared second and destroyed first.
    cVideoTextureRenderer r(&video);
    AM_MEDIA_TYPE t = VideoType(c.width, c.height);
    EXPECT_EQ(r.SetMediaType(&t), S_OK);
    EXPECT_EQ(r.GetPitch(), c.pitch);
    EXPECT_EQ(r.GetHeight(), c.movieHeight);
    int w = 0, h = 0;
    EXPECT_TRUE(video.GetVideoSize(w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.movieHeight);
    ASSERT_NE(video.GetTexture(), nullptr);
    EXPECT_STREQ(video.GetTexture()->GetFilename(), "<video>");
    EXPECT_EQ(video.GetTexture()->GetTextureWidth(), c.textureWidth);
    EXPECT_EQ(video.GetTexture()->GetTextureHeight(), c.textureHeight);
    // The buffer takes a whole frame: a frame is accepted and uploaded.
    BytesSample s = UniformSample(r, 1, 2, 3);
    EXPECT_EQ(r.DoRenderSample(&s), S_OK);
  }
}

TEST(VideoTextureRendererTest, FrameIsCopiedRedFirstSkippingRowPadding) {
  cVideoTexture video;
  cVideoTextureRenderer r(&video);
  // Three pixels take 9 bytes, rounded up to 12, which leaves three padding bytes in each row.
  AM_MEDIA_TYPE t = VideoType(3, 2);
  ASSERT_EQ(r.SetMediaType(&t), S_OK);
  ASSERT_EQ(r.GetPitch(), 12);
  // Rows in delivery order; each pixel distinct, padding bytes 0xEE.
  std::vector<uint8_t> bytes = {10, 20, 30, 11, 21, 31, 12, 22, 32, 0xEE, 0xEE, 0xEE,
                                40, 50, 60, 41, 51, 61, 42, 52, 62, 0xEE, 0xEE, 0xEE};
  BytesSample s(bytes);
  ASSERT_EQ(r.DoRenderSample(&s), S_OK);
  video.UploadFrame();
  const VisTextureObject_cl* tex = video.GetTexture();
  const uint8_t expected[2][3][3] = {{{30, 20, 10}, {31, 21, 11}, {32, 22, 12}},
                                     {{60, 50, 40}, {61, 51, 41}, {62, 52, 42}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = TexturePixel(tex, x, y);
      EXPECT_EQ(p[0], expected[y][x][0]);
      EXPECT_EQ(p[1], expected[y][x][1]);
      EXPECT_EQ(p[2], expected[y][x][2]);
    }
  // Outside the movie's part of the texture nothing is written.
  EXPECT_EQ(TexturePixel(tex, 3, 0)[0], 0);
}

TEST(VideoTextureRendererTest, RefusedSamplesLeaveBufferAndFlagAlone) {
  cVideoTexture video;
  cVideoTextureRenderer r(&video);
  // No buffer yet.
  BytesSample early(std::vector<uint8_t>(64, 1));
  EXPECT_EQ(r.DoRenderSample(&early), E_FAIL);

  AM_MEDIA_TYPE t = VideoType(4, 4);
  ASSERT_EQ(r.SetMediaType(&t), S_OK);
  EXPECT_EQ(r.DoRenderSample(nullptr), E_POINTER);
  // One byte short of pitch x height.
  BytesSample shortSample(std::vector<uint8_t>(12 * 4 - 1, 200));
  EXPECT_EQ(r.DoRenderSample(&shortSample), E_FAIL);
  // Had the short sample been copied or flagged, this upload would bring 200 into the texture
  // instead of leaving 0.
  video.UploadFrame();
  EXPECT_EQ(TexturePixel(video.GetTexture(), 0, 0)[0], 0) << "nothing was marked as a new frame";
}

TEST(VideoTextureRendererTest, FailedTextureCreationLeavesNoBufferInUse) {
  cVideoTexture video;
  cVideoTextureRenderer r(&video);
  AM_MEDIA_TYPE small = VideoType(8, 8);
  ASSERT_EQ(r.SetMediaType(&small), S_OK);
  BytesSample frame = UniformSample(r, 1, 2, 3);
  ASSERT_EQ(r.DoRenderSample(&frame), S_OK);
  // Too wide for any texture: creation fails, and the old 8x8 buffer must
  // not take this movie's frames.
  AM_MEDIA_TYPE huge = VideoType(20000, 8);
  // The call reports S_OK although no texture could be made, so a caller must look at GetTexture
  // to learn of the failure. The movie's size is still recorded.
  ASSERT_EQ(r.SetMediaType(&huge), S_OK);
  EXPECT_EQ(video.GetTexture(), nullptr);
  int w = 0, h = 0;
  video.GetVideoSize(w, h);
  EXPECT_EQ(w, 20000);
  BytesSample big = UniformSample(r, 9, 9, 9);
  // This frame has 60000 * 8 bytes, while the earlier buffer was made for 24 * 8 = 192; copying
  // into it would run far past its end.
  EXPECT_EQ(r.DoRenderSample(&big), E_FAIL);
  video.UploadFrame();  // no texture, no frame: nothing to do, nothing to crash
}

TEST(VideoTextureRendererTest, UploadOnlyWhenANewFrameArrived) {
  cVideoTexture video;
  cVideoTextureRenderer r(&video);
  AM_MEDIA_TYPE t = VideoType(2, 2);
  ASSERT_EQ(r.SetMediaType(&t), S_OK);
  video.UploadFrame();
  EXPECT_EQ(TexturePixel(video.GetTexture(), 0, 0)[0], 0);
  // The last argument is red, which lands in byte 0 of the texel, the one compared below.
  BytesSample first = UniformSample(r, 0, 0, 100);
  ASSERT_EQ(r.DoRenderSample(&first), S_OK);
  BytesSample second = UniformSample(r, 0, 0, 150);
  ASSERT_EQ(r.DoRenderSample(&second), S_OK);  // replaces the first, not yet uploaded
  video.UploadFrame();
  EXPECT_EQ(TexturePixel(video.GetTexture(), 1, 1)[0], 150);
}

// A fake streaming thread hands frames over while the main thread uploads:
// every upload shows one whole frame (run under ThreadSanitizer as well).
TEST(VideoTextureRendererTest, ThreadedHandOffNeverShowsHalfAFrame) {
  cVideoTexture video;
  cVideoTextureRenderer r(&video);
  AM_MEDIA_TYPE t = VideoType(32, 16);
  ASSERT_EQ(r.SetMediaType(&t), S_OK);
  std::atomic<bool> done{false};
  std::thread streaming([&] {
    // Counting stops at 250 so the value fits a byte and never wraps; the check for newer frames
    // relies on values that only rise.
    for (int i = 1; i <= 250; ++i) {
      BytesSample s = UniformSample(r, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
      EXPECT_EQ(r.DoRenderSample(&s), S_OK);
    }
    done = true;
  });
  // The texture is black until the first upload, so 0 is a valid start for the comparison.
  int last = 0;
  while (!done) {
    video.UploadFrame();
    const VisTextureObject_cl* tex = video.GetTexture();
    // The first texel sets the value for the whole picture; a texel that differs would mean two
    // frames were mixed.
    const int v = TexturePixel(tex, 0, 0)[0];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(TexturePixel(tex, x, y)[0], v) << x << "," << y;
    EXPECT_GE(v, last) << "only ever newer frames";
    last = v;
  }
  streaming.join();
  // The loop can end before the last frame was uploaded. After the join no more frames arrive, so
  // one further upload must show frame 250.
  video.UploadFrame();
  EXPECT_EQ(TexturePixel(video.GetTexture(), 31, 15)[0], 250);
}

class VideoTextureMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test gets a folder named after itself, so tests do not touch each other's files;
    // leftovers of an earlier run are removed first.
    dir = fs::path(::testing::TempDir()) /
          ("video_texture_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    movie = (dir / "colours.mpg").string();
    ASSERT_TRUE(test_movie::Write(movie, 64, 48, test_movie::ColourFrames()));
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string movie;
};

TEST_F(VideoTextureMovieTest, PlaysIntoTheTextureUntilTheEnd) {
  cVideoTexture video;
  EXPECT_FALSE(video.Update()) << "nothing open";
  // With true as second argument the movie opens paused, and its size and texture are already
  // known before it runs.
  ASSERT_TRUE(video.Open(movie.c_str(), true));
  int w = 0, h = 0;
  video.GetVideoSize(w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  ASSERT_NE(video.GetTexture(), nullptr);
  EXPECT_EQ(video.GetTexture()->GetTextureWidth(), 64);
  EXPECT_EQ(video.GetTexture()->GetTextureHeight(), 64);
  EXPECT_TRUE(video.Update()) << "paused, still running";
  // A null name opens nothing new but sets the paused movie going.
  ASSERT_TRUE(video.Open(nullptr));

  // Frame loop: upload until the movie reports its end (a bounded wait).
  bool ended = false;
  // 3000 rounds of at least 2 ms give the movie 6 seconds or more, and a movie that never ends
  // fails the test instead of hanging it.
  for (int i = 0; i < 3000 && !ended; ++i) {
    if (!video.Update()) {
      ended = true;
    } else {
      video.UploadFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_TRUE(ended);
  // Update returns false for the end a single time and true afterwards, so a caller has to act on
  // that one answer.
  EXPECT_TRUE(video.Update()) << "the end is reported once";
  video.UploadFrame();
  // The last frame, red first; the buffer's first row is the movie's bottom.
  const auto last = test_movie::ColourFrames().back();
  // Rows 2 and 45 of the 48 lie well inside the bottom and top colour areas. The comparison allows
  // a tolerance because MPEG compression does not keep colours exact.
  const uint8_t* bottom = TexturePixel(video.GetTexture(), 10, 2);
  const uint8_t* top = TexturePixel(video.GetTexture(), 10, 45);
  EXPECT_TRUE(test_movie::Near(bottom[0], last.bottom.r) && test_movie::Near(bottom[1], last.bottom.g) &&
              test_movie::Near(bottom[2], last.bottom.b))
      << int(bottom[0]) << "," << int(bottom[1]) << "," << int(bottom[2]);
  EXPECT_TRUE(test_movie::Near(top[0], last.top.r) && test_movie::Near(top[1], last.top.g) &&
              test_movie::Near(top[2], last.top.b))
      << int(top[0]) << "," << int(top[1]) << "," << int(top[2]);
  video.Close();
  EXPECT_FALSE(video.Update());
  EXPECT_FALSE(video.Open(nullptr)) << "nothing left to run";
}

TEST_F(VideoTextureMovieTest, FileNameIsFoundThroughTheDataFolders) {
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(dir.string().c_str());
  cVideoTexture video;
  // The file on disk is named in lower case, so the search also has to ignore case.
  EXPECT_TRUE(video.Open("COLOURS.MPG", true));
  // The folder list is global and the test's folder is about to be deleted, so the entry is taken
  // out again.
  Vision::File.RemoveAllDataDirectories();
}

TEST_F(VideoTextureMovieTest, UnplayableFileFailsOpenAndReleasesEverything) {
  cVideoTexture video;
  ASSERT_TRUE(video.Open(movie.c_str(), true));
  // A failed Open does not fall back to the movie that was open before: that one is closed, so
  // there is nothing left to update or resume.
  EXPECT_FALSE(video.Open((dir / "missing.mpg").string().c_str()));
  EXPECT_FALSE(video.Update());
  EXPECT_FALSE(video.Open(nullptr));
}

// A movie that is there but plays only in part (here cut short inside
// its first frame) ends like any other, and is named in vision.log with its file and
// why; a whole one is not.
TEST_F(VideoTextureMovieTest, AMovieThatEndsDamagedIsNamed) {
  std::ifstream in(movie, std::ios::binary);
  const std::vector<char> bytes = test_movie::CutInFirstFrame({std::istreambuf_iterator<char>(in), {}});
  ASSERT_FALSE(bytes.empty());
  const std::string cut = (dir / "cut.mpg").string();
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before it is opened as a movie.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (const std::string& file : {movie, cut}) {
    SCOPED_TRACE(file);
    EngineLogFile log;
    cVideoTexture video;
    // Opening succeeds for the cut file too; the damage only comes to light while it plays.
    ASSERT_TRUE(video.Open(file.c_str()));
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
      ended = !video.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(log.Count("Movie \"" + file + "\": its data is damaged or cut short; "), file == cut ? 1 : 0)
        << log.Text();
    // The wider search makes sure the damage line is the only one about a movie, and that the
    // whole movie leaves none.
    EXPECT_EQ(log.Count("Movie \""), file == cut ? 1 : 0) << log.Text();
  }
}

TEST_F(VideoTextureMovieTest, ClosingWhilePlayingStopsTheThread) {
  cVideoTexture video;
  ASSERT_TRUE(video.Open(movie.c_str()));
  video.Close();
  // After Close there may be no texture or frame left, and an upload must still do no harm.
  video.UploadFrame();
  // Reopening closes the running movie first.
  ASSERT_TRUE(video.Open(movie.c_str()));
  // The movie is still playing when the test ends, so the destructor has to stop it as well.
  ASSERT_TRUE(video.Open(movie.c_str()));
}

}  // namespace

namespace {

// The demo install tree's intro movies play from start to end.
TEST(VideoTextureStagedTest, IntroMoviesPlayToTheEnd) {
  for (const char* name : {"gfx/screens/intro/intro_logo.mpg", "gfx/screens/intro/intro.mpg"}) {
    SCOPED_TRACE(name);
    cVideoTexture video;
    ASSERT_TRUE(video.Open((std::string(VELMORA_STAGE_DIR) + "/" + name).c_str()));
    int w = 0, h = 0;
    video.GetVideoSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ASSERT_NE(video.GetTexture(), nullptr);
    EXPECT_EQ(video.GetTexture()->GetTextureWidth(), 512);
    EXPECT_EQ(video.GetTexture()->GetTextureHeight(), 256);
    bool ended = false;
    // 2000 rounds of at least 5 ms allow 10 seconds or more for a movie.
    for (int i = 0; i < 2000 && !ended; ++i) {
      ended = !video.Update();
      // The upload also runs in the round in which Update reports the end, so a last waiting frame
      // is not lost.
      video.UploadFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended);
  }
}

}  // namespace
