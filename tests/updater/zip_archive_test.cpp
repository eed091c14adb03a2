#include "updater/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "tests/support/temp_dir.h"
#include "tests/updater/name_kinds.h"
#include "tests/updater/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_zip::DosDate;
using testing_zip::Item;
using testing_zip::Noise;
using testing_zip::UtBlock;
using testing_zip::Zip64Kind;

// FILETIME of a UTC calendar time.
uint64_t FileTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return ZipFileTimeFromUnix(timegm(&tm));
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // A short name of its own: the archive holds the paths it unpacks to
    // below 260 characters, and the temp folder may already be long.
    dir_ = temp_.path;
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "base");
  }
  void TearDown() override { ZipSetProgressWindow(nullptr); }
  std::string Make(const std::vector<Item>& items, const char* name = "t.zip") {
    std::string path = (dir_ / name).string();
    EXPECT_TRUE(testing_zip::Write(path, items));
    return path;
  }
  ZipHandle* Open(const std::vector<Item>& items) {
    ZipHandle* h = ZipOpenFromFile(Make(items).c_str(), nullptr);
    EXPECT_NE(h, nullptr);
    if (h) ZipSetBaseFolder(h, Base().c_str());
    return h;
  }
  std::string Base() const { return (dir_ / "base").string(); }
  TempDir temp_{"velmora-zip"};
  fs::path dir_;
};

TEST_F(ZipTest, EntryMinusOneReportsTheCount) {
  std::vector<Item> items;
  for (int i = 0; i < 12; ++i) items.push_back({"f" + std::to_string(i) + ".txt", "x"});
  ZipHandle* h = Open(items);
  ZipEntry e;
  e.name[0] = 'q';
  ASSERT_EQ(ZipGetEntry(h, -1, &e), 0u);
  EXPECT_EQ(e.index, 12);
  EXPECT_STREQ(e.name, "");
  EXPECT_EQ(e.attributes, 0u);
  EXPECT_EQ(ZipGetEntry(h, 12, &e), 0x10000u);
  EXPECT_EQ(ZipGetEntry(h, -2, &e), 0x10000u);
  ASSERT_EQ(ZipGetEntry(h, 11, &e), 0u);
  EXPECT_STREQ(e.name, "f11.txt");
  ASSERT_EQ(ZipGetEntry(h, 3, &e), 0u);  // backwards
  EXPECT_STREQ(e.name, "f3.txt");
  EXPECT_EQ(ZipClose(h), 0u);
}

TEST_F(ZipTest, AttributesFromDosAndUnixHosts) {
  struct Case {
    uint32_t host, external, attributes, unix_mode;
  } cases[] = {
      {0, 0x21, kZipAttrReadOnly | kZipAttrArchive, 0},
      {0, 0x27, kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrArchive, 0},
      {0, 0x10, kZipAttrFolder, 0},
      {0, 0xC0, 0, 0},  // bits beyond the five are dropped
      {11, 0x01, kZipAttrReadOnly, 0},
      // VFAT and Macintosh hosts keep MS-DOS attributes too; read as Unix
      // bits these would be a read-only archive file.
      {14, 0x12, kZipAttrHidden | kZipAttrFolder, 0},
      {14, 0x24, kZipAttrSystem | kZipAttrArchive, 0},
      {7, 0x02, kZipAttrHidden, 0},
      {3, 0040755u << 16, kZipAttrFolder | kZipAttrArchive, 0755},
      {3, 0100444u << 16, kZipAttrReadOnly | kZipAttrArchive, 0444},
      {3, 0100755u << 16, kZipAttrArchive, 0755},
      {19, 0100644u << 16, kZipAttrArchive, 0644},
      // Set-id and sticky bits are read as stored; what a file takes of
      // them is decided as it is written.
      {3, 0107755u << 16, kZipAttrArchive, 07755},
      {3, 0104000u << 16, kZipAttrArchive, 04000},  // no permission bits: not read-only
      // Permission bits of 0 give no mode: not read-only, nothing to set.
      {3, 0100000u << 16, kZipAttrArchive, 0},
      {3, 0, kZipAttrArchive, 0},
  };
  std::vector<Item> items;
  for (const Case& c : cases) {
    Item it{"e" + std::to_string(items.size()), "data"};
    it.host = c.host;
    it.external = c.external;
    items.push_back(it);
  }
  ZipHandle* h = Open(items);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ZipEntry e;
    ASSERT_EQ(ZipGetEntry(h, static_cast<int32_t>(i), &e), 0u);
    EXPECT_EQ(e.attributes, cases[i].attributes) << i;
    EXPECT_EQ(e.unix_mode, cases[i].unix_mode) << i;
    EXPECT_EQ(e.unpacked_size, 4u);
  }
  ZipClose(h);
}

TEST_F(ZipTest, TimesFromDosDateAndExtendedTimestamps) {
  const uint32_t dos = DosDate(2020, 6, 15, 12, 30, 10);
  const uint64_t dos_ft = FileTime(2020, 6, 15, 12, 30, 10);
  Item plain{"plain", "a"};
  Item write_only{"write", "a"};
  write_only.local_extra = UtBlock(1, {1000000000});
  Item all{"all", "a"};
  all.local_extra = std::string("zz\x02\x00zz", 6) + UtBlock(7, {1000000000, 1100000000, 900000000});
  Item cut{"cut", "a"};  // the flags promise three times, the block holds one
  cut.local_extra = UtBlock(7, {1000000000});
  Item negative{"negative", "a"};
  negative.local_extra = UtBlock(1, {-86400});
  for (Item* it : {&plain, &write_only, &all, &cut, &negative}) it->dos_date = dos;
  ZipHandle* h = Open({plain, write_only, all, cut, negative});
  ZipEntry e;
  ASSERT_EQ(ZipGetEntry(h, 0, &e), 0u);
  EXPECT_EQ(e.write_time, dos_ft);
  EXPECT_EQ(e.access_time, dos_ft);
  EXPECT_EQ(e.creation_time, dos_ft);
  ASSERT_EQ(ZipGetEntry(h, 1, &e), 0u);
  EXPECT_EQ(e.write_time, ZipFileTimeFromUnix(1000000000));
  EXPECT_EQ(e.access_time, dos_ft);
  EXPECT_EQ(e.creation_time, dos_ft);
  ASSERT_EQ(ZipGetEntry(h, 2, &e), 0u);
  EXPECT_EQ(e.write_time, ZipFileTimeFromUnix(1000000000));
  EXPECT_EQ(e.access_time, ZipFileTimeFromUnix(1100000000));
  EXPECT_EQ(e.creation_time, ZipFileTimeFromUnix(900000000));
  ASSERT_EQ(ZipGetEntry(h, 3, &e), 0u);
  EXPECT_EQ(e.write_time, ZipFileTimeFromUnix(1000000000));
  EXPECT_EQ(e.access_time, dos_ft);
  ASSERT_EQ(ZipGetEntry(h, 4, &e), 0u);
  EXPECT_EQ(e.write_time, 116444736000000000ull - 864000000000ull);
  EXPECT_EQ(ZipFileTimeFromUnix(0), 116444736000000000ull);
  ZipClose(h);
}

TEST_F(ZipTest, SameEntryTwiceComesFromTheCache) {
  std::string bytes = testing_zip::ReadFile(Make({{"one.txt", "1"}, {"two.txt", "2"}}));
  ZipHandle* h = ZipOpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
  ASSERT_NE(h, nullptr);
  ZipEntry first, again;
  ASSERT_EQ(ZipGetEntry(h, 1, &first), 0u);
  // Once the archive's bytes are gone only what was read can answer.
  std::fill(bytes.begin(), bytes.end(), '\0');
  ASSERT_EQ(ZipGetEntry(h, 1, &again), 0u);
  EXPECT_STREQ(again.name, "two.txt");
  EXPECT_EQ(again.write_time, first.write_time);
  ZipClose(h);
}

TEST_F(ZipTest, NestedFileWithoutFolderEntriesCreatesItsFolders) {
  Item file{"a/b/c.txt", "hello"};
  file.dos_date = DosDate(2019, 1, 2, 3, 4, 6);
  file.external = 0x21;  // read-only
  ZipHandle* h = Open({file});
  ASSERT_EQ(ZipExtractToFile(h, 0, "a/b/c.txt"), 0u);
  fs::path out = dir_ / "base/a/b/c.txt";
  EXPECT_TRUE(fs::is_directory(dir_ / "base/a"));
  EXPECT_EQ(testing_zip::ReadFile(out.string()), "hello");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  std::tm tm{};
  tm.tm_year = 119;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 6;
  EXPECT_EQ(st.st_mtim.tv_sec, timegm(&tm));
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // Unpacking again replaces the read-only file.
  EXPECT_EQ(ZipExtractToFile(h, 0, "a/b/c.txt"), 0u);
  ZipClose(h);
}

TEST_F(ZipTest, UnixProgramKeepsItsExecuteBits) {
  Item prog{"run.sh", "#!/bin/sh\n"};
  prog.host = 3;
  prog.external = 0100755u << 16;
  ZipHandle* h = Open({prog});
  ASSERT_EQ(ZipExtractToFile(h, 0, "run.sh"), 0u);
  struct stat st;
  ASSERT_EQ(stat((dir_ / "base/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ZipClose(h);
}

// A file unpacked over another keeps that one's mode whatever the entry
// says; a new one takes the entry's.
TEST_F(ZipTest, AReplacedFileKeepsItsModeWhateverTheEntrySays) {
  struct Case {
    const char* name;
    uint32_t host, external;
    int existing;  // mode of the file already there; -1: none
    unsigned mode;
  } cases[] = {
      {"windows update over a program", 0, 0x20, 0755, 0755},
      {"windows update over a private file", 0, 0x20, 0600, 0600},
      {"read-only windows entry over a program", 0, 0x21, 0775, 0775},
      {"read-only windows entry over a read-only file", 0, 0x21, 0444, 0444},
      {"unix entry without execute bits over a program", 3, 0100644u << 16, 0755, 0755},
      {"new file from a unix entry", 3, 0100640u << 16, -1, 0640},
      {"new file from windows", 0, 0x20, -1, 0644},
      {"new read-only file from windows", 0, 0x21, -1, 0444},
      {"unix entry of mode 0 over a program", 3, 0100000u << 16, 0755, 0755},
      {"unix entry without attributes over a program", 3, 0, 0750, 0750},
      {"new file from a unix entry of mode 0", 3, 0100000u << 16, -1, 0644},
  };
  std::vector<Item> items;
  for (const Case& c : cases) {
    Item it{c.name, "new contents"};
    it.host = c.host;
    it.external = c.external;
    items.push_back(it);
    if (c.existing >= 0) {
      std::ofstream(dir_ / "base" / c.name) << "old";
      fs::permissions(dir_ / "base" / c.name, static_cast<fs::perms>(c.existing));
    }
  }
  ZipHandle* h = Open(items);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(ZipExtractToFile(h, static_cast<int32_t>(i), cases[i].name), 0u) << cases[i].name;
    fs::path out = dir_ / "base" / cases[i].name;
    EXPECT_EQ(testing_zip::ReadFile(out.string()), "new contents") << cases[i].name;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, cases[i].mode) << cases[i].name;
  }
  ZipClose(h);
}

TEST_F(ZipTest, NamesLeavingTheBaseFolderAreRefused) {
  const char* names[] = {"../evil.txt", "/tmp/abs.txt",       "C:/x.txt", "C:x.txt", "a/../../x.txt",
                         "..\\win.txt", "sub\\..\\..\\w.txt", "..",       "a/.."};
  std::vector<Item> items;
  for (const char* n : names) items.push_back({n, "bad"});
  items.push_back({"../outside/", "", 0, 0x10});
  ZipHandle* h = Open(items);
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(ZipExtractToFile(h, static_cast<int32_t>(i), names[i]), 0x200u) << names[i];
    EXPECT_FALSE(ZipIsSafeEntryName(names[i])) << names[i];
  }
  EXPECT_EQ(ZipExtractToFile(h, static_cast<int32_t>(std::size(names)), "../outside/"), 0x200u);
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "outside"));
  EXPECT_FALSE(fs::exists(dir_ / "win.txt"));
  EXPECT_TRUE(fs::is_empty(dir_ / "base"));
  for (const char* ok : {"a.txt", "a/b/c", "./a", "a..b/c", "dir/"}) EXPECT_TRUE(ZipIsSafeEntryName(ok)) << ok;
  ZipClose(h);
}

// What stands at an entry's name: a link of any kind is replaced by the
// new file and nothing is written where it led; a pipe, a socket or a
// folder is left as it is and the entry is refused at once, never waited
// on or written through.
TEST_F(ZipTest, WhatStandsAtTheTargetIsReplacedOrRefusedNeverWrittenThrough) {
  struct Case {
    const char* kind;
    uint32_t result;
  };
  const Case cases[] = {{"pipe", 0x200}, {"socket", 0x200}, {"folder", 0x200},
                        {"link to /dev/null", 0},  {"link to a file outside", 0}, {"dangling link", 0},
                        {"link loop", 0}};
  const fs::path bait = dir_ / "bait.txt";
  const fs::path gone = dir_ / "gone.txt";
  ZipHandle* h = Open({{"t.txt", "new bytes"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path at = dir_ / "base/t.txt";
    std::error_code ec;
    fs::remove_all(at, ec);
    std::ofstream(bait) << "bait";
    const std::string kind = c.kind;
    if (kind == "pipe") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    }
    if (kind == "socket") {
      ASSERT_TRUE(name_kinds::MakeSocket(at));
    }
    if (kind == "folder") fs::create_directory(at);
    if (kind == "link to /dev/null") fs::create_symlink("/dev/null", at);
    if (kind == "link to a file outside") fs::create_symlink(bait, at);
    if (kind == "dangling link") fs::create_symlink(gone, at);
    if (kind == "link loop") fs::create_symlink(at.filename(), at);
    const auto type = fs::symlink_status(at).type();
    EXPECT_EQ(ZipExtractToFile(h, 0, "t.txt"), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      std::ifstream in(at);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new bytes");
    } else {
      EXPECT_EQ(fs::symlink_status(at).type(), type);
    }
    std::ifstream in(bait);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bait");
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone)));
  }
  ZipClose(h);
}

TEST_F(ZipTest, FolderEntryCreatesItsFolders) {
  ZipHandle* h = Open({{"x/y/", "", 0, 0x10}});
  EXPECT_EQ(ZipExtractToFile(h, 0, "x/y/"), 0u);
  EXPECT_TRUE(fs::is_directory(dir_ / "base/x/y"));
  ZipClose(h);
}

class Recorder : public ZipProgressWindow {
 public:
  explicit Recorder(int stop_after) : stop_after_(stop_after) {}
  void OnUnzipProgress(uint32_t bytes, int32_t* cancel) override {
    EXPECT_EQ(*cancel, 0);
    reports.push_back(bytes);
    if (stop_after_ > 0 && static_cast<int>(reports.size()) >= stop_after_) *cancel = 1;
  }
  void PumpMessages() override { ++pumps; }
  std::vector<uint32_t> reports;
  int pumps = 0;

 private:
  int stop_after_;
};

TEST_F(ZipTest, ProgressAfterEveryChunkAndCancelAfterTheFirst) {
  std::string data = Noise(40000);
  ZipHandle* h = Open({{"big.bin", data}});
  Recorder all(0);
  EXPECT_EQ(ZipSetProgressWindow(&all), nullptr);
  ASSERT_EQ(ZipExtractToFile(h, 0, "big.bin"), 0u);
  EXPECT_EQ(all.reports, (std::vector<uint32_t>{16384, 32768, 40000}));
  EXPECT_EQ(all.pumps, 3);
  EXPECT_EQ(testing_zip::ReadFile((dir_ / "base/big.bin").string()), data);

  Recorder stop(1);
  EXPECT_EQ(ZipSetProgressWindow(&stop), &all);
  ASSERT_EQ(ZipExtractToFile(h, 0, "big.bin"), 0u);
  EXPECT_EQ(stop.reports, (std::vector<uint32_t>{16384}));
  EXPECT_EQ(stop.pumps, 0);
  EXPECT_EQ(fs::file_size(dir_ / "base/big.bin"), 16384u);
  ZipClose(h);
}

TEST_F(ZipTest, MemoryModeHandsOutPartsUntilDone) {
  std::string data = Noise(2500, 7);
  ZipHandle* h = Open({{"m.bin", data}, {"n.bin", "second"}});
  std::string got;
  char buf[1000];
  uint32_t r;
  int parts = 0;
  while ((r = ZipExtractToMemory(h, 0, buf, sizeof buf)) == 0x600) {
    ++parts;
    got.append(buf, sizeof buf > data.size() - got.size() ? data.size() - got.size() : sizeof buf);
  }
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(got, data);
  // Another entry after a half-read one starts that entry afresh.
  EXPECT_EQ(ZipExtractToMemory(h, 0, buf, 10), 0x600u);
  char small[16] = {};
  EXPECT_EQ(ZipExtractToMemory(h, 1, small, sizeof small), 0x600u);
  EXPECT_STREQ(small, "second");
  EXPECT_EQ(ZipExtractToMemory(h, 1, small, sizeof small), 0u);
  EXPECT_EQ(ZipExtractEntry(h, 0, buf, 10, 4), 0x10000u);
  ZipClose(h);
}

TEST_F(ZipTest, ExtractToAnOpenFile) {
  ZipHandle* h = Open({{"d/", "", 0, 0x10}, {"h.txt", "handle data"}});
  FILE* f = std::tmpfile();
  EXPECT_EQ(ZipExtractToHandle(h, 0, f), 0u);  // a folder writes nothing
  EXPECT_EQ(ZipExtractToHandle(h, 1, f), 0u);
  std::rewind(f);
  char buf[32] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 11u);
  EXPECT_STREQ(buf, "handle data");
  std::fclose(f);
  EXPECT_FALSE(fs::exists(dir_ / "base/d"));
  ZipClose(h);
}

TEST_F(ZipTest, FindEntryWithAndWithoutCase) {
  ZipHandle* h = Open({{"Data/One.txt", "1"}, {"two.txt", "2"}});
  int32_t index = 5;
  ZipEntry e;
  EXPECT_EQ(ZipFindEntry(h, "data/one.txt", false, &index, &e), 0x500u);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(e.index, -1);
  ASSERT_EQ(ZipFindEntry(h, "data/one.txt", true, &index, &e), 0u);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(e.name, "Data/One.txt");
  ASSERT_EQ(ZipFindEntry(h, "two.txt", false, &index, nullptr), 0u);
  EXPECT_EQ(index, 1);
  ZipClose(h);
}

// Every entry of an archive as the reader gives it: the record and the bytes.
std::vector<std::pair<ZipEntry, std::string>> ReadAll(const std::string& bytes) {
  std::vector<std::pair<ZipEntry, std::string>> all;
  ZipHandle* h = ZipOpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
  EXPECT_NE(h, nullptr);
  if (!h) return all;
  ZipEntry e;
  EXPECT_EQ(ZipGetEntry(h, -1, &e), 0u);
  const int32_t count = e.index;
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(ZipGetEntry(h, i, &e), 0u) << i;
    std::string data;
    char buf[700];
    uint32_t r;
    size_t before = 0;
    // Memory mode fills the buffer until the entry ends.
    while ((r = ZipExtractToMemory(h, i, buf, sizeof buf)) == 0x600) {
      data.append(buf, std::min(sizeof buf, static_cast<size_t>(e.unpacked_size) - before));
      before = data.size();
    }
    EXPECT_EQ(r, 0u) << e.name;
    all.emplace_back(e, data);
  }
  ZipClose(h);
  return all;
}

bool SameEntry(const ZipEntry& a, const ZipEntry& b) {
  return a.index == b.index && std::strcmp(a.name, b.name) == 0 && a.attributes == b.attributes &&
         a.unix_mode == b.unix_mode && a.write_time == b.write_time && a.access_time == b.access_time &&
         a.creation_time == b.creation_time && a.unpacked_size == b.unpacked_size;
}

// A Zip64 archive reads as the plain archive of the same files: names,
// attributes, times, sizes and bytes, stored or deflated, also behind a stub.
TEST_F(ZipTest, Zip64ArchiveReadsAsThePlainOne) {
  Item program{"bin/run.sh", "#!/bin/sh\necho hi\n", 3, 0100755u << 16};
  Item timed{"timed.txt", "times", 0, 0x21};
  timed.local_extra = UtBlock(7, {1000000000, 1100000000, 900000000});
  const std::vector<Item> items = {
      {"data/", "", 0, 0x10}, {"data/level.txt", "level one"}, program, timed, {"big.bin", Noise(40000, 5)}};
  const auto plain = ReadAll(testing_zip::ReadFile(Make(items)));
  ASSERT_EQ(plain.size(), items.size());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"deflated", testing_zip::Zip64Bytes(items)},
      {"stored", testing_zip::Zip64Bytes(items, true)},
      {"only the unpacked size in Zip64", testing_zip::Zip64Bytes(items, false, Zip64Kind::kUnpackedOnly)},
      {"streamed", testing_zip::Zip64Bytes(items, false, Zip64Kind::kStreamed)},
      {"streamed and stored", testing_zip::Zip64Bytes(items, true, Zip64Kind::kStreamed)},
      {"behind a stub", testing_zip::Zip64Bytes(items, false, Zip64Kind::kSaturated, "#!/bin/sh\nexit 0\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ReadAll(c.bytes);
    ASSERT_EQ(got.size(), plain.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(SameEntry(got[i].first, plain[i].first)) << got[i].first.name;
      EXPECT_EQ(got[i].second, plain[i].second) << got[i].first.name;
    }
  }
}

std::string Le(uint64_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

uint64_t GetLe(const std::string& bytes, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

std::string Changed(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// The plain archive (local entries, directory, end record) rebuilt with only
// the directory records kept, and bytes put in before the given places of
// its local part, the offsets that follow moved to match.
std::string Rebuilt(const std::string& plain, const std::vector<size_t>& kept,
                    const std::vector<std::pair<size_t, std::string>>& inserts = {}) {
  const auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(plain[at + static_cast<size_t>(i)]);
    return v;
  };
  const size_t end = plain.rfind(std::string("PK\x05\x06", 4));
  const size_t directory = le(end + 16, 4);
  const auto moved = [&](size_t offset) {
    size_t by = 0;
    for (const auto& [at, bytes] : inserts) by += at <= offset ? bytes.size() : 0;
    return offset + by;
  };
  std::string out;
  for (size_t at = 0; at <= directory; ++at) {
    for (const auto& [where, bytes] : inserts) {
      if (where == at) out += bytes;
    }
    if (at < directory) out += plain[at];
  }
  std::vector<std::string> records;
  for (size_t at = directory; at < end;) {
    const size_t length = 46 + le(at + 28, 2) + le(at + 30, 2) + le(at + 32, 2);
    records.push_back(Changed(plain.substr(at, length), 42, Le(moved(le(at + 42, 4)), 4)));
    at += length;
  }
  std::string central;
  for (const size_t k : kept) central += records[k];
  const size_t directory_at = out.size();
  return out + central + plain.substr(end, 8) + Le(kept.size(), 2) + Le(kept.size(), 2) + Le(central.size(), 4) +
         Le(directory_at, 4) + plain.substr(end + 20);
}

// An archive whose end record, directory and entries disagree does not
// open, whatever part lies: no entry of it can be had, so none is installed.
TEST_F(ZipTest, ArchivesThatDisagreeWithThemselvesDoNotOpen) {
  const std::vector<Item> items = {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}};
  const std::string plain = testing_zip::ReadFile(Make(items));
  const size_t end = plain.rfind(std::string("PK\x05\x06", 4));
  const size_t directory = plain.find(std::string("PK\x01\x02", 4));
  const size_t third =
      plain.find(std::string("PK\x01\x02", 4), plain.find(std::string("PK\x01\x02", 4), directory + 4) + 4);
  const std::string zip64 = testing_zip::Zip64Bytes(items);
  const size_t end64 = zip64.rfind(std::string("PK\x06\x06", 4));
  const size_t locator = zip64.rfind(std::string("PK\x06\x07", 4));
  const size_t second = plain.find(std::string("PK\x01\x02", 4), directory + 4);
  const size_t second64 = zip64.find(std::string("PK\x01\x02", 4), zip64.find(std::string("PK\x01\x02", 4)) + 4);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      // The count alone, and the count with the directory's size cut to
      // match: the third entry stands between the directory and its end.
      {"end record counts two of three", Changed(plain, end + 8, Le(2, 2) + Le(2, 2))},
      {"end record counts two and sizes the directory to two",
       Changed(plain, end + 8, Le(2, 2) + Le(2, 2) + Le(third - directory, 4))},
      {"end record counts four of three", Changed(plain, end + 8, Le(4, 2) + Le(4, 2))},
      {"directory starts a byte late", Changed(plain, end + 16, Le(directory + 1, 4))},
      {"central name differs from the local one", Changed(plain, plain.find("b.txt"), "B.txt")},
      {"bytes after the end record", plain + "trailing"},
      {"Zip64 end record counts two of three", Changed(zip64, end64 + 24, Le(2, 8) + Le(2, 8))},
      {"Zip64 end record counts two and sizes the directory to two",
       Changed(zip64, end64 + 24,
               Le(2, 8) + Le(2, 8) +
                   Le(zip64.find(
                          std::string("PK\x01\x02", 4),
                          zip64.find(std::string("PK\x01\x02", 4), zip64.find(std::string("PK\x01\x02", 4)) + 4) + 4) -
                          zip64.find(std::string("PK\x01\x02", 4)),
                      8))},
      {"Zip64 locator points into entry data", Changed(zip64, locator + 8, Le(zip64.find("second"), 8))},
      {"Zip64 directory offset overflows", Changed(zip64, end64 + 48, Le(UINT64_MAX - 8, 8))},
      {"Zip64 end record gone", Changed(zip64, end64, "XX")},
      // A self-extracting stub whose length the offsets do not count: every
      // offset points short of what it names.
      {"stub the offsets leave out", "#!/bin/sh\nexit 0\n" + zip64},
      // A directory that agrees with its end record and its entries but
      // leaves out an entry whose bytes still stand before it, where readers
      // that walk the local headers find it.
      {"end record starts at the second entry, count and size cut",
       Changed(plain, end + 8, Le(2, 2) + Le(2, 2) + Le(end - second, 4) + Le(second, 4))},
      {"directory leaves out the middle entry", Rebuilt(plain, {0, 2})},
      {"directory leaves out the first entry", Rebuilt(plain, {1, 2})},
      {"a stub in front of an entry the directory leaves out", Rebuilt(plain, {1, 2}, {{0, "MZ"}})},
      {"Zip64 directory starts at the second entry",
       Changed(zip64, end64 + 24, Le(2, 8) + Le(2, 8) + Le(end64 - second64, 8) + Le(second64, 8))},
      {"bytes between two entries",
       Rebuilt(plain, {0, 1, 2}, {{plain.rfind(std::string("PK\x03\x04", 4), plain.find("c.txt")), "xx"}})},
      {"bytes after the last entry", Rebuilt(plain, {0, 1, 2}, {{directory, "xx"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZipOpenFromMemory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr), nullptr);
    EXPECT_EQ(ZipLastResult(), 0x200u);
    EXPECT_FALSE(ZipLastLibraryText().empty());
  }
  // The archives they came from open whole, rebuilt whole too, and behind a
  // stub their offsets count.
  const std::string rebuilt = Rebuilt(plain, {0, 1, 2}), stubbed = Rebuilt(plain, {0, 1, 2}, {{0, "#!/bin/sh\n"}});
  EXPECT_EQ(rebuilt, plain);
  for (const std::string* sound : {&plain, &zip64, &stubbed}) {
    const auto all = ReadAll(*sound);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].second, "third");
  }
}

// The four bytes before an end record's locator place may end an entry's
// comment: only a Zip64 end record where they point, of the size that ends
// it there, makes them a locator. Archives whose last comment ends so open
// and read whole.
TEST_F(ZipTest, CommentEndingLikeAZip64LocatorIsAComment) {
  // A Zip64 end record stands inside the first entry's data, sized to end
  // anywhere but at the locator.
  const std::string end64 = std::string("PK\x06\x06", 4) + Le(44, 8) + std::string(44, '\0');
  Item a{"a.bin", end64 + "tail"};
  a.stored = true;
  const std::string base = testing_zip::ReadFile(Make({a, {"b.txt", "second"}}));
  const size_t end64_at = base.find(std::string("PK\x06\x06", 4));
  const size_t directory_at = base.find(std::string("PK\x01\x02", 4));
  const std::string locator = std::string("PK\x06\x07", 4) + Le(0, 4);
  struct Case {
    const char* name;
    std::string comment;
  } cases[] = {
      {"pointing at the start", "note " + locator + Le(0, 8) + Le(1, 4)},
      {"pointing at the directory", locator + Le(directory_at, 8) + Le(1, 4)},
      {"pointing past the end", locator + Le(UINT64_MAX, 8) + Le(0, 4)},
      {"pointing at a Zip64 end record that ends elsewhere", locator + Le(end64_at, 8) + Le(1, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item b{"b.txt", "second"};
    b.comment = c.comment;
    const auto all = ReadAll(testing_zip::ReadFile(Make({a, b})));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second, end64 + "tail");
    EXPECT_EQ(all[1].second, "second");
  }
  // The same bytes ending the last record's extra field rather than its
  // comment: libzip would read that field otherwise than other readers.
  Item b{"b.txt", "second"};
  b.comment = std::string("\xFE\xCA\x14\x00", 4) + locator + Le(0, 8) + Le(1, 4);
  std::string in_extra = testing_zip::ReadFile(Make({a, b}));
  const size_t last = in_extra.rfind(std::string("PK\x01\x02", 4));
  in_extra = Changed(in_extra, last + 30, Le(GetLe(in_extra, last + 30, 2) + 24, 2) + Le(0, 2));
  EXPECT_EQ(ZipOpenFromMemory(in_extra.data(), static_cast<uint32_t>(in_extra.size()), nullptr), nullptr);
  EXPECT_EQ(ZipLastLibraryText(), "Zip archive inconsistent");
}

// The plain archive with every entry written as in one pass: flag bit 3
// set, the local header's checksum and sizes zero, and after each entry's
// data the bytes descriptor gives for it (its checksum, packed and unpacked
// size, and its index).
std::string Streamed(const std::string& plain,
                     const std::function<std::string(uint32_t, uint64_t, uint64_t, size_t)>& descriptor) {
  std::string bytes = plain;
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  std::vector<std::pair<size_t, std::string>> inserts;
  size_t index = 0;
  for (size_t at = GetLe(bytes, end + 16, 4); at < end; ++index) {
    const size_t local = GetLe(bytes, at + 42, 4);
    const uint32_t crc = static_cast<uint32_t>(GetLe(bytes, at + 16, 4));
    const uint64_t packed = GetLe(bytes, at + 20, 4), size = GetLe(bytes, at + 24, 4);
    bytes = Changed(bytes, at + 8, Le(GetLe(bytes, at + 8, 2) | 0x08, 2));
    bytes = Changed(bytes, local + 6, Le(GetLe(bytes, local + 6, 2) | 0x08, 2));
    bytes = Changed(bytes, local + 14, std::string(12, '\0'));
    const size_t data_end = local + 30 + GetLe(bytes, local + 26, 2) + GetLe(bytes, local + 28, 2) + packed;
    inserts.emplace_back(data_end, descriptor(crc, packed, size, index));
    at += 46 + GetLe(bytes, at + 28, 2) + GetLe(bytes, at + 30, 2) + GetLe(bytes, at + 32, 2);
  }
  std::vector<size_t> kept(index);
  for (size_t i = 0; i < index; ++i) kept[i] = i;
  return Rebuilt(bytes, kept, inserts);
}

// A data descriptor after an entry's data holds its checksum and sizes, with
// or without its signature, the sizes in 4 bytes or 8. An archive opens when
// each entry's descriptor is one of these forms with the values its directory
// record gives; one that matches none of them (or is missing) refuses it:
// the bytes after such an entry would be read otherwise by other readers.
TEST_F(ZipTest, ADataDescriptorThatMatchesNoneOfItsFormsRefusesTheArchive) {
  Item first{"first.txt", "the first entry"}, second{"second.txt", "and the second"};
  first.stored = second.stored = true;
  const std::string plain = testing_zip::ReadFile(Make({first, second}));
  const std::string signature("PK\x07\x08", 4);
  const auto form = [&](bool with_signature, int wide) {
    return [=](uint32_t crc, uint64_t packed, uint64_t size, size_t) {
      return (with_signature ? signature : std::string()) + Le(crc, 4) + Le(packed, wide) + Le(size, wide);
    };
  };
  struct Form {
    const char* name;
    std::function<std::string(uint32_t, uint64_t, uint64_t, size_t)> descriptor;
  } accepted[] = {
      {"signature, 4-byte sizes", form(true, 4)},
      {"signature, 8-byte sizes", form(true, 8)},
      {"no signature, 4-byte sizes", form(false, 4)},
      {"no signature, 8-byte sizes", form(false, 8)},
  };
  for (const Form& f : accepted) {
    SCOPED_TRACE(f.name);
    const auto all = ReadAll(Streamed(plain, f.descriptor));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second, first.data);
    EXPECT_EQ(all[1].second, second.data);
  }
  // The first entry's descriptor is wrong; the second's is sound.
  const auto first_only = [&](std::function<std::string(uint32_t, uint64_t, uint64_t)> wrong) {
    return [=](uint32_t crc, uint64_t packed, uint64_t size, size_t index) {
      return index == 0 ? wrong(crc, packed, size) : form(true, 4)(crc, packed, size, index);
    };
  };
  Form refused[] = {
      {"no descriptor", first_only([](uint32_t, uint64_t, uint64_t) { return std::string(); })},
      {"another checksum", first_only([&](uint32_t crc, uint64_t packed, uint64_t size) {
         return signature + Le(crc ^ 1, 4) + Le(packed, 4) + Le(size, 4);
       })},
      {"another packed size", first_only([&](uint32_t crc, uint64_t packed, uint64_t size) {
         return signature + Le(crc, 4) + Le(packed + 1, 4) + Le(size, 4);
       })},
      {"another unpacked size", first_only([&](uint32_t crc, uint64_t packed, uint64_t size) {
         return Le(crc, 4) + Le(packed, 8) + Le(size + 1, 8);
       })},
  };
  for (const Form& f : refused) {
    SCOPED_TRACE(f.name);
    const std::string bytes = Streamed(plain, f.descriptor);
    EXPECT_EQ(ZipOpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), nullptr);
    EXPECT_EQ(ZipLastResult(), 0x200u);
    EXPECT_EQ(ZipLastLibraryText(), "Zip archive inconsistent");
  }
}

// Updates hold stored and deflated entries only; any other method refuses
// the archive as it opens, naming the entry and the method, before a byte is
// decoded.
TEST_F(ZipTest, OnlyStoredAndDeflatedEntriesOpen) {
  Item stored{"stored.txt", "plain"}, deflated{"deflated.txt", std::string(1000, 'd')};
  stored.stored = true;
  EXPECT_EQ(ReadAll(testing_zip::ReadFile(Make({stored, deflated}))).size(), 2u);
  // What libzip itself writes and would unpack.
  Item bzip2{"data/big.bin", std::string(5000, 'b')};
  bzip2.method = ZIP_CM_BZIP2;
  const std::string with_bzip2 = testing_zip::ReadFile(Make({stored, bzip2, deflated}));
  // Methods it has no decoder for, set in both records of a stored entry.
  const auto method = [&](uint16_t m) {
    std::string bytes = testing_zip::ReadFile(Make({deflated, stored}));
    for (size_t at = bytes.find("stored.txt"); at != std::string::npos; at = bytes.find("stored.txt", at + 1)) {
      const bool central = bytes.compare(at - 46, 4, std::string("PK\x01\x02", 4)) == 0;
      bytes = Changed(bytes, at - (central ? 46 : 30) + (central ? 10 : 8), Le(m, 2));
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"bzip2", with_bzip2, "data/big.bin: compression method 12 (bzip2) is not taken, only stored or deflated"},
      {"deflate64", method(9), "stored.txt: compression method 9 (deflate64) is not taken, only stored or deflated"},
      {"LZMA", method(14), "stored.txt: compression method 14 (LZMA) is not taken, only stored or deflated"},
      {"xz", method(95), "stored.txt: compression method 95 (xz) is not taken, only stored or deflated"},
      {"unknown", method(77), "stored.txt: compression method 77 is not taken, only stored or deflated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZipOpenFromMemory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr), nullptr);
    EXPECT_EQ(ZipLastResult(), 0x200u);
    EXPECT_EQ(ZipLastLibraryText(), c.said);
  }
}

// Puts size as the unpacked size of the named entry in its local and its
// central record, so that the two agree with each other but not with the data.
std::string DeclareSize(std::string bytes, const std::string& name, uint32_t size) {
  for (const auto& [signature, size_at, name_at] :
       {std::tuple{std::string("PK\x01\x02", 4), 24, 46}, std::tuple{std::string("PK\x03\x04", 4), 22, 30}}) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      if (bytes.compare(at + name_at, name.size(), name) == 0) bytes = Changed(bytes, at + size_at, Le(size, 4));
    }
  }
  return bytes;
}

// An entry whose bytes do not check out fails as it is read, with what libzip
// found; its neighbours still read.
TEST_F(ZipTest, EntryWhoseBytesDoNotCheckOutFails) {
  const std::string data = Noise(5000, 9);
  struct Case {
    const char* name;
    bool stored;
    bool zip64;
  } kinds[] = {{"deflated", false, false},
               {"stored", true, false},
               {"Zip64 deflated", false, true},
               {"Zip64 stored", true, true}};
  for (const auto& k : kinds) {
    Item a{"a.txt", "first"}, z{"z.bin", data};
    a.stored = z.stored = k.stored;
    const std::string good = k.zip64 ? testing_zip::Zip64Bytes({a, z}, k.stored) : testing_zip::ReadFile(Make({a, z}));
    const size_t packed = good.find("z.bin") + 5 + (k.zip64 ? 20 : 0) + 100;  // inside z.bin's data
    const std::string damaged = Changed(good, packed, std::string(1, static_cast<char>(good[packed] ^ 0x55)));
    SCOPED_TRACE(k.name);
    ZipHandle* h = ZipOpenFromMemory(damaged.data(), static_cast<uint32_t>(damaged.size()), nullptr);
    ASSERT_NE(h, nullptr);
    ZipSetBaseFolder(h, Base().c_str());
    EXPECT_EQ(ZipExtractToFile(h, 1, "z.bin"), 0x5000000u);
    EXPECT_FALSE(ZipLastLibraryText().empty());
    FILE* f = std::tmpfile();
    EXPECT_EQ(ZipExtractToHandle(h, 1, f), 0x5000000u);
    std::fclose(f);
    char buf[64];
    uint32_t r;
    while ((r = ZipExtractToMemory(h, 1, buf, sizeof buf)) == 0x600) {
    }
    EXPECT_EQ(r, 0x5000000u);
    EXPECT_EQ(ZipExtractToFile(h, 0, "a.txt"), 0u);
    EXPECT_EQ(ZipLastLibraryText(), "");
    EXPECT_EQ(testing_zip::ReadFile((dir_ / "base/a.txt").string()), "first");
    ZipClose(h);
  }
  // Sizes that both records agree on but the data does not.
  for (const bool stored : {false, true}) {
    Item z{"z.bin", data};
    z.stored = stored;
    const std::string good = testing_zip::ReadFile(Make({z}));
    for (const uint32_t size : {static_cast<uint32_t>(data.size() - 1), static_cast<uint32_t>(data.size() + 1)}) {
      SCOPED_TRACE(std::string(stored ? "stored" : "deflated") + " declaring " + std::to_string(size));
      const std::string lying = DeclareSize(good, "z.bin", size);
      ZipHandle* h = ZipOpenFromMemory(lying.data(), static_cast<uint32_t>(lying.size()), nullptr);
      if (!h) continue;  // refused whole is refused too
      FILE* f = std::tmpfile();
      EXPECT_EQ(ZipExtractToHandle(h, 0, f), 0x5000000u);
      std::fclose(f);
      ZipClose(h);
    }
  }
}

TEST_F(ZipTest, HandleInterfaceErrors) {
  ZipEntry e;
  EXPECT_EQ(ZipGetEntry(nullptr, 0, &e), 0x10000u);
  EXPECT_EQ(ZipLastResult(), 0x10000u);
  ZipHandle other;
  other.kind = 2;
  ZipArchive archive;
  other.archive = &archive;
  EXPECT_EQ(ZipGetEntry(&other, 0, &e), 0x80000u);
  EXPECT_EQ(ZipClose(&other), 0x80000u);
  EXPECT_TRUE(ZipIsArchiveHandle(nullptr));
  EXPECT_FALSE(ZipIsArchiveHandle(&other));
  EXPECT_EQ(ZipOpenFromFile((dir_ / "missing.zip").c_str(), nullptr), nullptr);
  EXPECT_EQ(ZipLastResult(), 0x200u);
  std::string junk = "this is not a zip archive at all";
  EXPECT_EQ(ZipOpenFromMemory(junk.data(), static_cast<uint32_t>(junk.size()), nullptr), nullptr);
  EXPECT_EQ(ZipLastResult(), 0x200u);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* p = fdopen(fds[0], "rb");
  EXPECT_EQ(ZipOpenFromHandle(p, nullptr), nullptr);
  EXPECT_EQ(ZipLastResult(), 0x2000000u);
  std::fclose(p);
  close(fds[1]);
  ZipHandle* h = Open({{"a", "1"}});
  EXPECT_EQ(ZipExtractToFile(h, 1, "a"), 0x10000u);
  EXPECT_EQ(archive.Open("x", 0, 9), 0x10000u);
  ZipClose(h);
}

TEST_F(ZipTest, OpenFromAHandleCountsFromItsPosition) {
  std::string bytes = testing_zip::ReadFile(Make({{"in.txt", "offset"}}));
  FILE* f = std::tmpfile();
  std::fputs("PREFIX", f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fseek(f, 6, SEEK_SET);
  ZipHandle* h = ZipOpenFromHandle(f, nullptr);
  ASSERT_NE(h, nullptr);
  char buf[16] = {};
  EXPECT_EQ(ZipExtractToMemory(h, 0, buf, sizeof buf), 0x600u);
  EXPECT_STREQ(buf, "offset");
  ZipClose(h);
  std::fclose(f);
}

TEST(ZipResultTextTest, EveryCodeHasItsText) {
  const std::pair<uint32_t, const char*> texts[] = {
      {0, "Success"},
      {0x100, "Culdn't duplicate handle"},
      {0x200, "Couldn't create/open file"},
      {0x300, "Failed to allocate memory"},
      {0x400, "Error writing to file"},
      {0x500, "File not found in the zipfile"},
      {0x600, "Still more data to unzip"},
      {0x700, "Zipfile is corrupt or not a zipfile"},
      {0x800, "Error reading file"},
      {0x1000, "Correct password required"},
      {0x10000, "Caller: faulty arguments"},
      {0x20000, "Caller: can only get memory of a memory zipfile"},
      {0x30000, "Caller: not enough space allocated for memory zipfile"},
      {0x40000, "Caller: there was a previous error"},
      {0x50000, "Caller: additions to the zip have already been ended"},
      {0x60000, "Zip-bug: the anticipated size turned out wrong"},
      {0x70000, "Caller: the file had already been partially unzipped"},
      {0x80000, "Caller: mixing creation and opening of zip"},
      {0x1000000, "Zip-bug: internal initialisation not completed"},
      {0x2000000, "Zip-bug: trying to seek the unseekable"},
      {0x4000000, "Zip-bug: tried to change mind, but not allowed"},
      {0x5000000, "Zip-bug: an internal error during flation"},
      {0x12345, "unknown zip result code"},
  };
  for (const auto& [code, text] : texts) {
    char buf[128];
    EXPECT_EQ(ZipResultText(code, buf, sizeof buf), static_cast<int>(std::strlen(text)));
    EXPECT_STREQ(buf, text);
  }
  char five[5];
  EXPECT_EQ(ZipResultText(0x500, five, sizeof five), 29);
  EXPECT_STREQ(five, "File");
  EXPECT_EQ(ZipResultText(0x500, nullptr, 0), 29);
  ZipGetEntry(nullptr, 0, nullptr);
  char last[64];
  ZipResultText(1, last, sizeof last);
  EXPECT_STREQ(last, "Caller: faulty arguments");
}

}  // namespace
