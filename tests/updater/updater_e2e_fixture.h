/*
 * Runs UpdaterMain inside the test process against a throwaway folder tree, with a local server
 * for the network and a scripted backend for the user. A test normally calls Serve and
 * WriteSettings, fills in the answers in ui_ and then calls Run, which loads the settings file
 * from the install folder. The outcome is read from the log and progress lines in ui_, the files
 * left on disk and the process-wide Settings(). That state, TMPDIR and the failure hooks outlive a
 * fixture object, so SetUp and TearDown put them back for the next test.
 */
#pragma once
// The whole Updater against a package and list served from 127.0.0.1: the
// fixture the end-to-end tests share (an install folder, its settings, a
// local server and scripted dialogs).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "platform/net/internet_testing.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"
#include "platform/ui/host_testing.h"
#include "tests/platform/net/local_http_server.h"
#include "tests/updater/zip_builder.h"
#include "updater/package_install_testing.h"
#include "updater/update_worker.h"
#include "updater/updater_data.h"
#include "updater/updater_data_testing.h"
#include "updater/updater_program.h"
#include "updater/updater_settings.h"

namespace updater_e2e {

namespace fs = std::filesystem;
using testing_http::LocalHttpServer;
using testing_http::Route;
using testing_zip::Item;

// Each pair is a string id and its text. SettingsXml writes them into the settings unescaped, so a
// text must not contain markup characters. The tests compare logs with these texts and use them as
// progress triggers, so changing one means changing the tests that quote it.
inline const char* kIds[][2] = {
    {"CANCEL", "Cancel"},
    {"NEXT", "Next"},
    {"REALLYUPDATE", "Look for an update of Velmora now?"},
    {"CLOSE", "Close"},
    {"SAVE", "Save"},
    {"PRINT", "Print"},
    {"README_CAPTION", "Read me"},
    {"FILTER", "Text files|*.txt|All files|*.*|"},
    {"SAVE_ERROR", "Could not save."},
    {"UPDATE_REALLYCANCEL", "Really cancel?"},
    {"UPDATE_CONNECTING", "Connecting..."},
    {"UPDATE_CONNECTIONESTABLISHED", "Connected."},
    {"UPDATE_PROCESSINGLIST", "Reading the list..."},
    {"UPDATE_PROCESSINGERROR", "The list is damaged."},
    {"UPDATE_FOUND", "Update found."},
    {"UPDATE_DOWNLOAD", "Downloading..."},
    {"UPDATE_COMPLETE", "Complete."},
    {"UPDATE_SAVEERROR", "Could not write."},
    {"UPDATE_DOWNLOADERROR", "Download failed."},
    {"UPDATE_NONEWUPDATE", "No new update."},
    {"UPDATE_USERABORT", "Aborted."},
    {"UPDATE_CONNECTIONFAILD_RETRY", "No connection. Retry?"},
    {"UPDATE_ACCEPT", "Update %PRODUCT% from %VERSIONFROM% to %VERSIONTO% (%FILESIZE% MB)?"},
    {"INSTALLATIONREADY", "The update is installed."},
};

// A file that is missing or cannot be opened reads as an empty string. Binary mode keeps line ends
// as they are.
inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
// Replaces an existing file. Missing parent folders are not created, and a failed write is not
// reported.
inline void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// Polls for up to 5 seconds, 250 times 20 ms. The size is checked as well because a shell
// redirection creates the file empty before the command writes to it.
inline bool WaitForFile(const fs::path& p) {
  for (int i = 0; i < 250; ++i) {
    if (fs::exists(p) && fs::file_size(p) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class UpdaterE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("velmora_e2e_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(install());
    fs::create_directories(tmp());
    // This must come after root_ is computed, because temp_directory_path reads TMPDIR. From here
    // on, temporary files go to a folder that the checks can expect to find empty.
    setenv("TMPDIR", tmp().c_str(), 1);
    WriteFile(root_ / "secret.txt", "outside");
    WriteUninst();
    // The ampersand in the query makes every run depend on the address being escaped in the
    // settings and read back correctly.
    list_path_ = "/list.xml?product=velmora&lang=en";
  }
  void WriteUninst() {
    WriteFile(install() / "uninst.xml", "<uninst><entries><entry type=\"file\">" + (install() / "velmora").string() +
                                            "</entry></entries></uninst>");
  }
  // A fresh install folder, settings and dialogs for one more run in a test.
  void StartAgain() {
    // Only the install folder is rebuilt; the server with its routes and the temporary folder
    // carry over. Replacing ui_ also drops its answers, so the test has to script the next run
    // again.
    fs::remove_all(install());
    fs::create_directories(install());
    WriteUninst();
    WriteSettings();
    ResetSettings();
    ui_ = ui::ScriptedBackend();
  }
  void TearDown() override {
    // These hooks are cleared here and not in the tests, because TearDown also runs after a failed
    // ASSERT has ended a test early.
    ui::host::test::FailReads("", 0);
    updater_data_test::FailReplace("", 0);
    package_install_test::SetBeforeCommit(nullptr);
    package_install_test::FailRename(0);
    net_test::SetStallSeconds(0);
    // Some tests never start the server, so Stop has to work on one that is not running.
    server_.Stop();
    unsetenv("TMPDIR");
    fs::remove_all(root_);
    ResetSettings();
  }

  fs::path install() const { return root_ / "install"; }
  fs::path tmp() const { return root_ / "tmp"; }

  // The result is both the input of a run and the expected content of updater.xml after a run that
  // installed nothing. It depends on list_path_, so that must not change between writing and
  // comparing.
  std::string SettingsXml(const std::string& version = "1.0") const {
    std::string xml = "<updater><product><title>Velmora</title><version>" + version + "</version><updatefile>" +
                      EscapeXmlValue(server_.Url(list_path_), false) + "</updatefile><installpath>" +
                      install().string() + "</installpath></product><language>";
    for (auto& id : kIds) xml += std::string("<string id=\"") + id[0] + "\">" + id[1] + "</string>";
    return xml + "</language></updater>";
  }
  void WriteSettings(const std::string& version = "1.0") { WriteFile(install() / "updater.xml", SettingsXml(version)); }

  // The follow-up program: it leaves its arguments in followup.ran beside it.
  static Item FollowUp() {
    // Each argument is written with a bar after it, which shows where arguments were split. The
    // default command of ListXml should leave --updated|two words| in the file.
    Item prog{"run_after.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/followup.ran\"\n"};
    // In a ZIP entry, host 3 means Unix, and the upper 16 bits of the external attributes then
    // hold the file mode. Here that is a regular file with permissions 755, so the unpacked script
    // can be run.
    prog.host = 3;
    prog.external = 0100755u << 16;
    return prog;
  }

  // The first five items belong in the install folder. gfx/new has no entry of its own, so its
  // folders must be created for the file in it. The last three point outside, by climbing up or by
  // an absolute path, and must not be unpacked there.
  static std::vector<Item> Package() {
    Item folder{"data/", "", 0, 0x10};
    Item level{"data/level.txt", "level one"};
    Item nested{"gfx/new/a.txt", "nested"};
    Item readme{"readme.txt", "Read me first.\r\nSecond line.\r\n"};
    Item prog = FollowUp();
    Item escape{"../escape.txt", "must not land"};
    Item escape_folder{"../escaped/", "", 0, 0x10};
    Item absolute_folder{"/tmp/velmora_absolute_folder/", "", 0, 0x10};
    return {folder, level, nested, readme, prog, escape, escape_folder, absolute_folder};
  }

  // The first product differs from the installed one only in the case of its title and covers a
  // wider version range. Serve adds no route for its full.zip, so a run that chose it would not
  // get a package. The extra attribute text follows the tag name directly and must begin with a
  // space.
  std::string ListXml(const std::string& extra_updatefile_attr = "", const std::string& readme = "readme.txt",
                      const std::string& run = "run_after.sh --updated \"two words\"") const {
    return "<update><product><title>VELMORA</title><version><from>0</from><to>9.0</to></version>"
           "<updatefile>" +
           server_.Url("/full.zip") +
           "</updatefile></product>"
           "<product><title>Velmora</title><version><from>1.0</from><to>1.5</to></version>"
           "<updatefile" +
           extra_updatefile_attr + ">" + server_.Url("/package.zip") +
           "</updatefile>"
           "<readmefile>" +
           readme + "</readmefile><runafterupdate>" + run + "</runafterupdate></product></update>";
  }

  // The archive is built in root_, outside the folders the tests inspect, and each call overwrites
  // the last one.
  std::string PackageBytes(const std::vector<Item>& items) {
    fs::path p = root_ / "package.zip";
    EXPECT_TRUE(testing_zip::Write(p.string(), items));
    return ReadFile(p);
  }

  void Serve(const std::string& list, const Route& package) {
    server_.Add(list_path_, Route{200, list});
    server_.Add("/package.zip", package);
    server_.Start();
  }

  // The return value is 0 for aborted and failed updates too, so a test must also check the log or
  // the files.
  int Run() { return UpdaterMain(ui_, (install() / "updater.xml").string()); }

  bool Has(const std::string& entry) const { return std::find(ui_.log.begin(), ui_.log.end(), entry) != ui_.log.end(); }

  // Returns each entry as its type, a space and its text, in document order. A file that cannot be
  // loaded gives an empty list; one that loads must contain the uninst and entries elements.
  std::vector<std::string> UninstEntries() const {
    TiXmlDocument doc;
    std::vector<std::string> out;
    if (!doc.LoadFile((install() / "uninst.xml").c_str())) return out;
    for (const TiXmlElement* e =
             doc.FirstChildElement("uninst")->FirstChildElement("entries")->FirstChildElement("entry");
         e; e = e->NextSiblingElement("entry"))
      out.push_back(std::string(e->Attribute("type")) + " " + e->GetText());
    return out;
  }

  // The update did not count as installed: the version stays, and neither
  // the readme nor the follow-up program is offered.
  void ExpectNotInstalled() {
    EXPECT_EQ(Settings().state, kUpdateNothing);
    // The comparison uses the default version, so it suits only tests that wrote their settings
    // with 1.0.
    EXPECT_EQ(ReadFile(install() / "updater.xml"), SettingsXml());
    EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
    for (const auto& l : ui_.log) EXPECT_NE(l.rfind("readme", 0), 0u) << l;
    EXPECT_EQ(std::count(ui_.progress_lines.begin(), ui_.progress_lines.end(), "Complete."), 0);
    EXPECT_TRUE(fs::is_empty(tmp()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(install() / "followup.ran"));
  }

  // Every file and folder below the install folder, with its permissions
  // and, for files, its bytes.
  struct Node {
    fs::perms perms;
    std::string bytes;
    // Comparing two whole trees with == relies on this, and it covers both permissions and bytes.
    bool operator==(const Node&) const = default;
  };
  using TreeMap = std::map<std::string, Node>;
  TreeMap InstallTree() const {
    TreeMap tree;
    for (const auto& e : fs::recursive_directory_iterator(install())) {
      const std::string rel = fs::relative(e.path(), install()).string();
      // symlink_status does not follow links, so a link is recorded with its own permissions.
      tree[rel] = {e.symlink_status().permissions() & fs::perms::mask,
                   e.is_regular_file() ? ReadFile(e.path()) : std::string("<folder>")};
    }
    return tree;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, node] : InstallTree()) names.push_back(name);
    return names;
  }

  // Checks for traces of the standard package. The single uninstall entry is the one WriteUninst
  // put there, and an empty temporary folder means the download was cleaned up.
  void ExpectNothingInstalled() {
    EXPECT_FALSE(fs::exists(install() / "data"));
    EXPECT_FALSE(fs::exists(install() / "readme.txt"));
    EXPECT_EQ(ReadFile(install() / "updater.xml"), SettingsXml());
    EXPECT_EQ(UninstEntries().size(), 1u);
    EXPECT_TRUE(fs::is_empty(tmp()));
  }

  // Two answers are enough, for the opening question and the finish dialog, because a damaged list
  // never leads to an offer. The ASSERT leaves only this helper, not the test that called it.
  void ExpectProcessingError(const std::string& list) {
    Serve(list, Route{200, ""});
    WriteSettings();
    ui_.answers = {1, 1};
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ui_.progress_lines.back(), "The list is damaged.");
    EXPECT_EQ(Settings().state, kUpdateNothing);
  }

  fs::path root_;
  // Used for both the served route and the address in the settings, so a test that changes it must
  // do so before either is set up.
  std::string list_path_;
  LocalHttpServer server_{16, 30000};
  ui::ScriptedBackend ui_;
};

}  // namespace updater_e2e
