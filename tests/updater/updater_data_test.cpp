#include "updater/updater_data.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/ui/host_testing.h"
#include "tests/updater/name_kinds.h"
#include "updater/updater_data_testing.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

class UpdaterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dir_ = fs::temp_directory_path() / ("velmora_data_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ResetSettings();
  }
  bool Load(const std::string& xml) {
    WriteFile(dir_ / "updater.xml", xml);
    return LoadUpdaterData((dir_ / "updater.xml").string());
  }
  fs::path dir_;
};

TEST_F(UpdaterDataTest, ReadsProductAndLanguageInAnyOrder) {
  ASSERT_TRUE(
      Load("<updater><product><title>Velmora</title><version>1.1</version>"
           "<updatefile>http://h/list.xml</updatefile><installpath>/opt/velmora</installpath></product>"
           "<language><string id=\"NEXT\">Next</string><string id=\"CANCEL\">Cancel</string>"
           "<string id=\"b\">Bee</string><string id=\"EMPTY\"></string><string>no id</string></language></updater>"));
  const UpdaterSettings& s = Settings();
  EXPECT_EQ(s.product_title, "Velmora");
  EXPECT_EQ(s.current_version, 1.1f);
  EXPECT_EQ(s.target_version, 1.1f);
  EXPECT_EQ(s.update_list_address, "http://h/list.xml");
  EXPECT_EQ(s.install_path, "/opt/velmora");
  ASSERT_EQ(s.language.size(), 5u);
  EXPECT_EQ(s.language[0].id, "");
  EXPECT_EQ(s.language[1].id, "b");
  EXPECT_EQ(s.language[2].id, "CANCEL");
  EXPECT_EQ(getString("next"), "Next");
  EXPECT_EQ(getString("NEXT"), "Next");
  EXPECT_EQ(getString("B"), "Bee");
  EXPECT_EQ(getString("EMPTY"), "");
  EXPECT_EQ(getString("MISSING"), "<unknown id>");
  std::string control = "cancel";
  setText(control);
  EXPECT_EQ(control, "Cancel");
  setText(control, "nope");
  EXPECT_EQ(control, "<unknown id>");
}

TEST_F(UpdaterDataTest, MissingPartsLeaveFieldsEmptyAndBrokenFilesFail) {
  EXPECT_TRUE(Load("<other/>"));
  EXPECT_EQ(getString("NEXT"), "<unknown id>");
  EXPECT_TRUE(Load("<updater><product><title>T</title></product></updater>"));
  EXPECT_EQ(Settings().current_version, 0.0f);
  EXPECT_TRUE(Settings().install_path.empty());
  EXPECT_FALSE(Load("<updater><product></updater>"));
  EXPECT_FALSE(LoadUpdaterData((dir_ / "absent.xml").string()));
  std::string nested = "<updater>";
  while (nested.size() < 350 * 1024) nested += "<product>";
  EXPECT_FALSE(Load(nested));  // refused before the parser recurses into it
}

// A settings file that does not load is named with what kept it from
// loading: a file that cannot be opened or read, one nested too deeply for
// the parser, and one that is not well-formed XML.
TEST_F(UpdaterDataTest, AFileThatDoesNotLoadIsNamedWithTheReason) {
  fs::create_directories(dir_ / "folder.xml");
  WriteFile(dir_ / "empty.xml", "");
  WriteFile(dir_ / "broken.xml", "<updater>\n<product></updater>");
  std::string nested = "<updater>";
  while (nested.size() < 350 * 1024) nested += "<product>";
  WriteFile(dir_ / "nested.xml", nested);
  const struct Case {
    const char* name;
    std::string why;
  } cases[] = {
      {"absent.xml", "cannot be opened: No such file or directory"},
      {"folder.xml", "is a folder"},
      {"empty.xml", "is not XML the updater reads: Error document empty."},
      {"broken.xml", "is not XML the updater reads: Error reading end tag. (line 2, column 10)"},
      {"nested.xml", "is not XML the updater reads: its elements nest more than 256 deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    std::string why = "left from before";
    EXPECT_FALSE(LoadUpdaterData(path, &why));
    EXPECT_EQ(why, path + " " + c.why);
  }
  WriteFile(dir_ / "updater.xml", "<updater/>");
  std::string why = "left from before";
  EXPECT_TRUE(LoadUpdaterData((dir_ / "updater.xml").string(), &why));
  EXPECT_EQ(why, "");
}

// Only a regular file is read as the settings: a pipe (which would hold the
// updater for ever), a device (read until memory runs out), a folder or a
// link that leads nowhere or round in a loop is refused unopened, and so is
// a file larger than any settings file; each is named with its reason and
// stays as it was.
TEST_F(UpdaterDataTest, SettingsThatAreNoRegularFileOfTheirSizeAreRefusedUnopened) {
  for (const name_kinds::Kind& kind : name_kinds::kKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path path = dir_ / kind.name / "updater.xml";
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(name_kinds::Make(kind.name, path));
    const auto type = fs::symlink_status(path).type();
    std::string why;
    {
      name_kinds::PipeReleaser release(path);
      EXPECT_FALSE(LoadUpdaterData(path.string(), &why));
    }
    EXPECT_EQ(why, path.string() + " " + kind.why);
    EXPECT_EQ(fs::symlink_status(path).type(), type);
  }
  const fs::path large = dir_ / "large.xml";
  WriteFile(large, "<updater/>");
  fs::resize_file(large, (4u << 20) + 1);
  std::string why;
  EXPECT_FALSE(LoadUpdaterData(large.string(), &why));
  EXPECT_EQ(why, large.string() + " is larger than the 4 MiB the updater reads of it");
}

TEST_F(UpdaterDataTest, EscapesDecodeAndRoundTrip) {
  struct Case {
    const char* stored;   // as in the file
    const char* text;     // as read
    const char* written;  // as written back
  } cases[] = {
      {"one\\n two", "one\r\ntwo", "one\\ntwo"},
      {"one\\ntwo", "one\r\ntwo", "one\\ntwo"},
      {"a\\tb", "a\tb", "a\\tb"},
      {"fish &amp; chips", "fish & chips", "fish &amp; chips"},
      {"1 &lt; 2 &gt; 0", "1 < 2 > 0", "1 &lt; 2 > 0"},
      {"%PRODUCT% \"q\"", "%PRODUCT% \"q\"", "%PRODUCT% \"q\""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        Load(std::string("<updater><language><string id=\"X\">") + c.stored + "</string></language></updater>"));
    EXPECT_EQ(getString("X"), c.text) << c.stored;
    EXPECT_EQ(EscapeUpdaterText(c.text), c.written) << c.stored;
  }
}

TEST_F(UpdaterDataTest, RewriteIsByteExact) {
  ASSERT_TRUE(
      Load("<updater><product><title>Velmora &amp; Co</title><version>1.0</version>"
           "<updatefile>http://127.0.0.1/list.xml</updatefile><installpath>" +
           dir_.string() +
           "</installpath></product>"
           "<language><string id=\"NEXT\">Next</string><string id=\"CANCEL\">Can\\tcel</string>"
           "<string id=\"A\">line\\n two</string></language></updater>"));
  Settings().target_version = 2.5f;
  ASSERT_TRUE(SaveUpdaterData());
  std::string expected =
      "<updater>\r\n"
      "\t<product>\r\n"
      "\t\t<title>Velmora &amp; Co</title>\r\n"
      "\t\t<version>2.500000</version>\r\n"
      "\t\t<updatefile>http://127.0.0.1/list.xml</updatefile>\r\n"
      "\t\t<installpath>" +
      dir_.string() +
      "</installpath>\r\n"
      "\t</product>\r\n"
      "\r\n"
      "\r\n"
      "\t<language>\r\n"
      "\t\t<string id=\"A\">line\\ntwo</string>\r\n"
      "\t\t<string id=\"CANCEL\">Can\\tcel</string>\r\n"
      "\t\t<string id=\"NEXT\">Next</string>\r\n"
      "\t</language>\r\n"
      "</updater>\r\n";
  EXPECT_EQ(ReadFile(dir_ / "updater.xml"), expected);
  // No leftovers beside it.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(UpdaterDataTest, AddressesIdsAndLongTextsSurviveTheNextLoad) {
  std::string long_text(20000, '&');
  long_text += "<end>";
  UpdaterSettings& s = Settings();
  s.product_title = std::string(511, 'T') + "<&>";
  s.update_list_address = "http://h/list.xml?a=1&b=2";
  s.install_path = dir_.string();
  s.target_version = 1.5f;
  s.language = {{"Q\"id&", "quoted"}, {"LONG", long_text}};
  ASSERT_TRUE(SaveUpdaterData());
  ResetSettings();
  ASSERT_TRUE(LoadUpdaterData((dir_ / "updater.xml").string()));
  EXPECT_EQ(Settings().update_list_address, "http://h/list.xml?a=1&b=2");
  EXPECT_EQ(Settings().product_title, std::string(511, 'T') + "<&>");
  EXPECT_EQ(Settings().current_version, 1.5f);
  EXPECT_EQ(getString("Q\"id&"), "quoted");
  EXPECT_EQ(getString("LONG"), long_text);
}

// A settings file that cannot be rewritten is named with the reason, and
// the old one stays as it was with nothing left beside it: no folder to
// write in, a folder in its place, a replace the system refuses.
TEST_F(UpdaterDataTest, ASaveThatFailsIsNamedAndLeavesTheOldFile) {
  UpdaterSettings& s = Settings();
  s.target_version = 2.0f;
  s.install_path = (dir_ / "missing").string();
  std::string why;
  EXPECT_FALSE(SaveUpdaterData(&why));
  EXPECT_EQ(why, s.install_path + "/updater.xml cannot be written: No such file or directory");

  s.install_path = dir_.string();
  const fs::path path = dir_ / "updater.xml";
  fs::create_directory(path);
  EXPECT_FALSE(SaveUpdaterData(&why));
  EXPECT_EQ(why, path.string() + " cannot be replaced: Is a directory");
  EXPECT_TRUE(fs::is_empty(path));
  fs::remove(path);

  WriteFile(path, "old settings");
  updater_data_test::FailReplace("/updater.xml", EPERM);
  EXPECT_FALSE(SaveUpdaterData(&why));
  updater_data_test::FailReplace("", 0);
  EXPECT_EQ(why, path.string() + " cannot be replaced: Operation not permitted");
  EXPECT_EQ(ReadFile(path), "old settings");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  EXPECT_TRUE(SaveUpdaterData(&why));
  EXPECT_EQ(why, "");
  EXPECT_NE(ReadFile(path).find("<version>2.000000</version>"), std::string::npos);
}

// A record that cannot be read or replaced is left as it was, and named
// with the reason, so that the program can say which files went into no
// record: a pipe, a device, a folder, a link that leads nowhere or round in
// a loop, a file larger than any record, a failed read, a refused replace.
// Nothing is kept aside and nothing stays beside it.
TEST_F(UpdaterDataTest, AnUninstallRecordThatCannotBeReadOrReplacedIsNamedAndLeftAsItIs) {
  UpdaterSettings& s = Settings();
  s.installed_files = {"/i/x.txt"};
  s.created_folders = {"/i/sub"};
  const std::string record = "<uninst><entries><entry type=\"file\">/old/a</entry></entries></uninst>";
  struct Case {
    std::string name;
    std::string why;
  };
  std::vector<Case> cases;
  for (const name_kinds::Kind& kind : name_kinds::kKinds) cases.push_back({kind.name, kind.why});
  cases.push_back({"large", "is larger than the 32 MiB the updater reads of it"});
  cases.push_back({"read fails", "cannot be read: Input/output error"});
  cases.push_back({"replace refused", "cannot be replaced: Operation not permitted"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path install = dir_ / c.name;
    const fs::path path = install / "uninst.xml";
    fs::create_directories(install);
    s.install_path = install.string();
    if (c.name == "large") {
      WriteFile(path, record);
      fs::resize_file(path, (32u << 20) + 1);
    } else if (c.name == "read fails" || c.name == "replace refused") {
      WriteFile(path, record);
    } else {
      ASSERT_TRUE(name_kinds::Make(c.name, path));
    }
    const auto type = fs::symlink_status(path).type();
    ui::host::test::FailReads(c.name == "read fails" ? "/uninst.xml" : "", c.name == "read fails" ? EIO : 0);
    updater_data_test::FailReplace(c.name == "replace refused" ? "/uninst.xml" : "",
                                   c.name == "replace refused" ? EPERM : 0);
    std::string kept, why;
    {
      name_kinds::PipeReleaser release(path);
      EXPECT_FALSE(WriteUninstallEntries(&kept, &why));
    }
    ui::host::test::FailReads("", 0);
    updater_data_test::FailReplace("", 0);
    EXPECT_EQ(why, path.string() + " " + c.why);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    if (type == fs::file_type::regular && c.name != "large") {
      EXPECT_EQ(ReadFile(path), record);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(install), fs::directory_iterator()), 1);
  }
}

TEST_F(UpdaterDataTest, UninstallEntriesAppendFilesThenFoldersAndKeepTheRest) {
  WriteFile(dir_ / "uninst.xml",
            "<uninst><info>keep</info><entries><entry type=\"file\">/old/a</entry>"
            "<entry type=\"folder\">/old</entry></entries></uninst>");
  UpdaterSettings& s = Settings();
  s.install_path = dir_.string();
  s.installed_files = {"/i/x.txt", "/i/sub/y & z.txt"};
  s.created_folders = {"/i/sub", "/i/sub/deeper"};
  ASSERT_TRUE(WriteUninstallEntries());
  TiXmlDocument doc;
  ASSERT_TRUE(doc.LoadFile((dir_ / "uninst.xml").c_str()));
  std::vector<std::string> got;
  const TiXmlElement* root = doc.FirstChildElement("uninst");
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->FirstChildElement("info")->GetText(), "keep");
  for (const TiXmlElement* e = root->FirstChildElement("entries")->FirstChildElement("entry"); e;
       e = e->NextSiblingElement("entry"))
    got.push_back(std::string(e->Attribute("type")) + ":" + e->GetText());
  EXPECT_EQ(got, (std::vector<std::string>{"file:/old/a", "folder:/old", "file:/i/x.txt", "file:/i/sub/y & z.txt",
                                           "folder:/i/sub", "folder:/i/sub/deeper"}));
}

TEST_F(UpdaterDataTest, UninstallFileIsPrintedAsTinyXmlSavesIt) {
  // A byte-order mark stays, and text beside elements is not moved onto
  // lines of its own.
  WriteFile(dir_ / "uninst.xml",
            "\xEF\xBB\xBF<uninst>note<entries><entry type=\"file\">/old/a</entry></entries></uninst>");
  UpdaterSettings& s = Settings();
  s.install_path = dir_.string();
  s.installed_files = {"/i/x.txt"};
  s.created_folders = {"/i/sub"};
  ASSERT_TRUE(WriteUninstallEntries());
  EXPECT_EQ(ReadFile(dir_ / "uninst.xml"),
            "\xEF\xBB\xBF<uninst>note\n"
            "    <entries>\n"
            "        <entry type=\"file\">/old/a</entry>\n"
            "        <entry type=\"file\">/i/x.txt</entry>\n"
            "        <entry type=\"folder\">/i/sub</entry>\n"
            "    </entries>\n"
            "</uninst>\n");
}

TEST_F(UpdaterDataTest, UninstallEntriesKeepTheirBlanks) {
  // Paths are kept as they stand: runs of blanks, leading and trailing ones.
  const std::string old_entries =
      "<entry type=\"file\">/games/My  Game/two  blanks.txt</entry>"
      "<entry type=\"file\"> /lead and trail /x.txt  </entry>"
      "<entry type=\"folder\">/games/My  Game</entry>";
  WriteFile(dir_ / "uninst.xml", "<uninst><entries>" + old_entries + "</entries></uninst>");
  UpdaterSettings& s = Settings();
  s.install_path = dir_.string();
  s.installed_files = {"/games/My  Game/new   file.txt"};
  ASSERT_TRUE(WriteUninstallEntries());
  std::string written = ReadFile(dir_ / "uninst.xml");
  for (const char* entry :
       {"<entry type=\"file\">/games/My  Game/two  blanks.txt</entry>",
        "<entry type=\"file\"> /lead and trail /x.txt  </entry>", "<entry type=\"folder\">/games/My  Game</entry>",
        "<entry type=\"file\">/games/My  Game/new   file.txt</entry>"})
    EXPECT_NE(written.find(entry), std::string::npos) << entry << "\n" << written;
  // Other readers of XML keep the usual setting.
  EXPECT_TRUE(TiXmlBase::IsWhiteSpaceCondensed());
}

TEST_F(UpdaterDataTest, UninstallNeedsSomethingToRecordAndAFile) {
  UpdaterSettings& s = Settings();
  s.install_path = dir_.string();
  WriteFile(dir_ / "uninst.xml", "<uninst><entries /></uninst>");
  EXPECT_FALSE(WriteUninstallEntries());  // nothing installed
  EXPECT_EQ(ReadFile(dir_ / "uninst.xml"), "<uninst><entries /></uninst>");
  fs::remove(dir_ / "uninst.xml");
  s.installed_files = {"/i/x"};
  // No file: the install has no uninstaller, and that is nothing to say.
  std::string why = "left from before";
  EXPECT_FALSE(WriteUninstallEntries(nullptr, &why));
  EXPECT_EQ(why, "");
  EXPECT_FALSE(fs::exists(dir_ / "uninst.xml"));
}

// A record that cannot be read is kept, byte for byte, under a numbered name
// that no later damage overwrites; the update's files go into a new record.
TEST_F(UpdaterDataTest, DamagedUninstallFileIsKeptAsideAndANewOneRecords) {
  std::string nested = "<uninst>";
  while (nested.size() < 350 * 1024) nested += "<entries>";  // past what the parser can follow
  const std::string cases[] = {
      "<uninst><entries><entry type=\"file\">/old/a</entry></entr",  // cut short
      "<uninst><other/></uninst>",
      "<entries><entry type=\"file\">/old/a</entry></entries>",
      std::string("<uninst>\0<entries/></uninst>", 27),
      "",
      "not xml at all",
      nested,
  };
  UpdaterSettings& s = Settings();
  s.install_path = dir_.string();
  s.installed_files = {"/i/x.txt"};
  s.created_folders = {"/i/sub"};
  // The game's names for damaged files: .bad, then .bad.1, .bad.2, ...
  auto aside = [&](int n) { return dir_ / ("uninst.xml.bad" + (n > 0 ? "." + std::to_string(n) : "")); };
  WriteFile(aside(1), "kept from before");
  int n = -1;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    WriteFile(dir_ / "uninst.xml", text);
    std::string kept;
    ASSERT_TRUE(WriteUninstallEntries(&kept));
    ++n;
    if (n == 1) ++n;  // taken already
    EXPECT_EQ(kept, aside(n).string());
    EXPECT_EQ(ReadFile(kept), text);
    EXPECT_EQ(ReadFile(dir_ / "uninst.xml"),
              "<uninst>\n"
              "    <entries>\n"
              "        <entry type=\"file\">/i/x.txt</entry>\n"
              "        <entry type=\"folder\">/i/sub</entry>\n"
              "    </entries>\n"
              "</uninst>\n");
  }
  EXPECT_EQ(ReadFile(aside(1)), "kept from before");
  // A sound record is extended and nothing is kept aside.
  std::string kept = "unchanged";
  ASSERT_TRUE(WriteUninstallEntries(&kept));
  EXPECT_EQ(kept, "unchanged");
  EXPECT_FALSE(fs::exists(aside(n + 1)));
}

// A damaged record that cannot be kept aside (every name for a kept copy
// is taken) stays as it is, and that the update's files went into no record
// is named.
TEST_F(UpdaterDataTest, ADamagedRecordThatCannotBeKeptAsideIsNamedAndLeftAsItIs) {
  UpdaterSettings& s = Settings();
  s.install_path = dir_.string();
  s.installed_files = {"/i/x.txt"};
  WriteFile(dir_ / "uninst.xml", "<uninst><entr");
  for (int n = 0; n <= 999; ++n) WriteFile(dir_ / ("uninst.xml.bad" + (n > 0 ? "." + std::to_string(n) : "")), "");
  std::string kept, why;
  EXPECT_FALSE(WriteUninstallEntries(&kept, &why));
  EXPECT_EQ(why, (dir_ / "uninst.xml").string() + " cannot be read as a record and could not be kept aside");
  EXPECT_EQ(kept, "");
  EXPECT_EQ(ReadFile(dir_ / "uninst.xml"), "<uninst><entr");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1001);
}

TEST(TextHelpers, ReplaceNeverRescansAReplacement) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    const char* result;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"}, {"%X%%X%", "%X%", "%X%!", "%X%!%X%!"}, {"abc", "", "z", "abc"},
      {"abcabc", "bc", "", "aa"},   {"no hit", "zz", "y", "no hit"},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    strReplace(t, c.find, c.with);
    EXPECT_EQ(t, c.result) << c.text;
  }
}

TEST(TextHelpers, CompareWithoutCase) {
  EXPECT_EQ(CompareTextNoCase("NEXT", "next"), 0);
  EXPECT_EQ(CompareTextNoCase("a", "B"), -1);
  EXPECT_EQ(CompareTextNoCase("b", "A"), 1);
  EXPECT_EQ(CompareTextNoCase("ab", "a"), 1);
  EXPECT_EQ(CompareTextNoCase("\xC4", "\xE4"), 0);  // Ä, ä
  EXPECT_EQ(updater_detail::_cmpLangData({"x", ""}, {"X", "y"}), 0);
}

}  // namespace
