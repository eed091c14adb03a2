// The whole Updater against a list and package served from 127.0.0.1:
// the questions, cancelling, the readme, retries and damaged lists.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "platform/net/internet_testing.h"
#include "tests/updater/updater_e2e_fixture.h"

namespace {

using namespace updater_e2e;

// The scripted answers are used up in the order the dialogs appear: the opening question, the
// offer of the found update, then the finish dialog. Answering No to the offer ends the run as an
// abort, yet Run still returns 0, so the outcome has to be read from the progress lines and the
// install folder.
TEST_F(UpdaterE2E, AnsweringNoDownloadsNothing) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  ui_.answers = {1, ui::IDNO, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ui_.progress_lines.back(), "Aborted.");
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, CancelDuringTheDownloadStopsTheWorker) {
  // The megabyte of noise is sent in pieces of 4096 bytes with 10 ms between them. That makes
  // about 256 pieces and at least 2.5 seconds, long enough for the cancel to arrive while the
  // download is still running.
  std::string zip = PackageBytes({{"big.bin", testing_zip::Noise(1 << 20)}});
  Route slow{200, zip};
  slow.piece = 4096;
  slow.pause_ms = 10;
  Serve(ListXml(), slow);
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  // Message boxes take their answers from a queue kept for each kind of box, apart from the
  // answers above. The "Really cancel?" box therefore uses up none of the three dialog answers.
  ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDYES};
  // The trigger presses the button when this progress line appears, so the text must match the
  // UPDATE_DOWNLOAD string in kIds exactly.
  ui_.progress_triggers = {{"Downloading...", ui::ProgressInput::Button}};
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(), 0);
  // The limit is far above the time the download needs, so a slow machine still passes while a run
  // that hangs waiting for its worker is caught.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
  EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
  EXPECT_EQ(Settings().state, kUpdateNothing);
  // ExpectNothingInstalled looks for the names of the standard package, so the one file of this
  // package needs its own check.
  EXPECT_FALSE(fs::exists(install() / "big.bin"));
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, CloseBoxDuringTheDownloadStopsTheWorker) {
  Route slow{200, PackageBytes({{"big.bin", testing_zip::Noise(1 << 20)}})};
  slow.piece = 4096;
  slow.pause_ms = 10;
  Serve(ListXml(), slow);
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDYES};
  // Closing the window has to lead to the same question and the same end as pressing the button.
  ui_.progress_triggers = {{"Downloading...", ui::ProgressInput::Close}};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
  EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, CancelAnsweredNoKeepsGoing) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  // The cancel question is answered No, so the run continues to the readme and finish dialogs.
  // That takes four answers where an aborted download takes three.
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDNO};
  ui_.progress_triggers = {{"Connected.", ui::ProgressInput::Button}};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
  EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
  // The follow-up program is a process of its own and may still be running when Run returns, so
  // the test polls for its file.
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

TEST_F(UpdaterE2E, ReadmeAndFollowUpOutsideTheInstallFolderAreRefused) {
  std::vector<Item> items = Package();
  Serve(ListXml("", "../secret.txt", "../outside.sh"), Route{200, PackageBytes(items)});
  // The script leaves a file beside itself when it runs, so the absence of outside.ran shows it
  // was not started. It is made executable below, so a missing permission cannot be the reason.
  WriteFile(root_ / "outside.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/outside.ran\"\n");
  fs::permissions(root_ / "outside.sh", fs::perms::owner_all);
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ASSERT_EQ(Run(), 0);
  // Two line ends follow the readme text even when the readme is refused. Had the file outside
  // been read, its word "outside" would come before them.
  EXPECT_EQ(ui_.readme_text, "\r\n\r\n");
  // An absence proves something only after a wrongly started script has had time to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "outside.ran"));
  // The result is empty for a path that climbs out, for an absolute path and for a folder. Only a
  // file inside the install folder yields its full path. These checks follow Run because
  // run_after.sh and data come from the installed package.
  EXPECT_EQ(ResolveInstalledProgram(install().string(), "../outside.sh"), "");
  EXPECT_EQ(ResolveInstalledProgram(install().string(), "/bin/sh"), "");
  EXPECT_EQ(ResolveInstalledProgram(install().string(), "run_after.sh"), (install() / "run_after.sh").string());
  EXPECT_EQ(ResolveInstalledProgram(install().string(), "data"), "");
}

TEST_F(UpdaterE2E, ReadmeSaveAndPrint) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.readme_save = ui_.readme_print = true;
  ui_.save_name = (root_ / "saved.txt").string();
  ui::TextPrintDevice* printed = nullptr;
  std::unique_ptr<ui::TextPrintDevice> keep;
  ui_.printer = [&]() -> std::unique_ptr<ui::PrintDevice> {
    // The device outlives the print so the test can read it.
    struct Borrowed : ui::TextPrintDevice {};
    keep = std::make_unique<Borrowed>();
    printed = keep.get();
    // The caller owns the device it is given and may destroy it after printing. It therefore gets
    // this thin forwarder, which holds a plain pointer, while the device that collects the text
    // stays owned by keep.
    struct Proxy : ui::PrintDevice {
      ui::TextPrintDevice* d;
      explicit Proxy(ui::TextPrintDevice* t) : d(t) {}
      int PixelsPerInchY() const override { return d->PixelsPerInchY(); }
      int PhysicalWidth() const override { return d->PhysicalWidth(); }
      int PhysicalHeight() const override { return d->PhysicalHeight(); }
      int PhysicalOffsetX() const override { return 0; }
      int PhysicalOffsetY() const override { return 0; }
      bool StartDoc(std::string_view n) override { return d->StartDoc(n); }
      bool StartPage() override { return d->StartPage(); }
      bool EndPage() override { return d->EndPage(); }
      bool EndDoc() override { return d->EndDoc(); }
      void SelectFont(std::string_view f, int w, int h) override { d->SelectFont(f, w, h); }
      std::array<int, 256> CharWidths() const override { return d->CharWidths(); }
      void TextOut(int x, int y, std::string_view t) override { d->TextOut(x, y, t); }
    };
    return std::make_unique<Proxy>(printed);
  };
  ASSERT_EQ(Run(), 0);
  // The saved text is the readme's own bytes, ending in one line end, followed by the two that are
  // added to it.
  EXPECT_EQ(ReadFile(root_ / "saved.txt"), "Read me first.\r\nSecond line.\r\n\r\n\r\n");
  // The log shows the FILTER string from kIds with each | turned into a semicolon.
  EXPECT_TRUE(Has("save dialog: Text files;*.txt;All files;*.*; .txt"));
  // The pointer stays null if no printer was ever asked for, and the next lines would dereference
  // it.
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(printed->DocumentName(), "Read me");
  EXPECT_EQ(printed->Render(), "\nRead me first.\nSecond line.\n");
}

TEST_F(UpdaterE2E, SaveErrorIsReported) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.readme_save = true;
  // The parent folders do not exist, so the file cannot be created. The failed save costs one
  // error box, and the run still goes on to its normal end.
  ui_.save_name = (root_ / "no/such/folder.txt").string();
  ui_.box_answers[ui::BoxKind::Error] = {ui::IDOK};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("box(error,Velmora): Could not save."));
}

TEST_F(UpdaterE2E, UnreachableListAsksToRetryUntilCancelled) {
  server_.Start();
  // A port nobody listens on any more.
  std::string gone;
  {
    // The server picks its port when constructed and gives it up at the end of this block, so
    // later connections to that address are refused.
    LocalHttpServer closed(0);
    gone = closed.Url("/update.xml");
  }
  std::string settings = SettingsXml();
  // SettingsXml writes the list address escaped, because its query contains an ampersand. The
  // search needs the same escaped form; otherwise find returns npos and replace throws.
  const std::string ours = EscapeXmlValue(server_.Url(list_path_), false);
  settings.replace(settings.find(ours), ours.size(), gone);
  WriteFile(install() / "updater.xml", settings);
  ui_.answers = {1, 1};
  // Two retries and one cancel answer three boxes, which is the count checked below.
  ui_.box_answers[ui::BoxKind::RetryCancel] = {ui::IDRETRY, ui::IDRETRY, ui::IDCANCEL};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(std::count(ui_.log.begin(), ui_.log.end(), "box(retry,Velmora): No connection. Retry?"), 3);
  EXPECT_EQ(ui_.progress_lines.back(), "Aborted.");
  EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
}

// Unattended, a refused connection is retried a few times, each after a
// longer wait than the one before, and then given up.
TEST_F(UpdaterE2E, UnattendedRetriesARefusedConnectionWithABackOff) {
  std::string gone;
  {
    LocalHttpServer closed(0);
    gone = closed.Url("/update.xml");
  }
  ASSERT_EQ(gone.rfind("http://127.0.0.1:", 0), 0u) << gone;
  std::string settings = SettingsXml();
  const std::string ours = EscapeXmlValue(server_.Url(list_path_), false);
  settings.replace(settings.find(ours), ours.size(), gone);
  WriteFile(install() / "updater.xml", settings);
  char* buf = nullptr;
  size_t size = 0;
  // The buffer and size of a memory stream can be relied on only after a flush or close. The order
  // is therefore to end the block that owns the dialogs writing to it, close the stream, copy the
  // text, then free the buffer.
  FILE* out = open_memstream(&buf, &size);
  std::vector<int64_t> waits;
  {
    // The callback stands in for the real wait. It records the length asked for and returns at
    // once, so the back-off costs the test no time.
    auto dialogs = ui::MakeAutoBackend(out, [&](std::chrono::milliseconds ms) { waits.push_back(ms.count()); });
    ASSERT_EQ(UpdaterMain(*dialogs, (install() / "updater.xml").string()), 0);
  }
  std::fclose(out);
  const std::string printed(buf, size);
  std::free(buf);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) ++n;
    return n;
  };
  // The first attempt and three retries all fail, which makes four questions, the last of them
  // answered Cancel.
  EXPECT_EQ(count("No connection. Retry?"), 4u) << printed;
  EXPECT_EQ(count("-> Retry"), 3u) << printed;
  EXPECT_EQ(count("-> Cancel"), 1u) << printed;
  // There is one wait for each Retry, each twice as long as the one before, and none for the final
  // Cancel.
  EXPECT_EQ(waits, (std::vector<int64_t>{250, 500, 1000}));
  EXPECT_NE(printed.find("Aborted."), std::string::npos) << printed;
  EXPECT_EQ(Settings().state, kUpdateNothing);
}

// Unattended, a list server that takes the connection and never answers is
// answered as a refused one: each request fails once the server has sent
// nothing for the stall limit, three Retries follow, then Cancel, which
// aborts: nothing is installed.
TEST_F(UpdaterE2E, UnattendedGivesUpOnAStalledListServerAfterThreeRetries) {
  // A socket that listens and never accepts: the system completes every
  // connection to it, and nothing is ever sent back.
  const int stalled = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(stalled, 0);
  // The port stays zero, so bind lets the system choose a free one, and getsockname reads it back
  // for the settings.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing is accepted, so connections stay in the queue. A backlog of 8 leaves room for the four
  // requests this test expects.
  ASSERT_EQ(listen(stalled, 8), 0);
  ASSERT_EQ(getsockname(stalled, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string settings = SettingsXml();
  const std::string ours = EscapeXmlValue(server_.Url(list_path_), false);
  settings.replace(settings.find(ours), ours.size(),
                   "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/update.xml");
  WriteFile(install() / "updater.xml", settings);
  // The snapshot is taken after the settings are written, so the comparison at the end covers
  // updater.xml too.
  const TreeMap before = InstallTree();
  // Each of the four requests has to run into this limit, so one second keeps the test to a few
  // seconds. TearDown sets it back to 0.
  net_test::SetStallSeconds(1);
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  int waits = 0;
  {
    auto dialogs = ui::MakeAutoBackend(out, [&](std::chrono::milliseconds) {
      // Retry for ever would never end this test.
      if (++waits > 3) {
        // A failed ASSERT in here would only leave the callback and let the retries go on, so the
        // process is ended instead.
        std::fprintf(stderr, "a stalled server was answered Retry more than three times\n");
        std::abort();
      }
    });
    // An ASSERT would leave the test at once and skip closing the socket and the stream below.
    EXPECT_EQ(UpdaterMain(*dialogs, (install() / "updater.xml").string()), 0);
  }
  close(stalled);
  std::fclose(out);
  const std::string printed(buf, size);
  std::free(buf);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("No connection. Retry?"), 4u) << printed;
  EXPECT_EQ(count("-> Retry"), 3u) << printed;
  EXPECT_EQ(count("-> Cancel"), 1u) << printed;
  // The text must appear twice: as a progress line of its own, and in the finish dialog.
  EXPECT_NE(printed.find("Aborted.\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("[Velmora] Aborted."), std::string::npos) << printed;  // the finish dialog
  EXPECT_EQ(Settings().state, kUpdateNothing);
  EXPECT_EQ(InstallTree(), before);
}

// A server that answers the list with an error page answered: what it sent
// is no update list. No question is asked.
TEST_F(UpdaterE2E, AListTheServerDoesNotHaveIsAProcessingError) {
  // The path has to change before WriteSettings, which puts it in the settings. No route is added
  // for it.
  list_path_ = "/missing.xml";
  server_.Start();
  WriteSettings();
  ui_.answers = {1, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(
      std::count_if(ui_.log.begin(), ui_.log.end(), [](const std::string& l) { return l.rfind("box(retry", 0) == 0; }),
      0);
  EXPECT_EQ(ui_.progress_lines.back(), "The list is damaged.");
  EXPECT_EQ(Settings().state, kUpdateNothing);
}

TEST_F(UpdaterE2E, DamagedListIsAProcessingError) { ExpectProcessingError("<update><product>"); }

TEST_F(UpdaterE2E, ListNestedTooDeeplyIsAProcessingError) {
  // Each tag takes 9 bytes, so filling 350 KiB nests nearly 40,000 elements. The run must report a
  // damaged list and not crash.
  std::string nested = "<update>";
  while (nested.size() < 350 * 1024) nested += "<product>";  // deep enough to overflow the parser's stack
  ExpectProcessingError(nested);
}

TEST_F(UpdaterE2E, QuestionCancelledAndMissingSettings) {
  // The server is running so that a request sent by mistake would be recorded and not merely
  // refused.
  server_.Start();
  WriteSettings();
  ui_.answers = {2};
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_FALSE(ui_.progress_open);
  // A fresh backend keeps the log of the first run out of the count. A settings file that cannot
  // be loaded gives -1, unlike a cancelled run, which gives 0.
  ui::ScriptedBackend other;
  EXPECT_EQ(UpdaterMain(other, (root_ / "absent.xml").string()), -1);
  ASSERT_EQ(other.log.size(), 1u);
  EXPECT_EQ(other.log[0], "box(error,ERROR): Unable to load updaterdata: " + (root_ / "absent.xml").string() +
                              " cannot be opened: No such file or directory");
}

}  // namespace
