// Every way a diagnostic leaves the program passes one sink: its journal
// keeps the program's text, and what reaches stderr or a log file is UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics.h"
#include "platform/win32/diagnostics_testing.h"
#include "platform/win32/system.h"
#include "platform/win32/system_testing.h"

namespace {

using diagnostics::Channel;
using diagnostics::Entry;

class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override { diagnostics::ClearJournal(); }
  void TearDown() override {
    diagnostics::ClearJournal();
    debug_output::Clear();
    win32_system::ClearMessageBoxes();
  }
};

TEST_F(DiagnosticsTest, GameTextBecomesUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ASCII, 100%\n", "plain ASCII, 100%\n"},
      {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},       // Latin-1 range
      {"\x80 5", "\xE2\x82\xAC 5"},                       // euro sign
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\x9F", "\xC5\xB8"},                               // last of the high table
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(diagnostics::ToUtf8(c.in), c.out) << c.in;
}

TEST_F(DiagnosticsTest, EveryChannelLandsInOneJournalInOrder) {
  testing::internal::CaptureStderr();
  OutputDebugStringA("debug line");
  MessageBoxA(nullptr, "Caf\xE9 closed", "Error", 0);
  diagnostics::Console("Warning: x\n");
  diagnostics::LogLine(nullptr, "to no file");
  std::string err = testing::internal::GetCapturedStderr();

  const std::vector<Entry> expected = {
      {Channel::Debugger, "debug line"},
      {Channel::MessageBox, "[Error] Caf\xE9 closed"},
      {Channel::Console, "Warning: x\n"},
      {Channel::Log, "to no file"},
  };
  EXPECT_EQ(diagnostics::Journal(), expected);
  // The journal keeps the program's text; stderr gets UTF-8.
  EXPECT_NE(err.find("[Error] Caf\xC3\xA9 closed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Warning: x\n"), std::string::npos) << err;
  // The older read-backs still see what they saw.
  ASSERT_FALSE(debug_output::Captured().empty());
  EXPECT_EQ(debug_output::Captured().back(), "debug line");
  ASSERT_EQ(win32_system::MessageBoxes().size(), 1u);
  EXPECT_EQ(win32_system::MessageBoxes()[0].text, "Caf\xE9 closed");
}

TEST_F(DiagnosticsTest, LogLinesAreWrittenAsUtf8AndFlushed) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  diagnostics::LogLine(file, "first");
  diagnostics::LogLine(file, "Fatal error: \x84oops");
  // Flushed: the bytes are there before the file is closed.
  std::rewind(file);
  char buffer[64] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "first\nFatal error: \xE2\x80\x9Eoops\n");
  EXPECT_EQ(diagnostics::Journal().size(), 2u);
}

TEST_F(DiagnosticsTest, JournalStaysBounded) {
  for (size_t i = 0; i < diagnostics::kMaxJournalEntries + 10; ++i) diagnostics::LogLine(nullptr, std::to_string(i));
  auto journal = diagnostics::Journal();
  EXPECT_LE(journal.size(), diagnostics::kMaxJournalEntries);
  EXPECT_EQ(journal.back().text, std::to_string(diagnostics::kMaxJournalEntries + 9));
}

}  // namespace
