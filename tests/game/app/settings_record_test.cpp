// The in-place save of a linked settings file whose folder takes no new
// file, cut at each of its steps (killed, a file-size limit, a disk error)
// and the next start's recovery: the kept file ends as exactly its old
// bytes or the new, the link stays, and a record that is damaged or no
// longer tells of the file there is never applied.
#include "game/app/settings_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "game/app/file_replace.h"
#include "game/app/file_replace_testing.h"
#include "game/app/settings_record_testing.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output_testing.h"
#include "tests/support/temp_dir.h"

namespace in_place_save_test {
namespace fs = std::filesystem;
using settings_record::Step;

namespace {

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

ino_t InodeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_ino;
}

// Options as the game writes them: the old and new settings differ in the
// music volume and in length both ways.
const std::string kOld =
    "<Configuration>\n    <DisplayWidth>1024</DisplayWidth>\n    <MediaMusicVolume>0.300000</MediaMusicVolume>\n"
    "</Configuration>\n";
const std::string kLonger =
    "<Configuration>\n    <DisplayWidth>1280</DisplayWidth>\n    <GraphicGamma>1.200000</GraphicGamma>\n"
    "    <MediaMusicVolume>0.700000</MediaMusicVolume>\n</Configuration>\n";
const std::string kShorter = "<Configuration>\n    <MediaMusicVolume>0.1</MediaMusicVolume>\n</Configuration>\n";

// options.dat in the data folder, a link to settings kept elsewhere in a
// folder that takes no new file (refused at the creation of each file of
// the game's own there; the data folder takes them).
class InPlaceSaveTest : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(folder);
    Put(kept, kOld);
    keptInode = InodeOf(kept);
    fs::create_symlink(kept, link);
    debug_output::Clear();
    ClosedKeptFolder();
  }
  void TearDown() override {
    user_files::ResetForTests();
    settings_record::SetBeforeStep(nullptr);
  }
  void ClosedKeptFolder() const {
    const fs::path closed = folder;
    user_files::SetBeforeTempCreate(
        [closed](const std::string& temp) { return fs::path(temp).parent_path() == closed ? EACCES : 0; });
  }
  bool Save(const std::string& bytes) const {
    const UserFileWriter write = [bytes](cFileInterface& files, FileHandle file) {
      int count = static_cast<int>(bytes.size());
      return files.Write(file, bytes.data(), &count) && count == static_cast<int>(bytes.size());
    };
    return ReplaceUserFile(nullptr, link.c_str(), write, nullptr, LinkAtName::kWrittenThrough);
  }
  // Saves bytes in a child process that hook (set there) may end; how the
  // child ended.
  int SaveInChild(const std::string& bytes, const std::function<int(Step)>& hook,
                  const std::function<void()>& before = nullptr) const {
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      settings_record::SetBeforeStep(hook);
      if (before) before();
      ::_exit(Save(bytes) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
  }
  // Killed just before step, as by the user or the system.
  void KilledBefore(Step at, const std::string& bytes) const {
    const int status = SaveInChild(bytes, [at](Step step) {
      if (step == at) ::raise(SIGKILL);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  void ExpectLinked() const {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), kept);
    EXPECT_EQ(InodeOf(kept), keptInode);
  }
  // What the data folder holds besides the link, a temporary file a killed
  // save left (removed by a later save once old) shown as "*".
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data.path))
      if (e.path() != link)
        names.push_back(std::regex_replace(e.path().filename().string(), std::regex(R"(\.[0-9a-z]{8}\.tmp$)"), ".*"));
    return names;
  }
  std::vector<std::string> LinesAbout() const {
    std::vector<std::string> lines;
    for (const std::string& line : debug_output::Captured())
      if (line.rfind(link, 0) == 0) lines.push_back(line);
    return lines;
  }

  TempDir data, outside;
  const fs::path folder = outside.path / "dotfiles";
  const fs::path kept = folder / "options.dat";
  const std::string link = data.File("options.dat");
  const std::string record = link + ".unfinished";
  ino_t keptInode = 0;
};

// Killed before each step of the save, then started again: the kept file
// holds the old bytes until the record is on the disk and the new ones
// from then on, never a mix; the record is gone and the link stays.
TEST_F(InPlaceSaveTest, KilledAtEveryStepTheNextStartLeavesTheOldBytesOrTheNew) {
  const struct {
    Step step;
    bool newBytes;  // what the next start leaves
    bool said;      // whether it says what it did
  } cases[] = {
      {Step::kOpen, false, false},
      {Step::kRecordWrite, false, false},
      {Step::kRecordFlush, false, false},
      {Step::kRecordPlace, false, false},
      {Step::kRecordFolderFlush, true, true},
      {Step::kWrite, true, true},
      {Step::kCut, true, true},
      {Step::kFlush, true, true},
      {Step::kRecordRemove, true, true},
      {Step::kRecordGoneFlush, true, false},
  };
  for (const std::string& bytes : {kLonger, kShorter}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + (bytes == kLonger ? " longer" : " shorter"));
      Put(kept, kOld);
      KilledBefore(c.step, bytes);
      // Written, not yet cut: a shorter file still has the old tail.
      if (c.step == Step::kCut) {
        EXPECT_EQ(Contents(kept).size(), std::max(kOld.size(), bytes.size()));
      }
      const std::vector<std::string> said = settings_record::FinishCutSave(link);
      EXPECT_EQ(Contents(kept), c.newBytes ? bytes : kOld);
      if (c.said) {
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind(link + ": the save cut short at " + kept.string(), 0), 0u) << said[0];
      } else {
        EXPECT_EQ(said, std::vector<std::string>{});
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
      EXPECT_FALSE(IsLeftUnread(link.c_str()));
      ExpectLinked();
      // A kill before the record took its name leaves its temporary file.
      for (const std::string& name : Others()) EXPECT_EQ(name, "options.dat.unfinished.*");
      for (const auto& e : fs::directory_iterator(data.path))
        if (e.path() != link) fs::remove(e.path());
    }
  }
}

// Cut by a file-size limit, which ends the program: before the record is
// whole (the record is the largest file the save writes) the kept file is
// not touched; partway through the write in place it is torn, and the next
// start finishes it.
TEST_F(InPlaceSaveTest, CutByAFileSizeLimitTheNextStartLeavesTheOldBytesOrTheNew) {
  // Past the old bytes' end, short of the new ones'.
  const rlim_t partway = (kOld.size() + kLonger.size()) / 2;
  const auto limit = [](rlim_t bytes) {
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  };
  // From the start of the save: the record cannot be written whole.
  int status = SaveInChild(kLonger, nullptr, [&] { limit(partway); });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(Contents(kept), kOld);
  EXPECT_EQ(settings_record::FinishCutSave(link), std::vector<std::string>{});
  EXPECT_EQ(Contents(kept), kOld);
  // From the write in place on: the write itself is cut.
  status = SaveInChild(kLonger, [&](Step step) {
    if (step == Step::kWrite) limit(partway);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const std::string torn = Contents(kept);
  EXPECT_EQ(torn.size(), partway);
  EXPECT_EQ(torn, kLonger.substr(0, partway));
  const std::vector<std::string> said = settings_record::FinishCutSave(link);
  EXPECT_EQ(Contents(kept), kLonger);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], link + ": the save cut short at " + kept.string() + " is finished from " + record +
                         ": the new settings are in place");
  EXPECT_FALSE(fs::exists(record));
  ExpectLinked();
}

// A disk error at each step: the save fails and says so, the kept file
// holds its old bytes and no record is left; where even the old bytes
// cannot be put back the record stays, and the next start finishes the
// write.
TEST_F(InPlaceSaveTest, ADiskErrorAtAnyStepKeepsTheOldBytesOrLeavesTheRecordToFinish) {
  const struct {
    Step step;
    int error;
    const char* why;
  } cases[] = {
      {Step::kRecordWrite, ENOSPC, "the record of the write in place, %R, cannot be kept: writing it failed (%E)"},
      {Step::kRecordFlush, EIO,
       "the record of the write in place, %R, cannot be kept: it cannot be flushed to the "
       "disk (%E)"},
      {Step::kRecordPlace, EIO,
       "the record of the write in place, %R, cannot be kept: it cannot be moved to its "
       "name (%E)"},
      {Step::kRecordFolderFlush, EIO,
       "the record of the write in place, %R, cannot be kept: its folder cannot be "
       "flushed to the disk (%E)"},
      {Step::kWrite, ENOSPC, "writing it in place failed (%E): its old bytes are put back"},
      {Step::kCut, EIO, "writing it in place failed (%E): its old bytes are put back"},
      {Step::kFlush, EIO, "writing it in place failed (%E): its old bytes are put back"},
  };
  for (const std::string& bytes : {kLonger, kShorter}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.step)));
      debug_output::Clear();
      settings_record::SetBeforeStep([&c](Step step) { return step == c.step ? c.error : 0; });
      EXPECT_FALSE(Save(bytes));
      EXPECT_EQ(Contents(kept), kOld);
      EXPECT_EQ(Others(), std::vector<std::string>{});
      std::string why = std::regex_replace(c.why, std::regex("%R"), record);
      why = std::regex_replace(why, std::regex("%E"), std::strerror(c.error));
      EXPECT_EQ(LinesAbout(),
                std::vector<std::string>{link + " was not saved: the file its link leads to, " + kept.string() +
                                         ", is kept: its folder takes no new file (Permission "
                                         "denied) and " +
                                         why});
      ExpectLinked();
    }
  }
  // The write fails and so does putting the old bytes back.
  debug_output::Clear();
  settings_record::SetBeforeStep([](Step step) {
    if (step == Step::kWrite) return ENOSPC;
    return step == Step::kUndo ? EIO : 0;
  });
  EXPECT_FALSE(Save(kShorter));
  ASSERT_EQ(LinesAbout().size(), 1u);
  EXPECT_NE(LinesAbout()[0].find("writing it in place failed (No space left on device) and its old bytes could not "
                                 "be put back (Input/output error): " +
                                 record + " is kept for the next start to finish the write"),
            std::string::npos)
      << LinesAbout()[0];
  settings_record::SetBeforeStep(nullptr);
  EXPECT_EQ(settings_record::FinishCutSave(link).size(), 1u);
  EXPECT_EQ(Contents(kept), kShorter);
  EXPECT_FALSE(fs::exists(record));
  // The record cannot be removed after a whole write: the save went
  // through, and the next start finds the new bytes and lets them be.
  settings_record::SetBeforeStep([](Step step) { return step == Step::kRecordRemove ? EIO : 0; });
  EXPECT_TRUE(Save(kLonger));
  settings_record::SetBeforeStep(nullptr);
  EXPECT_EQ(settings_record::FinishCutSave(link),
            std::vector<std::string>{link + ": the save cut short at " + kept.string() +
                                     " had written it: the new settings are kept"});
  EXPECT_EQ(Contents(kept), kLonger);
  EXPECT_FALSE(fs::exists(record));
}

// The kept file replaced by another (a sync tool) between the save's look
// and its open, or between the open and the write: the other file is not
// written, and no record is left to put anything back over it.
TEST_F(InPlaceSaveTest, AKeptFileReplacedWhileSavedIsNeitherWrittenNorPutBack) {
  for (const Step at : {Step::kOpen, Step::kWrite}) {
    SCOPED_TRACE(static_cast<int>(at));
    debug_output::Clear();
    Put(kept, kOld);
    const std::string synced = "<Configuration><MediaMusicVolume>0.5</MediaMusicVolume></Configuration>";
    settings_record::SetBeforeStep([&](Step step) {
      if (step == at) {
        const fs::path other = outside.path / "synced";
        Put(other, synced);
        fs::rename(other, kept);
      }
      return 0;
    });
    EXPECT_FALSE(Save(kShorter));
    settings_record::SetBeforeStep(nullptr);
    EXPECT_EQ(Contents(kept), synced);
    EXPECT_EQ(Others(), std::vector<std::string>{});
    EXPECT_EQ(settings_record::FinishCutSave(link), std::vector<std::string>{});
    EXPECT_EQ(Contents(kept), synced);
    ASSERT_EQ(LinesAbout().size(), 1u);
    EXPECT_NE(LinesAbout()[0].find(at == Step::kOpen ? "and it changed while it was saved"
                                                     : "and it was replaced by another file while it was written"),
              std::string::npos)
        << LinesAbout()[0];
  }
}

// A record whose file is no longer the one it tells of (replaced, written
// by something else, gone, or the link now leading elsewhere) is not
// applied: nothing is put back over the file there, and the record is kept
// aside under a name of its own.
TEST_F(InPlaceSaveTest, ARecordOfAnotherFileIsNotApplied) {
  const std::string synced = "<Configuration><GraphicGamma>1.4</GraphicGamma></Configuration>\n";
  const struct {
    const char* name;
    std::function<void(const InPlaceSaveTest&)> change;
    const char* why;
  } cases[] = {
      {"replaced",
       [&](const InPlaceSaveTest& t) {
         Put(t.outside.path / "synced", synced);
         fs::rename(t.outside.path / "synced", t.kept);
       },
       "another file is there now; it is left as it is"},
      {"written over by another", [&](const InPlaceSaveTest& t) { Put(t.kept, synced); },
       "it holds other bytes now, neither the old ones nor the new; it is left as it is"},
      {"longer than both", [&](const InPlaceSaveTest& t) { Put(t.kept, kLonger + "\n"); },
       "it holds other bytes now, neither the old ones nor the new; it is left as it is"},
      {"shorter than both", [&](const InPlaceSaveTest& t) { Put(t.kept, kShorter.substr(0, kShorter.size() - 1)); },
       "it holds other bytes now, neither the old ones nor the new; it is left as it is"},
      {"gone", [&](const InPlaceSaveTest& t) { fs::remove(t.kept); }, "%L leads nowhere now"},
      {"linked elsewhere",
       [&](const InPlaceSaveTest& t) {
         Put(t.outside.path / "other.dat", synced);
         fs::remove(t.link);
         fs::create_symlink(t.outside.path / "other.dat", t.link);
       },
       "%L no longer leads there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(kept, kOld);
    fs::remove(link);
    fs::create_symlink(kept, link);
    KilledBefore(Step::kWrite, kLonger);
    c.change(*this);
    const std::string before = fs::exists(kept) ? Contents(kept) : "(none)";
    const std::vector<std::string> said = settings_record::FinishCutSave(link);
    EXPECT_EQ(fs::exists(kept) ? Contents(kept) : "(none)", before);
    EXPECT_FALSE(IsLeftUnread(link.c_str()));
    const std::string why = std::regex_replace(c.why, std::regex("%L"), link);
    EXPECT_EQ(said, std::vector<std::string>{link + ": " + record + " tells of a save into " + kept.string() +
                                             ", but " + why + ": it is not used, and is kept as " + record + ".bad"});
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record + ".bad")));
    fs::remove(record + ".bad");
    fs::remove(outside.path / "other.dat");
  }
}

// A cut write leaves the kept file part old, part new, whether the new
// bytes are longer or shorter or (controls.map) of the same fixed size,
// where a torn file would still read as valid, and wherever the write
// stopped: each such file is finished to exactly the new bytes.
TEST_F(InPlaceSaveTest, EveryFileACutWriteLeavesIsFinished) {
  std::string bindings(1360000, '\0');
  for (size_t i = 0; i < bindings.size(); ++i) bindings[i] = static_cast<char>(i * 7 % 251);
  std::string rebound = bindings;
  for (size_t i = 0; i < rebound.size(); i += 4096) rebound[i] = static_cast<char>(~rebound[i]);
  const struct {
    const std::string &before, &after;
  } pairs[] = {{kOld, kLonger}, {kOld, kShorter}, {bindings, rebound}};
  for (const auto& p : pairs) {
    Put(kept, p.before);
    KilledBefore(Step::kWrite, p.after);
    const std::string whole = Contents(record);
    const size_t size = p.after.size();
    for (size_t written : {size_t{0}, size_t{1}, size / 2, size - 1, size}) {
      SCOPED_TRACE(std::to_string(size) + " cut at " + std::to_string(written));
      Put(record, whole);
      std::string torn = p.before;
      if (torn.size() < written) torn.resize(written);
      torn.replace(0, written, p.after, 0, written);
      Put(kept, torn);
      ASSERT_EQ(settings_record::FinishCutSave(link).size(), 1u);
      EXPECT_TRUE(Contents(kept) == p.after);
      EXPECT_FALSE(fs::exists(record));
    }
  }
}

// A damaged record (cut, changed, or no record at all) is never applied:
// the kept file is left as it is, and the record goes aside.
TEST_F(InPlaceSaveTest, ADamagedRecordIsNamedAndNotApplied) {
  const struct {
    const char* name;
    std::function<std::string(std::string)> damage;
    const char* why;
  } cases[] = {
      {"empty", [](std::string) { return std::string(); }, "it is too short"},
      {"cut", [](std::string r) { return r.substr(0, r.size() - 9); }, "its lengths do not add up to its size"},
      {"a byte of the new bytes",
       [](std::string r) {
         r[r.size() - 20] ^= 1;
         return r;
       },
       "its checksum does not match"},
      {"its old length",
       [](std::string r) {
         r[28] ^= 1;
         return r;
       },
       "its lengths do not add up to its size"},
      {"its inode",
       [](std::string r) {
         r[16] ^= 1;
         return r;
       },
       "its checksum does not match"},
      {"another file", [](std::string r) { return std::string("not a record at all") + r; },
       "it is no record of the game's"},
  };
  KilledBefore(Step::kCut, kShorter);
  const std::string torn = Contents(kept), whole = Contents(record);
  ASSERT_NE(torn, kOld);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(record, c.damage(whole));
    EXPECT_EQ(settings_record::FinishCutSave(link),
              std::vector<std::string>{link + ": " + record + " is damaged (" + c.why +
                                       "): it is not used, and is kept as " + record + ".bad"});
    EXPECT_EQ(Contents(kept), torn);
    EXPECT_FALSE(fs::exists(record));
    fs::remove(record + ".bad");
  }
  // A link at the record's name is not followed, nor moved.
  const fs::path bait = outside.path / "bait";
  Put(bait, "bait");
  fs::create_symlink(bait, record);
  EXPECT_EQ(settings_record::FinishCutSave(link),
            std::vector<std::string>{link + ": " + record +
                                     " is not a file of the game's own (not a regular file): it is not used and is "
                                     "left as it is"});
  EXPECT_EQ(Contents(bait), "bait");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(record)));
  // And the save does not write over it: it refuses to write in place.
  const std::string last = Contents(kept);
  EXPECT_FALSE(Save(kLonger));
  EXPECT_EQ(Contents(bait), "bait");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(record)));
  EXPECT_EQ(Contents(kept), last);
  ASSERT_EQ(LinesAbout().size(), 1u);
  EXPECT_NE(LinesAbout()[0].find("cannot be kept: a record of an earlier write is there"), std::string::npos)
      << LinesAbout()[0];
}

// A start that cannot write the new bytes puts the old ones back; where it
// can do neither, the record stays for the next start and no save of this
// run writes the file.
TEST_F(InPlaceSaveTest, AStartThatCannotFinishPutsTheOldBytesBackOrKeepsTheRecord) {
  KilledBefore(Step::kCut, kShorter);
  settings_record::SetBeforeStep([](Step step) { return step == Step::kFinish ? ENOSPC : 0; });
  EXPECT_EQ(settings_record::FinishCutSave(link),
            std::vector<std::string>{link + ": the save cut short at " + kept.string() +
                                     " cannot be finished (No space left on device): its old bytes are put back "
                                     "from " +
                                     record});
  EXPECT_EQ(Contents(kept), kOld);
  EXPECT_FALSE(fs::exists(record));

  settings_record::SetBeforeStep(nullptr);
  KilledBefore(Step::kCut, kShorter);
  const std::string torn = Contents(kept);
  settings_record::SetBeforeStep([](Step step) {
    if (step == Step::kFinish) return ENOSPC;
    return step == Step::kUndo ? EIO : 0;
  });
  EXPECT_EQ(
      settings_record::FinishCutSave(link),
      std::vector<std::string>{link + ": the save cut short at " + kept.string() +
                               " can neither be finished (No space left on device) nor undone (Input/output "
                               "error): " +
                               record + " is kept for the next start, and " + link + " is not saved over this run"});
  EXPECT_EQ(Contents(kept), torn);
  EXPECT_TRUE(fs::exists(record));
  EXPECT_TRUE(IsLeftUnread(link.c_str()));
  settings_record::SetBeforeStep(nullptr);
  EXPECT_FALSE(Save(kLonger));
  EXPECT_EQ(Contents(kept), torn);

  // The next start.
  user_files::ResetForTests();
  ClosedKeptFolder();
  EXPECT_EQ(settings_record::FinishCutSave(link).size(), 1u);
  EXPECT_EQ(Contents(kept), kShorter);
  EXPECT_FALSE(fs::exists(record));
  ExpectLinked();
}

}  // namespace
}  // namespace in_place_save_test
