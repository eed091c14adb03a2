/*
 * Plays small movies written to disk through VideoSource and checks what reaches a renderer
 * filter. The fixture gives each test its own folder with one good movie in it; a test opens a
 * file, runs the source, waits for EC_COMPLETE and compares the samples RecordingFilter kept with
 * the frames test_movie describes. Open settles the media type with the filter, so the recorded
 * type is in place before Run brings the first sample. Other tests open files that are unplayable,
 * damaged or not regular files, and check the failure, the line from the name gate or the note
 * left at the end.
 */
#include "platform/media/video_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/name_gate.h"
#include "platform/win32/name_gate_testing.h"
#include "tests/platform/media/test_movie.h"

namespace fs = std::filesystem;

namespace {

// 64 pixels of 3 bytes make rows of 192 bytes, already a multiple of four, so this movie needs no
// padding; the 50-pixel movie in RowsArePaddedToFourBytes covers the other case.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Keeps what the source hands over: the types and, per sample, the first
// pixel of the first and of the last row as delivered (blue, green, red).
class RecordingFilter : public IVideoRendererFilter {
 public:
  // The answer CheckMediaType gives; a test changes it before Open to act as a filter that refuses
  // the type.
  HRESULT accept = S_OK;
  AM_MEDIA_TYPE checked{}, set{};
  int checks = 0, sets = 0;

  struct Seen {
    long length;
    uint8_t first[3];
    uint8_t last[3];
  };

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
    ++checks;
    checked = *type;
    return accept;
  }
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override {
    ++sets;
    set = *type;
    return S_OK;
  }
  // Takes the picture size from the type kept by SetMediaType, so that call has to come before the
  // first sample.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    const uint8_t* p = nullptr;
    EXPECT_EQ(sample->GetPointer(&p), S_OK);
    const int w = set.videoInfo.bmiHeader.biWidth, h = set.videoInfo.bmiHeader.biHeight;
    // Rows round up to four bytes: 50 pixels give 150 bytes, and (150 + 3) & ~3 is 152.
    const long pitch = (w * 3 + 3) & ~3;
    Seen s{sample->GetActualDataLength(), {}, {}};
    // A sample shorter than its picture is recorded by length alone, with zero pixels, because
    // reading its last row would run past the data.
    if (s.length >= pitch * h) {
      std::copy(p, p + 3, s.first);
      std::copy(p + pitch * (h - 1), p + pitch * (h - 1) + 3, s.last);
    }
    // The lock lets samples come from another thread than the one calling Samples, which returns a
    // copy for the same reason.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Seen.push_back(s);
    return S_OK;
  }
  std::vector<Seen> Samples() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Seen;
  }

 private:
  std::mutex m_Lock;
  std::vector<Seen> m_Seen;
};

// Waits for EC_COMPLETE; a guard against a hang, not a timing check.
bool WaitForComplete(VideoSource& source) {
  // 300 waits of 100 ms bound the whole wait at about 30 seconds; an event of another kind is
  // taken and passed over.
  for (int i = 0; i < 300; ++i) {
    long code = 0;
    if (SUCCEEDED(source.GetEvent(&code, 100)) && code == EC_COMPLETE) return true;
  }
  return false;
}

class VideoSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("video_source_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Pipes and links left by a run that broke off would make mkfifo and create_symlink fail on
    // the same names.
    fs::remove_all(dir);
    fs::create_directories(dir);
    movie = (dir / "colours.mpg").string();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can count on the movie
    // being there.
    ASSERT_TRUE(test_movie::Write(movie, kWidth, kHeight, test_movie::ColourFrames()));
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string WriteBytes(const std::string& name, const std::vector<char>& bytes) {
    std::string path = (dir / name).string();
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the path is handed out.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::vector<char> MovieBytes() {
    std::ifstream in(movie, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
  std::string movie;
};

TEST_F(VideoSourceTest, OffersBottomUpRgb24AndDeliversEveryFrameThenCompletes) {
  RecordingFilter filter;
  VideoSource source(&filter);
  ASSERT_EQ(source.Open(movie.c_str()), S_OK);
  EXPECT_EQ(filter.checks, 1);
  EXPECT_EQ(filter.sets, 1);
  EXPECT_EQ(filter.set.majortype, MEDIATYPE_Video);
  EXPECT_EQ(filter.set.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(filter.set.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(filter.set.videoInfo.bmiHeader.biWidth, kWidth);
  EXPECT_EQ(filter.set.videoInfo.bmiHeader.biHeight, kHeight);
  EXPECT_EQ(filter.set.videoInfo.bmiHeader.biBitCount, 24);
  EXPECT_EQ(source.GetWidth(), kWidth);
  // Nothing plays before Run.
  long code = 0;
  // With a wait of 0 this only looks for an event; E_ABORT is the answer when there is none.
  EXPECT_EQ(source.GetEvent(&code, 0), E_ABORT);
  EXPECT_TRUE(filter.Samples().empty());

  ASSERT_EQ(source.Run(), S_OK);
  ASSERT_TRUE(WaitForComplete(source));
  EXPECT_EQ(source.GetEvent(&code, 0), E_ABORT) << "the end is reported once";

  const auto frames = test_movie::ColourFrames();
  const auto seen = filter.Samples();
  // This has to stop the test on a mismatch, because the loop below uses the same index for both
  // lists.
  ASSERT_EQ(seen.size(), frames.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(seen[i].length, kWidth * 3 * kHeight);
    // Blue, green, red; the bottom half's row comes first.
    const auto& b = frames[i].bottom;
    const auto& t = frames[i].top;
    // Colours are compared through Near because MPEG coding and the conversion to RGB do not give
    // back exact values.
    EXPECT_TRUE(test_movie::Near(seen[i].first[0], b.b) && test_movie::Near(seen[i].first[1], b.g) &&
                test_movie::Near(seen[i].first[2], b.r))
        << int(seen[i].first[0]) << "," << int(seen[i].first[1]) << "," << int(seen[i].first[2]);
    EXPECT_TRUE(test_movie::Near(seen[i].last[0], t.b) && test_movie::Near(seen[i].last[1], t.g) &&
                test_movie::Near(seen[i].last[2], t.r))
        << int(seen[i].last[0]) << "," << int(seen[i].last[1]) << "," << int(seen[i].last[2]);
  }
}

TEST_F(VideoSourceTest, RowsArePaddedToFourBytes) {
  const std::string odd = (dir / "odd.mpg").string();
  ASSERT_TRUE(test_movie::Write(odd, 50, 32, {{{200, 0, 0}, {0, 0, 200}}}));
  RecordingFilter filter;
  VideoSource source(&filter);
  ASSERT_EQ(source.Open(odd.c_str()), S_OK);
  // 50 pixels take 150 bytes, padded to 152; 32 such rows make 4864 bytes, and the delivered
  // sample must have the same size as the type announces.
  EXPECT_EQ(filter.set.videoInfo.bmiHeader.biSizeImage, 152u * 32);
  ASSERT_EQ(source.Run(), S_OK);
  ASSERT_TRUE(WaitForComplete(source));
  ASSERT_EQ(filter.Samples().size(), 1u);
  EXPECT_EQ(filter.Samples()[0].length, 152 * 32);
}

TEST_F(VideoSourceTest, RefusedTypeFailsOpenAndNothingRuns) {
  RecordingFilter filter;
  filter.accept = E_FAIL;
  VideoSource source(&filter);
  EXPECT_EQ(source.Open(movie.c_str()), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(filter.sets, 0);
  // A failed Open leaves the source with nothing to run, so Run must report failure and not start
  // a movie the filter refused.
  EXPECT_EQ(source.Run(), E_FAIL);
}

TEST_F(VideoSourceTest, UnplayableFilesFailToOpen) {
  std::vector<char> head = MovieBytes();
  head.resize(40);
  std::vector<char> garbage(4096);
  // The bytes are computed from the index, so the garbage is the same in every run and a failure
  // can be repeated.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", (dir / "missing.mpg").string()},
      {"empty", WriteBytes("empty.mpg", {})},
      {"garbage", WriteBytes("garbage.mpg", garbage)},
      {"first bytes only", WriteBytes("head.mpg", head)},
      {"a folder", dir.string()},
      // Never handed to the library by name: it would wait on the pipe for
      // a writer and read the device without end.
      {"a pipe",
       [this] {
         const std::string pipe = (dir / "pipe.mpg").string();
         EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
         return pipe;
       }()},
      {"a link to /dev/zero",
       [this] {
         fs::create_symlink("/dev/zero", dir / "zero.mpg");
         return (dir / "zero.mpg").string();
       }()},
      {"a link loop",
       [this] {
         // A relative target is looked up in the link's own folder, so this link points to itself.
         fs::create_symlink("loop.mpg", dir / "loop.mpg");
         return (dir / "loop.mpg").string();
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFilter filter;
    VideoSource source(&filter);
    EXPECT_TRUE(FAILED(source.Open(c.path.c_str())));
    EXPECT_EQ(filter.sets, 0);
    EXPECT_EQ(source.Run(), E_FAIL);
  }
}

std::vector<std::string>& GateLines() {
  // The sink is set as a plain function and carries no object of the test, so the lines it records
  // have to live in static storage.
  static std::vector<std::string> lines;
  return lines;
}
bool RecordGateLine(const char* path, const char* reason) {
  GateLines().push_back(std::string(path) + " " + reason);
  return true;
}

// A movie that is no regular file is refused at the gate, which says what
// stands there, before the decoder is handed anything.
TEST_F(VideoSourceTest, AMovieThatIsNoFileIsRefusedAndNamedByTheGate) {
  const name_gate::Sink previous = name_gate::CurrentSink();
  name_gate::SetSink(&RecordGateLine);
  name_gate::ForgetSaid();
  // The list outlives a single test, and the count at the end is exact, so it has to start empty.
  GateLines().clear();
  ASSERT_EQ(::mkfifo((dir / "pipe.mpg").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.mpg");
  fs::create_directory(dir / "folder.mpg");
  fs::create_symlink("loop.mpg", dir / "loop.mpg");
  // The target gone.mpg is not created, which leaves the link itself in place but leading nowhere.
  fs::create_symlink("gone.mpg", dir / "dangling.mpg");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"pipe.mpg", "is not a regular file"},
      {"zero.mpg", "is not a regular file"},
      {"folder.mpg", "is a folder"},
      {"loop.mpg", "is a link that leads round in a loop"},
      {"dangling.mpg", "is a link that leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFilter filter;
    VideoSource source(&filter);
    EXPECT_TRUE(FAILED(source.Open((dir / c.name).c_str())));
    // No media type was even offered, which shows that the refusal came before the source got as
    // far as describing a picture.
    EXPECT_EQ(filter.checks, 0);
    EXPECT_NE(std::find(GateLines().begin(), GateLines().end(), (dir / c.name).string() + " " + c.reason),
              GateLines().end());
  }
  // The five expected lines differ and each was found above, so a total of five means one line per
  // file and no others.
  EXPECT_EQ(GateLines().size(), std::size(cases));
  // The earlier sink goes back in place so that later tests in this process do not write into this
  // list.
  name_gate::SetSink(previous);
}

TEST_F(VideoSourceTest, TruncatedOrDamagedMovieEndsWithoutCrashing) {
  std::vector<char> bytes = MovieBytes();
  std::vector<char> half(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  std::vector<char> damaged = bytes;
  // The first third stays intact so that the file may still be recognised; after it every seventh
  // byte is changed, as XOR with a nonzero value cannot leave a byte as it was.
  for (size_t i = damaged.size() / 3; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  for (const auto& [name, data] : {std::pair{"half", half}, std::pair{"damaged", damaged}}) {
    SCOPED_TRACE(name);
    RecordingFilter filter;
    VideoSource source(&filter);
    // Refusing the file is a valid outcome too; only a file that opens has to play to its end.
    if (FAILED(source.Open(WriteBytes(std::string(name) + ".mpg", data).c_str()))) continue;
    ASSERT_EQ(source.Run(), S_OK);
    EXPECT_TRUE(WaitForComplete(source));
    // Damaged data may decode to a different number of frames, so this is an upper bound with room
    // for two extra.
    EXPECT_LE(filter.Samples().size(), test_movie::ColourFrames().size() + 2);
  }
}

TEST_F(VideoSourceTest, NoSampleArrivesAfterStopAndRunResumes) {
  RecordingFilter filter;
  VideoSource source(&filter);
  ASSERT_EQ(source.Open(movie.c_str()), S_OK);
  ASSERT_EQ(source.Run(), S_OK);
  source.Stop();
  // Stop may fall at different points of the movie from run to run, so the test compares with the
  // count found here and expects no fixed number.
  const size_t atStop = filter.Samples().size();
  long code = 0;
  EXPECT_EQ(source.GetEvent(&code, 200), E_ABORT);
  EXPECT_EQ(filter.Samples().size(), atStop);
  // Run carries on from where Stop left the movie.
  ASSERT_EQ(source.Run(), S_OK);
  ASSERT_TRUE(WaitForComplete(source));
  // The total over both runs equals one full movie; starting over after some frames had been
  // delivered would give more.
  EXPECT_EQ(filter.Samples().size(), test_movie::ColourFrames().size());
}

}  // namespace

namespace {
// A 16 x 8 BMP picture of 24-bit pixels.
std::vector<char> BmpPicture() {
  constexpr int kW = 16, kH = 8, kRow = kW * 3;
  // 54 bytes of headers come before the pixels. A row is 48 bytes, a multiple of four, so it needs
  // no padding, and the whole picture takes 54 + 48 * 8 = 438 bytes.
  std::vector<char> b(54 + kRow * kH, 0x40);
  auto put32 = [&](size_t at, uint32_t v) {
    // Writes the low byte first, as BMP wants, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, kW);
  put32(22, kH);
  // Two 16-bit fields in one write: one plane in the low half, 24 bits per pixel in the high half.
  put32(26, 1 | (24 << 16));
  // The buffer was filled with 0x40, so the remaining header fields must be cleared; the image
  // size at 34 is written after this loop, which would otherwise wipe it.
  for (size_t at = 30; at < 54; at += 4) put32(at, 0);
  put32(34, kRow * kH);
  return b;
}
}  // namespace

// A movie that plays to its end says when it was not a whole movie: one
// whose data is damaged or cut short, and one of a single frame (a
// picture in a movie's place); a whole movie says nothing.
TEST_F(VideoSourceTest, AMovieThatPlaysToItsEndSaysWhenItWasNotWhole) {
  const std::vector<char> cut = test_movie::CutInFirstFrame(MovieBytes());
  ASSERT_FALSE(cut.empty());
  const struct {
    const char* name;
    std::string path;
    std::string note;  // its start
  } cases[] = {
      {"whole", movie, ""},
      {"cut in its first frame", WriteBytes("cut.mpg", cut),
       "its data is damaged or cut short; 1 of the 1 frames it played did not decode whole"},
      {"a picture", WriteBytes("picture.mpg", BmpPicture()),
       "it ended after its first frame (its file read as bmp_pipe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFilter filter;
    VideoSource source(&filter);
    ASSERT_EQ(source.Open(c.path.c_str()), S_OK);
    EXPECT_EQ(source.GetEndNote(), "") << "nothing before the end";
    ASSERT_EQ(source.Run(), S_OK);
    ASSERT_TRUE(WaitForComplete(source));
    const std::string note = source.GetEndNote();
    EXPECT_EQ(note.substr(0, c.note.size()), c.note) << note;
    // Comparing with an empty start passes for whatever note there is, so the whole movie needs
    // this check of its own.
    if (c.note.empty()) {
      EXPECT_EQ(note, "");
    }
    // Opened again, it starts without a note.
    ASSERT_EQ(source.Open(c.path.c_str()), S_OK);
    EXPECT_EQ(source.GetEndNote(), "");
  }
}
