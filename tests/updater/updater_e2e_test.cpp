// The whole Updater against a package and list served from 127.0.0.1:
// installing a package, and the packages and failures it must refuse.

#include <cstring>

#include "tests/updater/name_kinds.h"
#include "tests/updater/updater_e2e_fixture.h"
#include "updater/update_worker_testing.h"

#include <cerrno>

namespace {

using namespace updater_e2e;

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

// The archive with its end record moved past the first directory record,
// its count and size cut to match.
std::string StartAtSecondRecord(std::string zip) {
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  const size_t first = GetLe(zip, end + 16, 4);
  const size_t second = zip.find(std::string("PK\x01\x02", 4), first + 4);
  const uint64_t count = GetLe(zip, end + 8, 2) - 1;
  PutLe(zip, end + 8, count, 2);
  PutLe(zip, end + 10, count, 2);
  PutLe(zip, end + 12, end - second, 4);
  PutLe(zip, end + 16, second, 4);
  return zip;
}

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

// A package whose end record counts other entries than its directory holds
// is refused whole and named: fewer would install part of the update and
// call it complete; more would keep the updater busy for hours.
TEST_F(UpdaterE2E, PackageWhoseCountDisagreesWithItsDirectoryIsRefusedWhole) {
  const std::string three = PackageBytes({{"a.txt", "first"}, {"b.txt", "second"}, FollowUp()});
  const std::string one = PackageBytes({FollowUp()});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"classic count two of three", ClaimEntries(three, 2, false)},
      {"zip64 count two of three", ClaimEntries(three, 2, true)},
      {"classic count 60000 of one", ClaimEntries(one, 60000, false)},
      {"zip64 count 2^31-1 of one", ClaimEntries(one, 0x7FFFFFFF, true)},
      // Count and size cut and the directory moved past its first record:
      // the directory agrees with its end, and the first entry's bytes
      // stand unclaimed before it.
      {"directory starts at its second record", StartAtSecondRecord(three)},
  };
  Serve(ListXml(), Route{200, ""});
  const std::string in = install().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Add("/package.zip", Route{200, c.bytes});
    StartAgain();
    ui_.answers = {1, ui::IDYES, 1};
    ASSERT_EQ(Run(), 0);
    // Nothing is unpacked, not even the entries the count covers.
    EXPECT_EQ(ui_.progress_lines,
              (std::vector<std::string>{
                  "Connecting...", "Connected.", "Reading the list...", "Update found.", "Downloading...",
                  "The update package is damaged and was not installed: package.zip: Zip archive inconsistent",
                  "Download failed."}));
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
            (std::vector<std::string>{
                "Connecting...", "Connected.", "Reading the list...", "Update found.", "Downloading...",
                in + "/readme.txt", in + "/damaged.bin",
                "The update package is damaged and was not installed: package.zip: damaged.bin: CRC error",
                "Download failed."}));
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

// Files are replaced by renaming and keep their modes whatever their entries
// give: a program packed without Unix permissions stays executable, and a
// Unix entry's mode is only that of a new file. Nothing else is left beside
// them, and a new folder entry is recorded.
TEST_F(UpdaterE2E, ReplacedFilesKeepTheirModes) {
  Item game{"bin/velmora", "new game"};  // packed on MS-DOS: no Unix bits
  Item tool{"bin/tool", "new tool"};
  tool.host = 3;
  tool.external = 0100750u << 16;
  Item folder{"other/", "", 0, 0x10};
  // Packed with permission bits of 0, as writers that keep no Unix
  // attributes leave them: no mode given, not a mode of nothing.
  Item updater{"updater", "new updater", 3, 0100000u << 16};
  Item fresh{"bin/fresh", "new file", 3, 0};
  Serve(ListXml(), Route{200, PackageBytes({game, tool, folder, updater, fresh})});
  WriteSettings();
  fs::create_directories(install() / "bin");
  WriteFile(install() / "bin/velmora", "old game");
  WriteFile(install() / "bin/tool", "old tool");
  fs::permissions(install() / "bin/velmora", static_cast<fs::perms>(0755));
  fs::permissions(install() / "bin/tool", static_cast<fs::perms>(0644));
  WriteFile(install() / "updater", "old updater");
  fs::permissions(install() / "updater", static_cast<fs::perms>(0755));
  ui_.answers = {1, ui::IDYES, 1, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings().state, kUpdateInstalled);
  const TreeMap tree = InstallTree();
  EXPECT_EQ(tree.at("bin/velmora"), (Node{static_cast<fs::perms>(0755), "new game"}));
  EXPECT_EQ(tree.at("bin/tool"), (Node{static_cast<fs::perms>(0644), "new tool"}));
  EXPECT_EQ(tree.at("updater"), (Node{static_cast<fs::perms>(0755), "new updater"}));
  EXPECT_EQ(tree.at("bin/fresh"), (Node{static_cast<fs::perms>(0644), "new file"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"bin", "bin/fresh", "bin/tool", "bin/velmora", "other", "uninst.xml",
                                               "updater", "updater.xml"}));
  const std::string in = install().string();
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora", "file " + in + "/bin/velmora",
                                                       "file " + in + "/bin/tool", "file " + in + "/updater",
                                                       "file " + in + "/bin/fresh", "folder " + in + "/other"}));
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
  WriteFile(install() / "uninst.xml.bad", "from an earlier run");
  ui_.answers = {1, ui::IDYES, 1, 1};
  ui_.box_answers[ui::BoxKind::Error] = {ui::IDOK};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings().state, kUpdateInstalled);
  const std::string in = install().string();
  const std::string kept = in + "/uninst.xml.bad.1";
  EXPECT_TRUE(Has("box(error,Velmora): The uninstall list uninst.xml could not be read. It was kept as " + kept +
                  ", and a new one records this update."));
  EXPECT_EQ(ReadFile(kept), damaged);
  EXPECT_EQ(ReadFile(install() / "uninst.xml.bad"), "from an earlier run");
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/data/level.txt", "folder " + in + "/data"}));
  EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
}

// An installed update whose version or files cannot be recorded is said in
// an error box, and the exit status is not 0: uninst.xml a folder, a read
// of it that fails, a replace of it or of updater.xml that is refused. The
// update itself stays installed, the other record is written, and the file
// that could not be written stays as it was.
TEST_F(UpdaterE2E, AnInstalledUpdateThatCannotBeRecordedIsSaid) {
  const std::string in = install().string();
  const std::string files_not_recorded =
      "box(error,Velmora): The update is installed, but its files could not be recorded in the uninstall list, so "
      "an uninstall leaves them behind: " +
      in + "/uninst.xml ";
  const std::string version_not_recorded =
      "box(error,Velmora): The update is installed, but its version could not be recorded, so it may be offered "
      "again: " +
      in + "/updater.xml ";
  const struct Case {
    const char* name;
    std::string box;
  } cases[] = {
      {"uninst.xml a folder", files_not_recorded + "is a folder"},
      {"uninst.xml unreadable", files_not_recorded + "cannot be read: Input/output error"},
      {"uninst.xml not replaceable", files_not_recorded + "cannot be replaced: Operation not permitted"},
      {"updater.xml not replaceable", version_not_recorded + "cannot be replaced: Operation not permitted"},
  };
  Serve(ListXml("", ""), Route{200, PackageBytes({{"data/", "", 0, 0x10}, {"data/level.txt", "level one"}})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    const std::string name = c.name;
    if (name == "uninst.xml a folder") {
      fs::remove(install() / "uninst.xml");
      fs::create_directory(install() / "uninst.xml");
    }
    if (name == "uninst.xml unreadable") ui::host::test::FailReads("/uninst.xml", EIO);
    if (name == "uninst.xml not replaceable") updater_data_test::FailReplace("/uninst.xml", EPERM);
    if (name == "updater.xml not replaceable") updater_data_test::FailReplace("/updater.xml", EPERM);
    const std::string uninst_before =
        fs::is_regular_file(install() / "uninst.xml") ? ReadFile(install() / "uninst.xml") : "";
    ui_.answers = {1, ui::IDYES, 1};  // question, download, finish
    ui_.box_answers[ui::BoxKind::Error] = {ui::IDOK};
    const int exit_code = Run();
    ui::host::test::FailReads("", 0);
    updater_data_test::FailReplace("", 0);
    EXPECT_EQ(exit_code, kExitNotRecorded);
    EXPECT_EQ(std::count(ui_.log.begin(), ui_.log.end(), c.box), 1) << testing::PrintToString(ui_.log);
    EXPECT_EQ(std::count_if(ui_.log.begin(), ui_.log.end(),
                            [](const std::string& l) { return l.rfind("box(error", 0) == 0; }),
              1);
    EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
    EXPECT_TRUE(Has("finish(Velmora): The update is installed. [Close]"));
    if (name == "updater.xml not replaceable") {
      EXPECT_EQ(ReadFile(install() / "updater.xml"), SettingsXml());
      EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora", "file " + in + "/data/level.txt",
                                                           "folder " + in + "/data"}));
    } else {
      EXPECT_NE(ReadFile(install() / "updater.xml").find("<version>1.500000</version>"), std::string::npos);
      if (name == "uninst.xml a folder") {
        EXPECT_TRUE(fs::is_empty(install() / "uninst.xml"));
      } else {
        EXPECT_EQ(ReadFile(install() / "uninst.xml"), uninst_before);
      }
    }
    // Nothing of a record's failed replace stays beside it.
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "data/level.txt", "uninst.xml", "updater.xml"}));
  }
}

// A Zip64 package installs exactly as the same files packed plainly.
TEST_F(UpdaterE2E, Zip64PackageInstallsLikeThePlainOne) {
  const std::vector<Item> items = Package();
  // The last entry's comment ends as a Zip64 locator would begin, pointing
  // at no Zip64 end record: a comment all the same.
  std::vector<Item> commented = items;
  commented.back().comment = std::string("Zip64? PK\x06\x07", 11) + std::string(16, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", PackageBytes(items)},
      {"zip64", testing_zip::Zip64Bytes(items)},
      {"zip64 stored", testing_zip::Zip64Bytes(items, true)},
      {"last comment ends like a Zip64 locator", PackageBytes(commented)},
      {"zip64 behind a stub", testing_zip::Zip64Bytes(items, false, testing_zip::Zip64Kind::kSaturated, "MZ stub")},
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

// Updates are stored or deflated: an entry of any other method refuses the
// package as it opens, named with its method, and nothing of it is written.
TEST_F(UpdaterE2E, PackageWithAnotherCompressionMethodIsRefusedNamed) {
  Item bzip2{"data/big.bin", std::string(100000, 'b')};
  bzip2.method = ZIP_CM_BZIP2;
  Serve(ListXml(), Route{200, PackageBytes({{"data/level.txt", "level one"}, bzip2, FollowUp()})});
  WriteSettings();
  ui_.answers = {1, ui::IDYES, 1};
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(
      ui_.progress_lines,
      (std::vector<std::string>{"Connecting...", "Connected.", "Reading the list...", "Update found.", "Downloading...",
                                "The update package is damaged and was not installed: package.zip: "
                                "data/big.bin: compression method 12 (bzip2) is not taken, only stored or "
                                "deflated",
                                "Download failed."}));
  ExpectNotInstalled();
  EXPECT_EQ(Names(), (std::vector<std::string>{"uninst.xml", "updater.xml"}));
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
      // The very same name, which the zip reader itself refuses.
      {"data/level.txt", "data/level.txt", 0x20},
  };
  Serve(ListXml(), Route{200, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    // libzip's writer does not write a name twice: a stand-in of the same
    // length is written and then spelt as the name.
    const bool same = std::string(c.first) == c.second;
    const std::string second = same ? "data/level.tx_" : c.second;
    std::string bytes = PackageBytes(
        {{"readme.txt", "read me"}, {c.first, "one"}, {second, "two", 0, c.second_attributes}, FollowUp()});
    for (size_t at; same && (at = bytes.find(second)) != std::string::npos;) bytes.replace(at, second.size(), c.second);
    server_.Add("/package.zip", Route{200, bytes});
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
  const std::vector<std::string> last(ui_.progress_lines.end() - 2, ui_.progress_lines.end());
  EXPECT_EQ(last, (std::vector<std::string>{
                      "The update package is damaged and was not installed: package.zip: Not a zip archive",
                      "Download failed."}));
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

// The temporary folder cannot take the package: missing, a pipe, read-only
// or full. The update is not installed; the dialog says why (the folder
// and the system's reason) before "No update was installed.", and the
// exit status says the update failed.
TEST_F(UpdaterE2E, ATemporaryFolderThatTakesNoPackageIsSaidAndFailsTheRun) {
  struct Case {
    const char* what;
    const char* reason;
    bool asks;  // the download question comes before the failure
  };
  const Case cases[] = {
      {"missing", "No such file or directory", false},
      {"pipe", "Not a directory", false},
      {"read-only", "Permission denied", false},
      {"full", "No space left on device", true},
  };
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgain();
    const fs::path folder = root_ / c.what;
    const std::string in = folder.string();
    std::string said = "No temporary file for the update can be made in " + in + ": " + c.reason;
    if (c.what == std::string("pipe")) {
      ASSERT_EQ(::mkfifo(folder.c_str(), 0600), 0);
    }
    if (c.what == std::string("read-only")) {
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      if (::access(folder.c_str(), W_OK) == 0) {
        fs::remove(folder);
        GTEST_LOG_(INFO) << "skipped read-only: this user writes into read-only folders";
        continue;
      }
    }
    if (c.what == std::string("full")) {
      fs::create_directories(folder);
      update_worker_test::PackageFileAt("/dev/full");
      said = "The update cannot be written to its temporary file in " + in + ": " + c.reason;
    }
    setenv("TMPDIR", folder.c_str(), 1);
    if (c.asks) {
      ui_.answers = {1, ui::IDYES, 1};
    } else {
      ui_.answers = {1, 1};
    }
    const int status = Run();
    update_worker_test::PackageFileAt("");
    setenv("TMPDIR", tmp().c_str(), 1);
    EXPECT_EQ(status, kExitNotInstalled);
    ASSERT_GE(ui_.progress_lines.size(), 2u);
    EXPECT_EQ(ui_.progress_lines[ui_.progress_lines.size() - 2], said);
    EXPECT_EQ(ui_.progress_lines.back(), "Could not write.");
    ExpectNotInstalled();
    ExpectNothingInstalled();
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, ec);
    fs::remove_all(folder, ec);
  }
}

// The readme the update names is there but no regular file: it is named
// with what it is, and the readme dialog shows an empty text as for a
// readme that cannot be opened. Nothing is read through it.
TEST_F(UpdaterE2E, AReadmeThatIsNoRegularFileIsNamed) {
  Serve(ListXml("", "docs/notes.txt"), Route{200, PackageBytes({{"data/level.txt", "level one"}})});
  for (const name_kinds::Kind& kind : name_kinds::kKinds) {
    SCOPED_TRACE(kind.name);
    StartAgain();
    fs::create_directories(install() / "docs");
    const fs::path at = install() / "docs/notes.txt";
    ASSERT_TRUE(name_kinds::Make(kind.name, at));
    name_kinds::PipeReleaser release(at, "from the pipe");
    ui_.answers = {1, ui::IDYES, 1, 1, 1};
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Has("box(error,Velmora): The update's readme cannot be shown: " + at.string() + " " + kind.why));
    EXPECT_EQ(ui_.readme_text, "\r\n\r\n");
  }
  // One that simply is not there is no news.
  StartAgain();
  ui_.answers = {1, ui::IDYES, 1, 1};
  EXPECT_EQ(Run(), 0);
  for (const auto& l : ui_.log) EXPECT_NE(l.rfind("box(error", 0), 0u) << l;
  EXPECT_EQ(ui_.readme_text, "\r\n\r\n");
}

// What stands at the name of a file the update brings: a pipe, a socket
// or a link of any kind is moved aside and replaced by the new file, and
// nothing is written where a link led or waited on; a folder refuses the
// update whole before anything is installed.
TEST_F(UpdaterE2E, WhatStandsAtATargetNameIsReplacedNeverWrittenThrough) {
  Serve(ListXml("", ""), Route{200, PackageBytes({{"data/", "", 0, 0x10}, {"data/level.txt", "level one"},
                                                  {"notes.txt", "notes"}})});
  const char* kinds[] = {"pipe",          "socket",    "link to /dev/null", "link to a file outside",
                         "dangling link", "link loop", "folder"};
  for (const std::string kind : kinds) {
    SCOPED_TRACE(kind);
    StartAgain();
    fs::create_directories(install() / "data");
    const fs::path at = install() / "data/level.txt";
    const fs::path gone = root_ / "gone.txt";
    if (kind == "pipe") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    }
    if (kind == "socket") {
      ASSERT_TRUE(name_kinds::MakeSocket(at));
    }
    if (kind == "link to /dev/null") fs::create_symlink("/dev/null", at);
    if (kind == "link to a file outside") fs::create_symlink(root_ / "secret.txt", at);
    if (kind == "dangling link") fs::create_symlink(gone, at);
    if (kind == "link loop") fs::create_symlink(at.filename(), at);
    if (kind == "folder") fs::create_directory(at);
    const TreeMap before = kind == "folder" ? InstallTree() : TreeMap();
    ui_.answers = {1, ui::IDYES, 1};
    const int status = Run();
    EXPECT_EQ(ReadFile(root_ / "secret.txt"), "outside");
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone)));
    if (kind == "folder") {
      EXPECT_EQ(status, kExitNotInstalled);
      ExpectNotInstalled();
      EXPECT_EQ(InstallTree(), before);
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Settings().state, kUpdateInstalled);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
    EXPECT_EQ(ReadFile(at), "level one");
    EXPECT_EQ(ReadFile(install() / "notes.txt"), "notes");
    // Nothing of the old thing or of the unpacking stays beside it.
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "data/level.txt", "notes.txt", "uninst.xml", "updater.xml"}));
  }
}

}  // namespace
