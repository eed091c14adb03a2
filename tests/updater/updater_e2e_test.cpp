// The whole Updater against a package and list served from 127.0.0.1.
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

#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"
#include "tests/platform/net/local_http_server.h"
#include "tests/updater/zip_builder.h"
#include "updater/package_install_testing.h"
#include "updater/update_worker.h"
#include "updater/updater_data.h"
#include "updater/updater_program.h"
#include "updater/updater_settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_http::LocalHttpServer;
using testing_http::Route;
using testing_zip::Item;

const char* kIds[][2] = {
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

void PutLe(std::string& s, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
uint64_t GetLe(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// The archive with end records that claim count entries, whatever it holds:
// in the classic record, or in a zip64 record put before it.
std::string ClaimEntries(std::string zip, uint64_t count, bool zip64) {
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return {};
  if (!zip64) {
    PutLe(zip, end + 8, count, 2);
    PutLe(zip, end + 10, count, 2);
    return zip;
  }
  uint64_t directory_size = GetLe(zip, end + 12, 4), directory_offset = GetLe(zip, end + 16, 4);
  std::string record(56, '\0');
  record.replace(0, 4, "PK\x06\x06");
  PutLe(record, 4, 44, 8);  // the size of what follows
  PutLe(record, 12, 45, 2);
  PutLe(record, 14, 45, 2);
  PutLe(record, 24, count, 8);
  PutLe(record, 32, count, 8);
  PutLe(record, 40, directory_size, 8);
  PutLe(record, 48, directory_offset, 8);
  std::string locator(20, '\0');
  locator.replace(0, 4, "PK\x06\x07");
  PutLe(locator, 8, end, 8);
  PutLe(locator, 16, 1, 4);
  return zip.substr(0, end) + record + locator + zip.substr(end);
}

bool WaitForFile(const fs::path& p) {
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
    root_ = fs::temp_directory_path() / ("velmora_e2e_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(install());
    fs::create_directories(tmp());
    setenv("TMPDIR", tmp().c_str(), 1);
    WriteFile(root_ / "secret.txt", "outside");
    WriteUninst();
    list_path_ = "/list.xml?product=velmora&lang=en";
  }
  void WriteUninst() {
    WriteFile(install() / "uninst.xml", "<uninst><entries><entry type=\"file\">" + (install() / "velmora").string() +
                                            "</entry></entries></uninst>");
  }
  // A fresh install folder, settings and dialogs for one more run in a test.
  void StartAgain() {
    fs::remove_all(install());
    fs::create_directories(install());
    WriteUninst();
    WriteSettings();
    ResetSettings();
    ui_ = ui::ScriptedBackend();
  }
  void TearDown() override {
    package_install_test::SetBeforeCommit(nullptr);
    package_install_test::FailRename(0);
    server_.Stop();
    unsetenv("TMPDIR");
    fs::remove_all(root_);
    ResetSettings();
  }

  fs::path install() const { return root_ / "install"; }
  fs::path tmp() const { return root_ / "tmp"; }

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
    Item prog{"run_after.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/followup.ran\"\n"};
    prog.host = 3;
    prog.external = 0100755u << 16;
    return prog;
  }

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

  int Run() { return UpdaterMain(ui_, (install() / "updater.xml").string()); }

  bool Has(const std::string& entry) const { return std::find(ui_.log.begin(), ui_.log.end(), entry) != ui_.log.end(); }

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
    bool operator==(const Node&) const = default;
  };
  using TreeMap = std::map<std::string, Node>;
  TreeMap InstallTree() const {
    TreeMap tree;
    for (const auto& e : fs::recursive_directory_iterator(install())) {
      const std::string rel = fs::relative(e.path(), install()).string();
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

  void ExpectNothingInstalled() {
    EXPECT_FALSE(fs::exists(install() / "data"));
    EXPECT_FALSE(fs::exists(install() / "readme.txt"));
    EXPECT_EQ(ReadFile(install() / "updater.xml"), SettingsXml());
    EXPECT_EQ(UninstEntries().size(), 1u);
    EXPECT_TRUE(fs::is_empty(tmp()));
  }

  void ExpectProcessingError(const std::string& list) {
    Serve(list, Route{200, ""});
    WriteSettings();
    ui_.answers = {1, 1};
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ui_.progress_lines.back(), "The list is damaged.");
    EXPECT_EQ(Settings().state, kUpdateNothing);
  }

  fs::path root_;
  std::string list_path_;
  LocalHttpServer server_{16, 30000};
  ui::ScriptedBackend ui_;
};

TEST_F(UpdaterE2E, InstallsRecordsRewritesAndStartsTheFollowUp) {
  std::string zip = PackageBytes(Package());
  Serve(ListXml(), Route{200, zip});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};  // question, download, readme, finish
  ASSERT_EQ(Run(), 0);

  // Unpacked below the install folder, nothing outside it.
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(ReadFile(install() / "gfx/new/a.txt"), "nested");
  EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(root_ / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/velmora_absolute_folder"));
  EXPECT_TRUE(fs::is_empty(tmp()));

  const std::string in = install().string();
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora", "file " + in + "/data/level.txt",
                                                       "file " + in + "/gfx/new/a.txt", "file " + in + "/readme.txt",
                                                       "file " + in + "/run_after.sh", "folder " + in + "/data"}));

  std::string expected =
      "<updater>\r\n\t<product>\r\n\t\t<title>Velmora</title>\r\n\t\t<version>1.500000</version>\r\n"
      "\t\t<updatefile>" +
      EscapeXmlValue(server_.Url(list_path_), false) + "</updatefile>\r\n\t\t<installpath>" + in +
      "</installpath>\r\n\t</product>\r\n\r\n\r\n"
      "\t<language>\r\n";
  std::vector<std::pair<std::string, std::string>> sorted;
  for (auto& id : kIds) sorted.emplace_back(id[0], id[1]);
  std::sort(sorted.begin(), sorted.end());
  for (auto& [id, text] : sorted) expected += "\t\t<string id=\"" + id + "\">" + text + "</string>\r\n";
  expected += "\t</language>\r\n</updater>\r\n";
  EXPECT_EQ(ReadFile(install() / "updater.xml"), expected);
  EXPECT_NE(expected.find("&amp;lang=en"), std::string::npos);

  ASSERT_TRUE(WaitForFile(install() / "followup.ran"));
  EXPECT_EQ(ReadFile(install() / "followup.ran"), "--updated|two words|");

  // What the user saw: the entries left out are named.
  EXPECT_EQ(ui_.progress_lines,
            (std::vector<std::string>{
                "Connecting...", "Connected.", "Reading the list...", "Update found.", "Downloading...",
                "Not installed, it would lie outside the install folder: ../escape.txt",
                "Not installed, it would lie outside the install folder: ../escaped/",
                "Not installed, it would lie outside the install folder: "
                "/tmp/velmora_absolute_folder/",
                in + "/data/level.txt", in + "/gfx/new/a.txt", in + "/readme.txt", in + "/run_after.sh", "Complete."}));
  EXPECT_TRUE(Has("question(Velmora): Look for an update of Velmora now? [Cancel|Next]"));
  EXPECT_TRUE(Has("box(info,Velmora): Update Velmora from 1 to 1.5 (" + FormatSize(static_cast<int64_t>(zip.size())) +
                  " MB)?"));
  EXPECT_TRUE(Has("readme(Velmora): Read me [Save|Print|Next]"));
  EXPECT_EQ(ui_.readme_text, "Read me first.\r\nSecond line.\r\n\r\n\r\n");
  EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
  EXPECT_EQ(ui_.button_id, 101);
  EXPECT_EQ(ui_.button_label, "Next");
  EXPECT_FALSE(ui_.progress_open);
  EXPECT_EQ(ui_.max_bar_pos, 32767u);  // the download ran to its end

  // The list was fetched with the product as agent.
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET " + list_path_ + " ", 0), 0u);
  EXPECT_NE(requests[0].find("User-Agent: Velmora\r\n"), std::string::npos);
}

TEST_F(UpdaterE2E, NoFittingUpdateStartsNothing) {
  // Only an update from 1.0; 1.2 is installed.
  Serve(
      "<updater><product><title>Velmora</title><version><from>1.0</from><to>1.5</to></version>"
      "<updatefile>" +
          server_.Url("/package.zip") + "</updatefile></product></updater>",
      Route{200, "unused"});
  WriteSettings("1.2");
  ui_.answers = {1, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("finish(Velmora): No new update. [Close]"));
  EXPECT_EQ(ReadFile(install() / "updater.xml"), SettingsXml("1.2"));
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_FALSE(fs::exists(install() / "followup.ran"));
}

TEST_F(UpdaterE2E, ShortDownloadIsNotInstalled) {
  std::string zip = PackageBytes(Package());
  Route r{200, zip.substr(0, zip.size() / 2)};
  r.announced_length = static_cast<long long>(zip.size());
  Serve(ListXml(), r);
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("line: Downloading..."));
  EXPECT_EQ(ui_.progress_lines.back(), "Download failed.");
  EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, PackageClaimingMoreEntriesThanItHoldsStopsAtTheFirstMissingOne) {
  // One entry; the end records claim tens of thousands, or (zip64) two
  // thousand million, which would keep the updater busy for hours.
  std::string zip = PackageBytes({FollowUp()});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"classic count", ClaimEntries(zip, 60000, false)},
      {"zip64 count", ClaimEntries(zip, 0x7FFFFFFF, true)},
  };
  Serve(ListXml(), Route{200, ""});
  const std::string in = install().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Add("/package.zip", Route{200, c.bytes});
    StartAgain();
    ui_.answers = {1, ui::IDYES, 1};
    ASSERT_EQ(Run(), 0);
    // Every entry is read before anything is written.
    EXPECT_EQ(ui_.progress_lines, (std::vector<std::string>{"Connecting...", "Connected.", "Reading the list...",
                                                            "Update found.", "Downloading...", "Download failed."}));
    ExpectNotInstalled();
    EXPECT_EQ(Names(), (std::vector<std::string>{"uninst.xml", "updater.xml"}));
    EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora"}));
  }
}

TEST_F(UpdaterE2E, EntryThatFailsFailsTheUpdate) {
  std::vector<Item> items = {
      {"readme.txt", "Read me first."}, {"damaged.bin", testing_zip::Noise(5000, 3)}, FollowUp()};
  std::string zip = PackageBytes(items);
  size_t at = zip.find("damaged.bin") + 11 + 100;  // inside its packed bytes
  zip[at] = static_cast<char>(zip[at] ^ 0x55);
  Serve(ListXml(), Route{200, zip});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ASSERT_EQ(Run(), 0);
  const std::string in = install().string();
  EXPECT_EQ(ui_.progress_lines,
            (std::vector<std::string>{"Connecting...", "Connected.", "Reading the list...", "Update found.",
                                      "Downloading...", in + "/readme.txt", in + "/damaged.bin", "Download failed."}));
  ExpectNotInstalled();
  // The entry before it is taken back with it.
  EXPECT_EQ(Names(), (std::vector<std::string>{"uninst.xml", "updater.xml"}));
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora"}));
}

// The declared unpacked size of the named entry, in the central directory
// and the local header, whatever it holds.
std::string DeclareSize(std::string zip, const std::string& name, uint32_t size) {
  for (const char* sig : {"PK\x01\x02", "PK\x03\x04"}) {
    const bool central = sig[2] == 1;
    const size_t name_at = central ? 46 : 30, size_at = central ? 24 : 22, length_at = central ? 28 : 26;
    for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
      if (zip.compare(at + name_at, GetLe(zip, at + length_at, 2), name) == 0) PutLe(zip, at + size_at, size, 4);
    }
  }
  return zip;
}

// An installed game over which a package fails: every file stays byte for
// byte as it was, with its permissions (the game still starts), nothing of
// the package is left behind, and nothing is recorded.
TEST_F(UpdaterE2E, PackageThatFailsLeavesTheInstallAsItWas) {
  Item data{"data.txt", "new data"};
  Item game{"bin/velmora", "#!/bin/sh\necho new\n"};
  game.host = 3;
  game.external = 0100755u << 16;
  Item extra{"newdir/deeper/file.txt", "new file"};
  Item folder{"other/", "", 0, 0x10};
  Item damaged = game;
  damaged.data = testing_zip::Noise(5000, 7);
  const std::string good = PackageBytes({data, game, folder, extra});
  std::string broken = PackageBytes({data, folder, extra, damaged});  // folders are made before the damage shows
  const size_t at = broken.find("bin/velmora") + 11 + 100;            // inside its packed bytes
  broken[at] = static_cast<char>(broken[at] ^ 0x55);
  struct Case {
    const char* name;
    std::string package;
    std::optional<uint64_t> free_space;
    const char* status;
  } cases[] = {
      {"second entry damaged", broken, std::nullopt, "Download failed."},
      {"declares 2 GiB", DeclareSize(good, "newdir/deeper/file.txt", 0x80000000u), std::nullopt, "Could not write."},
      {"past the free space", good, 20, "Could not write."},
  };
  Serve(ListXml(), Route{200, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Add("/package.zip", Route{200, c.package});
    StartAgain();
    fs::create_directories(install() / "bin");
    WriteFile(install() / "data.txt", "old data");
    WriteFile(install() / "bin/velmora", "#!/bin/sh\necho old\n");
    fs::permissions(install() / "bin/velmora", static_cast<fs::perms>(0755));
    const TreeMap before = InstallTree();
    package_install_test::SetFreeSpace(c.free_space);
    ui_.answers = {1, ui::IDYES, 1};
    ASSERT_EQ(Run(), 0);
    package_install_test::SetFreeSpace(std::nullopt);
    EXPECT_EQ(ui_.progress_lines.back(), c.status);
    ExpectNotInstalled();
    EXPECT_EQ(InstallTree(), before);
    EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + install().string() + "/velmora"}));
  }
}

// Files are replaced by renaming: a program packed without Unix permissions
// stays executable, a Unix entry brings its own, nothing else is left
// beside them, and a new folder entry is recorded.
TEST_F(UpdaterE2E, ReplacedFilesKeepTheirModes) {
  Item game{"bin/velmora", "new game"};  // packed on MS-DOS: no Unix bits
  Item tool{"bin/tool", "new tool"};
  tool.host = 3;
  tool.external = 0100750u << 16;
  Item folder{"other/", "", 0, 0x10};
  Serve(ListXml(), Route{200, PackageBytes({game, tool, folder})});
  WriteSettings();
  fs::create_directories(install() / "bin");
  WriteFile(install() / "bin/velmora", "old game");
  WriteFile(install() / "bin/tool", "old tool");
  fs::permissions(install() / "bin/velmora", static_cast<fs::perms>(0755));
  fs::permissions(install() / "bin/tool", static_cast<fs::perms>(0644));
  ui_.answers = {1, ui::IDYES, 1, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings().state, kUpdateInstalled);
  const TreeMap tree = InstallTree();
  EXPECT_EQ(tree.at("bin/velmora"), (Node{static_cast<fs::perms>(0755), "new game"}));
  EXPECT_EQ(tree.at("bin/tool"), (Node{static_cast<fs::perms>(0750), "new tool"}));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"bin", "bin/tool", "bin/velmora", "other", "uninst.xml", "updater.xml"}));
  const std::string in = install().string();
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora", "file " + in + "/bin/velmora",
                                                       "file " + in + "/bin/tool", "folder " + in + "/other"}));
}

TEST_F(UpdaterE2E, CancelOrCloseBoxWhileUnpackingStopsBeforeTheNextEntry) {
  std::vector<Item> items;
  for (int i = 0; i < 6; ++i) {
    items.push_back({"part" + std::to_string(i) + ".bin", testing_zip::Noise(1 << 18, static_cast<uint32_t>(1 + i))});
  }
  Serve(ListXml(), Route{200, PackageBytes(items)});
  const std::string in = install().string();
  for (ui::ProgressInput input : {ui::ProgressInput::Button, ui::ProgressInput::Close}) {
    SCOPED_TRACE(input == ui::ProgressInput::Button ? "Cancel" : "close box");
    StartAgain();
    ui_.answers = {1, ui::IDYES, 1};
    ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDYES};
    ui_.progress_triggers = {{in + "/part0.bin", input}};
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
    // The entry that had begun is finished, no later one is started, and
    // what was unpacked is taken back.
    EXPECT_EQ(std::count(ui_.progress_lines.begin(), ui_.progress_lines.end(), in + "/part1.bin"), 0);
    ExpectNotInstalled();
    EXPECT_EQ(Names(), (std::vector<std::string>{"uninst.xml", "updater.xml"}));
    EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora"}));
  }
}

// Cancel (or the close box) pressed as the last entry, or the only one,
// finishes unpacking: while the user reads the question the worker reaches
// the point where the update would go in place, and nothing may go in place.
TEST_F(UpdaterE2E, CancelWhileTheLastEntryUnpacksInstallsNothing) {
  const std::string in = install().string();
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::string last;  // the line of the entry during which the user cancels
  } cases[] = {
      {"only entry", {{"only.bin", testing_zip::Noise(1 << 18, 3)}}, in + "/only.bin"},
      {"last entry",
       {{"first.txt", "first"}, {"data/last.bin", testing_zip::Noise(1 << 18, 4)}},
       in + "/data/last.bin"},
  };
  std::atomic<bool> at_commit{false};
  package_install_test::SetBeforeCommit([&] { at_commit = true; });
  Serve(ListXml(), Route{200, ""});
  for (const Case& c : cases) {
    server_.Add("/package.zip", Route{200, PackageBytes(c.items)});
    for (ui::ProgressInput input : {ui::ProgressInput::Button, ui::ProgressInput::Close}) {
      SCOPED_TRACE(std::string(c.name) + (input == ui::ProgressInput::Button ? ", Cancel" : ", close box"));
      StartAgain();
      const TreeMap before = InstallTree();
      at_commit = false;
      ui_.answers = {1, ui::IDYES, 1};
      ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDYES};
      ui_.bar_full_triggers = {{c.last, input}};
      // The user answers only once the worker has unpacked everything (it
      // needs the dialog no more before that point); bounded, in case it never
      // gets there.
      ui_.before_box_answer = [&](std::string_view text) {
        if (text != "Really cancel?") return;
        for (int i = 0; i < 5000 && !at_commit; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      };
      ASSERT_EQ(Run(), 0);
      EXPECT_TRUE(at_commit);
      EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
      ExpectNotInstalled();
      EXPECT_EQ(InstallTree(), before);
      EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora"}));
    }
  }
  package_install_test::SetBeforeCommit(nullptr);
}

// A damaged uninstaller's record: the update still installs, the damaged
// file is kept and named, and a new record holds what this update installed.
TEST_F(UpdaterE2E, DamagedUninstallRecordIsKeptAndRenewed) {
  Serve(ListXml(), Route{200, PackageBytes({{"data/", "", 0, 0x10}, {"data/level.txt", "level one"}})});
  WriteSettings();
  const std::string damaged = "<uninst><entries><entry type=\"file\">/old/game</entry></entr";
  WriteFile(install() / "uninst.xml", damaged);
  WriteFile(install() / "uninst.xml.damaged-1", "from an earlier run");
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.box_answers[ui::BoxKind::Error] = {ui::IDOK};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings().state, kUpdateInstalled);
  const std::string in = install().string();
  const std::string kept = in + "/uninst.xml.damaged-2";
  EXPECT_TRUE(Has("box(error,Velmora): The uninstall list uninst.xml could not be read. It was kept as " + kept +
                  ", and a new one records this update."));
  EXPECT_EQ(ReadFile(kept), damaged);
  EXPECT_EQ(ReadFile(install() / "uninst.xml.damaged-1"), "from an earlier run");
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/data/level.txt", "folder " + in + "/data"}));
  EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
}

// A Zip64 package installs exactly as the same files packed plainly.
TEST_F(UpdaterE2E, Zip64PackageInstallsLikeThePlainOne) {
  const std::vector<Item> items = Package();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", PackageBytes(items)},
      {"zip64", testing_zip::Zip64Bytes(items)},
      {"zip64 stored", testing_zip::Zip64Bytes(items, true)},
  };
  Serve(ListXml(), Route{200, ""});
  std::optional<TreeMap> plain_tree;
  std::vector<std::string> plain_lines, plain_uninst;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Add("/package.zip", Route{200, c.bytes});
    StartAgain();
    ui_.answers = {1, ui::IDYES, 1, 1};
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Settings().state, kUpdateInstalled);
    EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
    EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
    ASSERT_TRUE(WaitForFile(install() / "followup.ran"));
    if (!plain_tree) {
      plain_tree = InstallTree();
      plain_lines = ui_.progress_lines;
      plain_uninst = UninstEntries();
      continue;
    }
    EXPECT_EQ(InstallTree(), *plain_tree);
    EXPECT_EQ(ui_.progress_lines, plain_lines);
    EXPECT_EQ(UninstEntries(), plain_uninst);
  }
}

// Only the updater writes uninst.xml: a package entry that would replace it,
// in any case or folder spelling, is left out and named; the rest installs,
// and the record keeps its old entries and gains only the new files.
TEST_F(UpdaterE2E, PackageCannotReplaceTheUninstallRecord) {
  const std::string forged =
      "<uninst><entries><entry type=\"file\">/etc/passwd</entry><entry type=\"folder\">../../x</entry>"
      "</entries></uninst>";
  const char* spellings[] = {"uninst.xml",    "UNINST.XML",   "./Uninst.Xml",
                             ".\\uninst.xml", "//uninst.xml", "sub/../uninst.xml"};
  std::vector<Item> items = {{"data/new.txt", "new"}};
  for (const char* name : spellings) items.push_back({name, forged});
  Serve(ListXml(), Route{200, PackageBytes(items)});
  WriteSettings();
  const std::string old_record = ReadFile(install() / "uninst.xml");
  ui_.answers = {1, ui::IDYES, 1, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings().state, kUpdateInstalled);
  const std::string in = install().string();
  EXPECT_EQ(ReadFile(install() / "data/new.txt"), "new");
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora", "file " + in + "/data/new.txt"}));
  EXPECT_EQ(ReadFile(install() / "uninst.xml").find("passwd"), std::string::npos);
  for (const char* name : {"uninst.xml", "UNINST.XML", "./Uninst.Xml", ".\\uninst.xml"}) {
    EXPECT_TRUE(Has(std::string("line: Not installed, the updater keeps this file itself: ") + name)) << name;
  }
  for (const char* name : {"//uninst.xml", "sub/../uninst.xml"}) {
    EXPECT_TRUE(Has(std::string("line: Not installed, it would lie outside the install folder: ") + name)) << name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"data", "data/new.txt", "uninst.xml", "updater.xml"}));
}

// Two entries of one name: either could be the file meant, so the package is
// refused, the name shown, and nothing installed or recorded.
TEST_F(UpdaterE2E, PackageWithAFileTwiceIsRefused) {
  struct Case {
    const char* first;
    const char* second;
    uint32_t second_attributes;
  } cases[] = {
      {"data/level.txt", "Data/LEVEL.txt", 0x20},
      {"data/level.txt", "data\\level.txt", 0x20},
      {"data/level.txt", "./data//level.txt", 0x20},
      {"data/level.txt", "data/level.txt/", 0x10},
  };
  Serve(ListXml(), Route{200, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    server_.Add("/package.zip", Route{200, PackageBytes({{"readme.txt", "read me"},
                                                         {c.first, "one"},
                                                         {c.second, "two", 0, c.second_attributes},
                                                         FollowUp()})});
    StartAgain();
    WriteFile(install() / "readme.txt", "old readme");
    const TreeMap before = InstallTree();
    ui_.answers = {1, ui::IDYES, 1};
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(
        ui_.progress_lines,
        (std::vector<std::string>{
            "Connecting...", "Connected.", "Reading the list...", "Update found.", "Downloading...",
            std::string("The update holds this file twice and cannot be installed: ") + c.second, "Download failed."}));
    ExpectNotInstalled();
    EXPECT_EQ(InstallTree(), before);
    EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + install().string() + "/velmora"}));
  }
}

TEST_F(UpdaterE2E, PackageThatIsNotAZipIsNotInstalled) {
  Serve(ListXml(), Route{200, std::string(3000, 'x')});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ui_.progress_lines.back(), "Download failed.");
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, ChecksumFromTheListMustMatch) {
  std::string zip = PackageBytes(Package());
  Serve(ListXml(" sha256=\"" + std::string(64, '0') + "\""), Route{200, zip});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ui_.progress_lines.back(), "Download failed.");
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, MatchingChecksumInstalls) {
  std::string zip = PackageBytes(Package());
  std::string sha = FileSha256((root_ / "package.zip").string());
  for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Serve(ListXml(" sha256=\"" + sha + "\""), Route{200, zip});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 2};  // readme closed with its close box: no finish dialog
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(Settings().state, kUpdateInstalled);
  for (const auto& l : ui_.log) EXPECT_NE(l.rfind("finish", 0), 0u) << l;
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

TEST_F(UpdaterE2E, AnsweringNoDownloadsNothing) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  ui_.answers = {1, ui::IDNO, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ui_.progress_lines.back(), "Aborted.");
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, CancelDuringTheDownloadStopsTheWorker) {
  std::string zip = PackageBytes({{"big.bin", testing_zip::Noise(1 << 20)}});
  Route slow{200, zip};
  slow.piece = 4096;
  slow.pause_ms = 10;
  Serve(ListXml(), slow);
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDYES};
  ui_.progress_triggers = {{"Downloading...", ui::ProgressInput::Button}};
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
  EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
  EXPECT_EQ(Settings().state, kUpdateNothing);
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
  ui_.progress_triggers = {{"Downloading...", ui::ProgressInput::Close}};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
  EXPECT_TRUE(Has("finish(Velmora): Aborted. [Close]"));
  ExpectNothingInstalled();
}

TEST_F(UpdaterE2E, CancelAnsweredNoKeepsGoing) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.box_answers[ui::BoxKind::YesNoQuestion] = {ui::IDNO};
  ui_.progress_triggers = {{"Connected.", ui::ProgressInput::Button}};
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(Has("box(yesno,Velmora): Really cancel?"));
  EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

TEST_F(UpdaterE2E, ReadmeAndFollowUpOutsideTheInstallFolderAreRefused) {
  std::vector<Item> items = Package();
  Serve(ListXml("", "../secret.txt", "../outside.sh"), Route{200, PackageBytes(items)});
  WriteFile(root_ / "outside.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/outside.ran\"\n");
  fs::permissions(root_ / "outside.sh", fs::perms::owner_all);
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ui_.readme_text, "\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "outside.ran"));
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
  EXPECT_EQ(ReadFile(root_ / "saved.txt"), "Read me first.\r\nSecond line.\r\n\r\n\r\n");
  EXPECT_TRUE(Has("save dialog: Text files;*.txt;All files;*.*; .txt"));
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(printed->DocumentName(), "Read me");
  EXPECT_EQ(printed->Render(), "\nRead me first.\nSecond line.\n");
}

TEST_F(UpdaterE2E, SaveErrorIsReported) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.readme_save = true;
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
    LocalHttpServer closed(0);
    gone = closed.Url("/update.xml");
  }
  std::string settings = SettingsXml();
  const std::string ours = EscapeXmlValue(server_.Url(list_path_), false);
  settings.replace(settings.find(ours), ours.size(), gone);
  WriteFile(install() / "updater.xml", settings);
  ui_.answers = {1, 1};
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
  FILE* out = open_memstream(&buf, &size);
  std::vector<int64_t> waits;
  {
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
  EXPECT_EQ(count("No connection. Retry?"), 4u) << printed;
  EXPECT_EQ(count("-> Retry"), 3u) << printed;
  EXPECT_EQ(count("-> Cancel"), 1u) << printed;
  EXPECT_EQ(waits, (std::vector<int64_t>{250, 500, 1000}));
  EXPECT_NE(printed.find("Aborted."), std::string::npos) << printed;
  EXPECT_EQ(Settings().state, kUpdateNothing);
}

// A server that answers the list with an error page answered: what it sent
// is no update list. No question is asked.
TEST_F(UpdaterE2E, AListTheServerDoesNotHaveIsAProcessingError) {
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
  std::string nested = "<update>";
  while (nested.size() < 350 * 1024) nested += "<product>";  // deep enough to overflow the parser's stack
  ExpectProcessingError(nested);
}

TEST_F(UpdaterE2E, QuestionCancelledAndMissingSettings) {
  server_.Start();
  WriteSettings();
  ui_.answers = {2};
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_FALSE(ui_.progress_open);
  ui::ScriptedBackend other;
  EXPECT_EQ(UpdaterMain(other, (root_ / "absent.xml").string()), -1);
  ASSERT_EQ(other.log.size(), 1u);
  EXPECT_EQ(other.log[0], "box(error,ERROR): Unable to load updaterdata");
}

// Runs the staged program unattended in folder; its standard output goes to
// printed. The exit code, or -1 when it did not end within a minute.
int RunStagedProgram(const fs::path& folder, const fs::path& output, std::string* printed,
                     std::string program = std::string(VELMORA_STAGE_DIR) + "/updater") {
  if (!fs::exists(program)) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("VELMORA_UI=", 0) != 0) env_strings.push_back(*e);
  }
  env_strings.push_back("VELMORA_UI=auto");
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>("updater"), nullptr};
  pid_t pid;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  // Bounded: a program that has not ended within a minute has hung.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 3000 && ended == 0; ++i) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  *printed = ReadFile(output);
  return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UpdaterE2E, UnattendedProgramRunsEndToEnd) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed), 0);
  for (const char* text : {"Look for an update of Velmora now?", "Update Velmora from 1 to 1.5", "Complete.",
                           "Read me first.", "The update is installed."})
    EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_NE(ReadFile(install() / "updater.xml").find("<version>1.500000</version>\r\n"), std::string::npos);
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

// The staged program with a Zip64 package that also tries to replace
// uninst.xml and carries a name that leaves the install folder, over a
// damaged uninst.xml: it installs, and says what it left out and kept.
TEST_F(UpdaterE2E, UnattendedProgramNamesWhatItLeavesOutAndKeeps) {
  std::vector<Item> items = Package();
  items.push_back({"Uninst.xml", "<uninst><entries><entry type=\"file\">/etc/passwd</entry></entries></uninst>"});
  Serve(ListXml(), Route{200, testing_zip::Zip64Bytes(items)});
  WriteSettings();
  WriteFile(install() / "uninst.xml", "<uninst><entries>");
  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed), 0);
  const std::string in = install().string();
  for (const std::string& text :
       {std::string("Not installed, it would lie outside the install folder: ../escape.txt"),
        std::string("Not installed, the updater keeps this file itself: Uninst.xml"),
        "The uninstall list uninst.xml could not be read. It was kept as " + in + "/uninst.xml.damaged-1",
        std::string("The update is installed.")})
    EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(ReadFile(install() / "uninst.xml.damaged-1"), "<uninst><entries>");
  const std::vector<std::string> entries = UninstEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "file " + in + "/data/level.txt"), entries.end());
  for (const std::string& e : entries) EXPECT_EQ(e.find(" " + in + "/"), e.find(' ')) << e;
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

// The program running from the install folder replaces itself: the new one
// is renamed over the file the running one was started from.
TEST_F(UpdaterE2E, UnattendedProgramUpdatesItself) {
  const fs::path own = install() / "updater";
  fs::copy_file(fs::path(VELMORA_STAGE_DIR) / "updater", own);
  Item replacement{"updater", "#!/bin/sh\necho the next updater\n"};
  replacement.host = 3;
  replacement.external = 0100755u << 16;
  Serve(ListXml(), Route{200, PackageBytes({replacement})});
  WriteSettings();
  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed, own.string()), 0) << printed;
  EXPECT_NE(printed.find("The update is installed."), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(own), replacement.data);
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
}

TEST_F(UpdaterE2E, StagedTreeUpdatesItsCurrentFolder) {
  // The staged updater.xml names no install path: the folder the program
  // runs in is the install folder for the package, the settings, the
  // uninstaller's record, the readme and the follow-up program alike.
  const fs::path stage = VELMORA_STAGE_DIR;
  std::string settings = ReadFile(stage / "updater.xml");
  ASSERT_TRUE(LoadUpdaterData((stage / "updater.xml").string()));
  ASSERT_EQ(Settings().install_path, "");
  ASSERT_EQ(Settings().product_title, "Velmora");
  ASSERT_EQ(Settings().current_version, 1.0f);
  ResetSettings();
  // Pointed at a list as the README says: the address in <updatefile>.
  size_t open = settings.find("<updatefile>"), close = settings.find("</updatefile>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  open += std::string("<updatefile>").size();
  settings.replace(open, close - open, EscapeXmlValue(server_.Url(list_path_), false));
  WriteFile(install() / "updater.xml", settings);
  fs::copy_file(stage / "uninst.xml", install() / "uninst.xml", fs::copy_options::overwrite_existing);
  Serve(ListXml(), Route{200, PackageBytes(Package())});

  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed), 0) << printed;
  EXPECT_EQ(printed.find("<unknown id>"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Read me first."), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(ReadFile(install() / "gfx/new/a.txt"), "nested");
  EXPECT_FALSE(fs::exists("/readme.txt"));
  EXPECT_FALSE(fs::exists("/run_after.sh"));
  std::string rewritten = ReadFile(install() / "updater.xml");
  EXPECT_NE(rewritten.find("<version>1.500000</version>\r\n"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("<installpath></installpath>\r\n"), std::string::npos) << rewritten;
  const std::string in = fs::canonical(install()).string();
  std::vector<std::string> entries = UninstEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "file " + in + "/data/level.txt"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "folder " + in + "/data"), entries.end());
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

TEST(ProgramHelpers, CommandLinesSplitWithQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"game.sh", {"game.sh"}},
      {"  game.sh  -a   b ", {"game.sh", "-a", "b"}},
      {"\"my game.sh\" \"two words\" x", {"my game.sh", "two words", "x"}},
      {"a \"\" b", {"a", "", "b"}},
      {"game.sh; rm -rf x", {"game.sh;", "rm", "-rf", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(ProgramHelpers, ReadmeIsCutToItsBuffer) {
  fs::path dir = fs::temp_directory_path() / ("velmora_readme_" + std::to_string(getpid()));
  fs::create_directories(dir / "docs");
  WriteFile(dir / "docs/big.txt", std::string(40000, 'r'));
  WriteFile(dir / "docs/nul.txt", std::string("before\0after", 12));
  std::string big = ReadReadme(dir.string(), "docs\\big.txt");
  EXPECT_EQ(big.size(), 32762u + 4u);
  EXPECT_EQ(big.substr(32762), "\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), "docs/nul.txt"), "before\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), "docs/missing.txt"), "\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), (dir / "docs/big.txt").string()), "\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), "docs/../../etc/passwd"), "\r\n\r\n");
  fs::remove_all(dir);
}

}  // namespace
