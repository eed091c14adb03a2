#include "platform/base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using whole_file::Outcome;

namespace {
struct OpenFile {
  explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) size = st.st_size;
  }
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
  std::int64_t size = -1;  // as judged at the open
};
}  // namespace

// The size judged at the open against the caller's limit: a file up to the
// limit arrives whole, one byte more is refused without a byte read.
TEST(WholeFile, AFileUpToItsLimitIsReadWholeAndALargerOneIsRefusedUnread) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::int64_t limit;
    Outcome expected;
  };
  const Case cases[] = {
      {"empty", 0, 16, Outcome::kWhole},
      {"small", 5, 16, Outcome::kWhole},
      {"exactly the limit", 16, 16, Outcome::kWhole},
      {"one byte over the limit", 17, 16, Outcome::kTooLarge},
      {"a limit of nothing takes only an empty file", 1, 0, Outcome::kTooLarge},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content(c.bytes, '\0');
    for (std::size_t i = 0; i < c.bytes; ++i) content[i] = static_cast<char>('a' + i % 26);
    OpenFile file(dir.Write("f", content));
    ASSERT_GE(file.fd, 0);
    int reads = 0;
    const whole_file::ReadAt counted = [&](void* buffer, std::size_t size, std::int64_t at) -> std::int64_t {
      ++reads;
      return ::pread(file.fd, buffer, size, at);
    };
    std::string bytes = "left over";
    const whole_file::Result r = whole_file::Read(counted, file.size, c.limit, bytes);
    EXPECT_EQ(r.outcome, c.expected);
    EXPECT_EQ(r.size, static_cast<std::int64_t>(c.bytes));
    if (c.expected == Outcome::kWhole) {
      EXPECT_EQ(bytes, content);
      EXPECT_TRUE(r.Reason().empty());
    } else {
      EXPECT_TRUE(bytes.empty());
      EXPECT_EQ(reads, 0);
      EXPECT_EQ(r.Reason(), "it is " + std::to_string(c.bytes) + " bytes, more than the " + std::to_string(c.limit) +
                                " such a file may have");
    }
  }
}

// A sparse file of 3 GiB (nothing on disk, every byte readable as a zero) is
// refused by its size alone: nothing is allocated for it or read.
TEST(WholeFile, AHugeSparseFileIsRefusedWithoutAReadOrAnAllocation) {
  TempDir dir;
  const std::string path = dir.Write("huge", std::string("head"));
  ASSERT_EQ(::truncate(path.c_str(), std::int64_t{3} << 30), 0);
  OpenFile file(path);
  ASSERT_EQ(file.size, std::int64_t{3} << 30);
  std::vector<std::uint8_t> bytes;
  const whole_file::Result r = whole_file::ReadDescriptor(file.fd, file.size, 1 << 20, bytes);
  EXPECT_EQ(r.outcome, Outcome::kTooLarge);
  EXPECT_EQ(r.got, 0);
  EXPECT_EQ(bytes.capacity(), 0u);
  EXPECT_NE(r.Reason().find("3221225472 bytes, more than the 1048576"), std::string::npos) << r.Reason();
}

// A file that grows while it is read (another writer appends between the
// reads) is read to the size it had when it was judged and no further; one
// that shrinks gives what it still held and says it ended early.
TEST(WholeFile, AFileIsReadToItsJudgedSizeWhetherItGrowsOrShrinksMeanwhile) {
  TempDir dir;
  const std::string path = dir.Write("growing", std::string(4096, 'x'));
  {
    OpenFile file(path);
    const int appender = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appender, 0);
    std::int64_t asked = 0;
    const whole_file::ReadAt growing = [&](void* buffer, std::size_t size, std::int64_t at) -> std::int64_t {
      // The writer appends more than was there before every read, and each
      // read hands out at most 1000 bytes.
      const std::string more(8192, 'y');
      EXPECT_EQ(::write(appender, more.data(), more.size()), static_cast<ssize_t>(more.size()));
      asked = std::max<std::int64_t>(asked, at + static_cast<std::int64_t>(size));
      return ::pread(file.fd, buffer, std::min<std::size_t>(size, 1000), at);
    };
    std::string bytes;
    const whole_file::Result r = whole_file::Read(growing, file.size, 1 << 20, bytes);
    ::close(appender);
    EXPECT_EQ(r.outcome, Outcome::kWhole);
    EXPECT_EQ(bytes, std::string(4096, 'x'));
    EXPECT_EQ(asked, 4096);
  }
  {
    OpenFile file(path);
    const std::int64_t judged = file.size;
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    std::string bytes;
    const whole_file::Result r = whole_file::ReadDescriptor(file.fd, judged, judged, bytes, 2);
    EXPECT_EQ(r.outcome, Outcome::kCutShort);
    EXPECT_EQ(r.got, 100);
    EXPECT_EQ(bytes, std::string(100, 'x') + std::string(2, '\0'));
    EXPECT_EQ(r.Reason(), "it ended after 100 of its " + std::to_string(judged) + " bytes");
  }
}

// A read that fails partway (a disk error, the stream's own failure) ends the
// read at once with what arrived and the reason; an interrupted read is
// simply asked again.
TEST(WholeFile, AFailedReadIsReportedWithItsReasonAndAnInterruptedOneGoesOn) {
  const std::string content = "0123456789";
  int calls = 0;
  const whole_file::ReadAt failing = [&](void* buffer, std::size_t size, std::int64_t at) -> std::int64_t {
    ++calls;
    if (calls == 1) {
      errno = EINTR;
      return -1;
    }
    if (at >= 4) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min<std::size_t>(size, 4);
    content.copy(static_cast<char*>(buffer), n, static_cast<std::size_t>(at));
    return static_cast<std::int64_t>(n);
  };
  std::string bytes;
  const whole_file::Result r = whole_file::Read(failing, 10, 10, bytes);
  EXPECT_EQ(r.outcome, Outcome::kFailed);
  EXPECT_EQ(r.got, 4);
  EXPECT_EQ(bytes, "0123");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(r.Reason(), "reading it failed after 4 of its 10 bytes (Input/output error)");

  // A source that claims more than it was asked for is not believed.
  const whole_file::ReadAt lying = [](void*, std::size_t size, std::int64_t) -> std::int64_t {
    return static_cast<std::int64_t>(size) + 1;
  };
  EXPECT_EQ(whole_file::Read(lying, 10, 10, bytes).outcome, Outcome::kFailed);
}
