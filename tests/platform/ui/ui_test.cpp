/*
 * Exercises the user interface layer without a screen: the message queue between threads, the text
 * printer, the host's file and process helpers, and the automatic and terminal dialog backends.
 * The host tests work on real files in a temporary folder. The backends are driven through pipes
 * and streams: answers are written beforehand, each dialog call takes its share of them in order,
 * and the result or the printed text is compared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"
#include "platform/ui/host.h"
#include "platform/ui/host_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/print_device.h"

namespace {

namespace fs = std::filesystem;

fs::path TempDir(const char* name) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  fs::path p = fs::temp_directory_path() / (std::string("velmora_ui_") + name + "_" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(MessageQueue, SendFromAnotherThreadRunsOnTheOwnerInOrder) {
  ui::MessageQueue q;
  std::vector<int> seen;
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) {
      // Send blocks until the owner's Pump has run the function and then returns its result. That
      // is why seen needs no lock: only the owner thread touches it.
      intptr_t r = q.Send([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        seen.push_back(i);
        return intptr_t{i * 10};
      });
      EXPECT_EQ(r, i * 10);
    }
    // The flag is set before Wake; the other way round, the owner could wake, find it still false
    // and wait once more.
    done = true;
    q.Wake();
  });
  while (!done) q.Pump(20);
  t.join();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  // On the owner thread a send runs at once.
  EXPECT_EQ(q.Send([] { return intptr_t{7}; }), 7);
}

TEST(MessageQueue, CloseReleasesAWaitingSenderAndRefusesLaterOnes) {
  ui::MessageQueue q;
  std::atomic<bool> entered{false};
  intptr_t result = 0;
  std::thread t([&] {
    entered = true;
    // Nobody pumps this queue, so only Close can end the wait; the second argument is what Send
    // returns when its function was not run.
    result = q.Send([] { return intptr_t{1}; }, -5);
  });
  while (!entered) std::this_thread::yield();
  // Gives the other thread time to get from setting the flag into Send. If it is slower, Send
  // meets a closed queue and returns -5 all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  q.Close();
  t.join();
  EXPECT_EQ(result, -5);
  std::thread t2([&] { result = q.Send([] { return intptr_t{1}; }, -6); });
  t2.join();
  EXPECT_EQ(result, -6);
}

TEST(TextPrintDevice, RendersRowsAndPagesAndClipsAtTheRightEdge) {
  // The page has 10 columns and 5 rows, and 12 units of height make one row, so y = 12 lands on
  // row 1 and y = 36 on row 3.
  ui::TextPrintDevice d(10, 5);
  d.StartDoc("doc");
  d.StartPage();
  d.TextOut(0, 12, "hello world, too long");
  d.TextOut(2, 36, "x");
  d.EndPage();
  d.StartPage();
  d.TextOut(0, 0, "p2 ");
  d.EndPage();
  // Text stops after 10 columns, blanks at the end of a line and empty rows at the end of a page
  // are dropped, and a form feed stands between the pages.
  EXPECT_EQ(d.Render(), "\nhello worl\n\n  x\n\fp2\n");
  EXPECT_EQ(d.DocumentName(), "doc");
}

TEST(Host, FilePrinterWritesTheRenderedDocument) {
  fs::path dir = TempDir("print");
  auto dev = ui::MakeFilePrintDevice((dir / "out.txt").string());
  dev->StartDoc("x");
  dev->StartPage();
  dev->TextOut(0, 0, "line");
  dev->EndPage();
  EXPECT_TRUE(dev->EndDoc());
  std::ifstream in(dir / "out.txt");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(s, "line\n");
  fs::remove_all(dir);
}

TEST(Host, StartsAProgramWithItsArgumentsAndNoShell) {
  fs::path dir = TempDir("spawn");
  fs::path script = dir / "prog.sh";
  {
    std::ofstream out(script);
    // The script writes each argument followed by a bar, so the borders between arguments stay
    // visible; "$@" leaves out the program name.
    out << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << (dir / "args").string() << "\"\n";
  }
  // The block above has closed the script by now; Linux refuses to execute a file that is still
  // open for writing.
  fs::permissions(script, fs::perms::owner_all);
  // A shell would expand these; an argument vector passes them as they are.
  ASSERT_TRUE(ui::host::StartProgram(script.string(), {"prog", "a b", "$HOME", ";", "*"}, true));
  // Reading the output right away relies on StartProgram, called with true, returning only after
  // the program has ended.
  std::ifstream in(dir / "args");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(s, "a b|$HOME|;|*|");
  EXPECT_FALSE(ui::host::StartProgram((dir / "missing").string(), {"missing"}, true));
  fs::remove_all(dir);
}

TEST(Host, RunWithInputFeedsStandardInput) {
  // cat reads until its input ends, so RunWithInput must close the pipe after the text or this
  // would hang. The result is the exit status, or -1 when the program cannot be started.
  EXPECT_EQ(ui::host::RunWithInput({"sh", "-c", "test \"$(cat)\" = hello"}, "hello"), 0);
  EXPECT_EQ(ui::host::RunWithInput({"sh", "-c", "test \"$(cat)\" = hello"}, "other"), 1);
  EXPECT_EQ(ui::host::RunWithInput({"velmora-no-such-program"}, "x"), -1);
}

TEST(Host, TempFilesAreNewAndTimesCanBeSet) {
  fs::path dir = TempDir("temp");
  auto a = ui::host::CreateTempFile(dir.string(), "inst");
  auto b = ui::host::CreateTempFile(dir.string(), "inst");
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  EXPECT_NE(a.path, b.path);
  // Searching backwards from position 0 can match only at the start, so this tests that the name
  // begins with the prefix.
  EXPECT_EQ(fs::path(a.path).filename().string().rfind("inst", 0), 0u);
  close(a.fd);
  close(b.fd);
  ASSERT_TRUE(ui::host::SetFileTimes(a.path, 1000, 0, 2000, 500));
  struct stat st;
  ASSERT_EQ(stat(a.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000);
  fs::remove_all(dir);
}

// A regular file is read whole up to its limit and refused one byte past
// it; a link to a regular file is read as the file; a missing one is told
// apart from one that is refused.
TEST(Host, ARegularFileIsReadUpToItsLimit) {
  fs::path dir = TempDir("read");
  std::ofstream(dir / "at_limit") << std::string(100, 'a');
  std::ofstream(dir / "past_limit") << std::string(101, 'b');
  fs::create_symlink("at_limit", dir / "link");
  // The old text in why shows that a successful read clears it; in the same way bytes still holds
  // the link's content when the refused read has to empty it.
  std::string bytes, why = "left from before";
  EXPECT_EQ(ui::host::ReadRegularFile((dir / "at_limit").string(), 100, &bytes, &why), ui::host::ReadResult::kRead);
  EXPECT_EQ(bytes, std::string(100, 'a'));
  EXPECT_EQ(why, "");
  EXPECT_EQ(ui::host::ReadRegularFile((dir / "link").string(), 100, &bytes, &why), ui::host::ReadResult::kRead);
  EXPECT_EQ(bytes, std::string(100, 'a'));
  EXPECT_EQ(ui::host::ReadRegularFile((dir / "past_limit").string(), 100, &bytes, &why),
            ui::host::ReadResult::kRefused);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(why, "is larger than the 100 bytes the updater reads of it");
  EXPECT_EQ(ui::host::ReadRegularFile((dir / "missing").string(), 100, &bytes, &why), ui::host::ReadResult::kMissing);
  EXPECT_EQ(why, "cannot be opened: No such file or directory");
  fs::remove_all(dir);
}

// A nameless file holds what is written to it and shows in its folder at no
// moment, also where the file system has no such files and a named one is
// made and unnamed at once.
TEST(Host, NamelessFilesLeaveNothingInTheirFolder) {
  fs::path dir = TempDir("nameless");
  for (bool none : {false, true}) {
    SCOPED_TRACE(none ? "named, then unnamed" : "nameless");
    ui::host::test::NoNamelessFiles(none);
    const int fd = ui::host::CreateNamelessFile(dir.string());
    // Switched back before the first assertion, so a failure below cannot leave the setting on for
    // other tests.
    ui::host::test::NoNamelessFiles(false);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fs::is_empty(dir));
    ASSERT_EQ(write(fd, "package", 7), 7);
    char back[8] = {};
    // pread reads from offset 0; a plain read would start after the seven bytes just written and
    // find nothing.
    ASSERT_EQ(pread(fd, back, 7, 0), 7);
    EXPECT_STREQ(back, "package");
    close(fd);
    EXPECT_TRUE(fs::is_empty(dir));
  }
  EXPECT_EQ(ui::host::CreateNamelessFile((dir / "missing").string()), -1);
  fs::remove_all(dir);
}

TEST(AutoBackend, AnswersYesAndPrintsEveryText) {
  char* buf = nullptr;
  size_t size = 0;
  // The buffer and its size are only valid after a flush or close. So the backend goes first, at
  // the end of the block, then the stream is closed, and only then is the text read and freed.
  FILE* out = open_memstream(&buf, &size);
  {
    std::vector<int64_t> waits;
    // The waits are recorded and not slept through, so the test can check the back-off without
    // taking that time.
    auto b = ui::MakeAutoBackend(out, [&](std::chrono::milliseconds ms) { waits.push_back(ms.count()); });
    EXPECT_EQ(b->Question("Title", "Really?", "Cancel", "Next"), 1);
    EXPECT_EQ(b->MessageBox("Download?", "Title", ui::BoxKind::YesNoInformation), ui::IDYES);
    EXPECT_TRUE(waits.empty());
    int retries = 0;
    while (b->MessageBox("Retry?", "Title", ui::BoxKind::RetryCancel) == ui::IDRETRY) ++retries;
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(waits, (std::vector<int64_t>{250, 500, 1000}));  // a growing back-off, none before giving up
    b->ProgressOpen("Title", "Cancel");
    // The byte E4 is a Latin-1 letter; the output must carry it as the two UTF-8 bytes C3 A4, just
    // as CR LF in the readme must come out as a plain line feed.
    b->ProgressAddLine("Connecting \xE4");
    EXPECT_EQ(b->ProgressPoll(0), ui::ProgressInput::None);
    b->ProgressButton("Next", true, 101);
    EXPECT_EQ(b->ProgressPoll(0), ui::ProgressInput::Button);
    ui::ReadmeDialog d;
    d.text = "Readme\r\ntext";
    EXPECT_EQ(b->Readme(d), 1);
    EXPECT_EQ(b->Finish("Title", "Done", "Close"), 1);
  }
  std::fclose(out);
  std::string s(buf, size);
  std::free(buf);
  for (const char* t : {"Really?", "Download?", "Retry?", "Connecting \xC3\xA4", "Readme\ntext", "Done"})
    EXPECT_NE(s.find(t), std::string::npos) << t;
}

TEST(TerminalBackend, ReadsAnswersFromItsInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Question takes the first two lines, MessageBox the y, and ProgressPoll the empty line.
  std::string answers = "x\nn\ny\n\n";
  ASSERT_EQ(write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  // With the writing end closed, the reader meets the end of input after the last answer and does
  // not wait for more.
  close(fds[1]);
  FILE* out = std::fopen("/dev/null", "w");
  auto b = ui::MakeTerminalBackend(fds[0], out);
  EXPECT_EQ(b->Question("T", "Q", "Cancel", "Next"), 2);  // "x" is asked again, then "n"
  EXPECT_EQ(b->MessageBox("M", "T", ui::BoxKind::YesNoQuestion), ui::IDYES);
  b->ProgressOpen("T", "Cancel");
  EXPECT_EQ(b->ProgressPoll(100), ui::ProgressInput::Button);  // Enter
  EXPECT_EQ(b->ProgressPoll(10), ui::ProgressInput::None);     // end of input
  b->ProgressButton("Next", true, 101);                        // the update has ended
  EXPECT_EQ(b->ProgressPoll(10), ui::ProgressInput::Button);
  // At the end of input the answer is to cancel; a retry would ask again without end.
  EXPECT_EQ(b->MessageBox("M", "T", ui::BoxKind::RetryCancel), ui::IDCANCEL);
  // The backend uses both the stream and the descriptor, so it goes before they are closed.
  b.reset();
  std::fclose(out);
  close(fds[0]);
}

TEST(TerminalBackend, SaveAsAddsTheExtensionAndAsksBeforeReplacing) {
  fs::path dir = TempDir("saveas");
  std::ofstream(dir / "have.txt") << "x";
  // The four calls below share these lines: the first takes notes, the second have.txt and n, the
  // third have.txt and y, and the last the empty line. Each call starts where the one before
  // stopped, so their order matters.
  std::string answers =
      (dir / "notes").string() + "\n" + (dir / "have.txt").string() + "\nn\n" + (dir / "have.txt").string() + "\ny\n\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  close(fds[1]);
  FILE* out = std::fopen("/dev/null", "w");
  auto b = ui::MakeTerminalBackend(fds[0], out);
  std::vector<std::string> filter{"Text", "*.txt"};
  // The name was typed without an extension and no such file exists, so txt is added and no
  // question is asked.
  EXPECT_EQ(b->SaveFileName(filter, "txt"), (dir / "notes.txt").string());
  EXPECT_EQ(b->SaveFileName(filter, "txt"), "");  // kept
  EXPECT_EQ(b->SaveFileName(filter, "txt"), (dir / "have.txt").string());
  EXPECT_EQ(b->SaveFileName(filter, "txt"), "");  // empty name cancels
  b.reset();
  std::fclose(out);
  close(fds[0]);
  fs::remove_all(dir);
}

}  // namespace
