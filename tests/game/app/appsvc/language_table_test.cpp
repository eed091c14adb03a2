#include "game/app/appsvc/language_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"

namespace fs = std::filesystem;

namespace {

TEST(LanguageTable, BuiltInTextsWithoutLibrary) {
  cLanguageTable table(nullptr, 16, 4096);
  EXPECT_FALSE(table.UsesLibrary());
  EXPECT_STREQ(table.GetString(1107), "Lade [%03i%%]");
  EXPECT_STREQ(table.GetString(1001), "Start");
  EXPECT_STREQ(table.GetString(1202), "Weiter");
  EXPECT_STREQ(table.GetString(1045), "Low;Medium;High");
  EXPECT_STREQ(table.GetString(1165), "");  // no such text
  EXPECT_STREQ(table.GetString(-1), "");
}

// The texts are Windows-1252 single bytes, as the bitmap fonts index glyphs
// by byte: umlauts are one byte each and nothing is UTF-8.
TEST(LanguageTable, TextsAreWindows1252SingleBytes) {
  const cLanguageData& data = cLanguageData::BuiltIn();
  struct Case {
    int id;
    const char* bytes;
  } cases[] = {
      {1007, "Zur\xFC" "ck"},
      {1090, "Schie\xDF" "en / Best\xE4" "tigen"},
      {1110, "L\xD6" "SCHEN"},
      {1059, "Manche \xC4" "nderungen erfordern einen Neustart"},
      {1124, "Capital City: %s\nGovernment: %s\nArea: %skm\xB2\nPopulation: %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string* text = data.Find(c.id);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, c.bytes);
  }
  EXPECT_EQ(data.Find(1007)->size(), 6u);

  // Every id from 1001 to 1164 and 1201, 1202 has a text, and no text holds
  // a UTF-8 lead byte followed by a continuation byte.
  EXPECT_EQ(data.Count(), 166u);
  for (int id = 1001; id <= 1202; ++id) {
    const std::string* text = data.Find(id);
    if (id > 1164 && id < 1201) {
      EXPECT_EQ(text, nullptr) << id;
      continue;
    }
    ASSERT_NE(text, nullptr) << id;
    EXPECT_FALSE(text->empty()) << id;
    for (std::size_t i = 0; i + 1 < text->size(); ++i) {
      unsigned char a = static_cast<unsigned char>((*text)[i]);
      unsigned char b = static_cast<unsigned char>((*text)[i + 1]);
      EXPECT_FALSE(a >= 0xC2 && a <= 0xF4 && b >= 0x80 && b <= 0xBF) << "UTF-8 in text " << id;
    }
  }
}

// 16 slots, filled in the order 1, 2, ..., 15, 0, 1, ...: the seventeenth
// id refills slot 1, which held the first id; the first id again refills
// slot 2.
TEST(LanguageTable, RingRefillOrder) {
  cLanguageTable table(nullptr, 16, 4096);
  const char* p[17];
  for (int i = 0; i < 17; ++i) p[i] = table.GetString(1030 + i);  // "%i Hz" ... 1046
  EXPECT_EQ(p[16], p[0]);
  EXPECT_STREQ(p[16], "Low;Medium;High");  // 1046 now lives where 1030 was

  // The same id again: the same pointer, and the ring does not move.
  EXPECT_EQ(table.GetString(1046), p[16]);
  EXPECT_EQ(table.GetString(1031), p[1]);
  EXPECT_STREQ(p[1], "%i Bit");

  // The first id again is a miss: it refills the slot after the last one
  // refilled (slot 2, which held 1031), whatever was used most recently.
  const char* again = table.GetString(1030);
  EXPECT_EQ(again, p[1]);
  EXPECT_STREQ(again, "%i Hz");
  EXPECT_EQ(table.GetString(1031), p[2]);  // 1031 is gone and lands in slot 3
  EXPECT_STREQ(p[2], "%i Bit");
}

TEST(LanguageTable, ZeroSlotsAndBytesGiveOneSlotOfOneByte) {
  cLanguageTable table(nullptr, 0, 0);
  const char* a = table.GetString(1107);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "");
  const char* b = table.GetString(1001);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(b, "");
  cLanguageTable negative(nullptr, -5, -5);
  EXPECT_STREQ(negative.GetString(1001), "");
}

TEST(LanguageTable, LongTextIsCutToTheBuffer) {
  cLanguageTable table(nullptr, 2, 6);
  EXPECT_STREQ(table.GetString(1107), "Lade ");
  EXPECT_STREQ(table.GetString(1007), "Zur\xFC" "c");
}

class LanguageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Folder = fs::temp_directory_path() / ("language_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_Folder);
  }
  void TearDown() override { fs::remove_all(m_Folder); }
  std::string Write(const std::string& bytes) {
    fs::path p = m_Folder / "language.dll";
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path m_Folder;
};

TEST_F(LanguageLibraryTest, TextsComeFromTheLibrary) {
  std::string path = Write(
      "# Velmora, English\r\n"
      "1107\tLoading [%03i%%]\r\n"
      "\n"
      "1124\tCapital: %s\\nArea: %skm\xB2\n"
      "1007\tBack \\\\ \\t tab\n"
      "1001\t\n"
      "65535\tlast");
  cLanguageTable table(path.c_str(), 16, 4096);
  EXPECT_TRUE(table.UsesLibrary());
  EXPECT_STREQ(table.GetString(1107), "Loading [%03i%%]");
  EXPECT_STREQ(table.GetString(1124), "Capital: %s\nArea: %skm\xB2");
  EXPECT_STREQ(table.GetString(1007), "Back \\ \t tab");
  EXPECT_STREQ(table.GetString(1001), "");
  EXPECT_STREQ(table.GetString(1002), "");  // not in the library: empty, not German
  EXPECT_STREQ(table.GetString(65535), "last");
  EXPECT_TRUE(debug_output::Captured().empty());
  EXPECT_EQ(table.GetRefusal(), "");
}

TEST_F(LanguageLibraryTest, BadLibraryIsRefusedAndTheOwnTextsStay) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no tab", "1107 Loading\n", "line 1: no TAB"},
      {"id not a number", "# c\n11x7\tLoading\n", "line 2: id is not a number"},
      {"id too large", "65536\tx\n", "line 1: id is not a number"},
      {"negative id", "-1\tx\n", "line 1: id is not a number"},
      {"empty id", "\tx\n", "line 1: id is not a number"},
      {"unknown escape", "1107\tLoading\\q\n", "line 1: unknown escape"},
      {"dangling backslash", "1107\tLoading\\\n", "line 1: '\\' at the end"},
      {"NUL byte", std::string("1107\tLo\0ad\n", 11), "line 1: NUL byte"},
      {"duplicate id", "1107\ta\n1001\tb\n01107\tc\n", "line 3: id 1107 was given on line 1 already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_output::Clear();
    std::string path = Write(c.bytes);
    cLanguageTable table(path.c_str(), 16, 4096);
    EXPECT_FALSE(table.UsesLibrary());
    EXPECT_STREQ(table.GetString(1107), "Lade [%03i%%]");
    ASSERT_EQ(debug_output::Captured().size(), 1u);
    EXPECT_NE(debug_output::Captured()[0].find(c.message), std::string::npos) << debug_output::Captured()[0];
    // The same for the engine's log: the file, what was wrong, what is used.
    EXPECT_EQ(table.GetRefusal().rfind("Language data \"" + path + "\" is refused: " + c.message, 0), 0u)
        << table.GetRefusal();
    EXPECT_NE(table.GetRefusal().find("; the program's own texts are used"), std::string::npos);
  }
}

TEST_F(LanguageLibraryTest, MissingOrHugeLibraryKeepsTheOwnTexts) {
  cLanguageTable missing((m_Folder / "none.dll").c_str(), 16, 4096);
  EXPECT_FALSE(missing.UsesLibrary());
  EXPECT_NE(missing.GetRefusal().find("none.dll\" is refused: not a file"), std::string::npos) << missing.GetRefusal();
  EXPECT_STREQ(missing.GetString(1107), "Lade [%03i%%]");

  fs::path pipe = m_Folder / "pipe.dll";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  cLanguageTable piped(pipe.c_str(), 16, 4096);  // refused, not waited on
  EXPECT_FALSE(piped.UsesLibrary());

  std::string huge(cLanguageData::kMaxFileBytes + 1, '#');
  cLanguageData data;
  std::string error;
  EXPECT_FALSE(data.Parse(huge, &error));
  EXPECT_EQ(data.Count(), 0u);
  cLanguageTable big(Write(huge).c_str(), 16, 4096);
  EXPECT_FALSE(big.UsesLibrary());
}

TEST(LanguageData, LoadStringCopiesAndTerminates) {
  const cLanguageData& data = cLanguageData::BuiltIn();
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(data.LoadString(1107, buffer, 8), 7);
  EXPECT_STREQ(buffer, "Lade [%");
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(data.LoadString(9999, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(data.LoadString(1107, buffer, 0), 0);
  EXPECT_EQ(data.LoadString(1107, nullptr, 8), 0);
}

}  // namespace
