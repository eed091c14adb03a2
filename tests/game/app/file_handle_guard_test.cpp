#include "plugins/api/file_handle_guard.h"

#include <gtest/gtest.h>

#include "tests/support/memory_files.h"

TEST(FileHandleGuard, ClosesOnceOnEveryWayOut) {
  cMemoryFiles files;
  files.files["a"] = {1, 2, 3};
  {
    cFileHandleGuard guard(files, "a", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    ASSERT_TRUE(guard);
    EXPECT_EQ(files.GetSize(guard.Get()), 3);
    EXPECT_EQ(files.openHandles, 1);
  }
  EXPECT_EQ(files.openHandles, 0);

  // Closed early: the handle is gone at once and the destructor does nothing.
  const FileHandle other = files.Open("a", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  {
    cFileHandleGuard guard(files, "a", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    const FileHandle early = guard.Get();
    EXPECT_EQ(files.GetSize(early), 3);  // in use right up to its close
    guard.Close();
    EXPECT_FALSE(guard);
    EXPECT_EQ(files.GetSize(early), -1);
    guard.Close();
  }
  EXPECT_EQ(files.openHandles, 1);
  EXPECT_EQ(files.GetSize(other), 3);  // another open of the same file is untouched
  files.Close(other);
}

TEST(FileHandleGuard, AFailedOpenOrAReleasedHandleIsNotClosed) {
  cMemoryFiles files;
  {
    cFileHandleGuard guard(files, "missing", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    EXPECT_FALSE(guard);
    EXPECT_EQ(guard.Get(), 0u);
  }
  files.files["a"] = {};
  FileHandle kept = 0;
  {
    cFileHandleGuard guard(files, "a", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    kept = guard.Release();
    EXPECT_FALSE(guard);
  }
  EXPECT_EQ(files.openHandles, 1);
  EXPECT_EQ(files.GetSize(kept), 0);
  // A guard over a handle opened elsewhere, and one without an interface.
  { cFileHandleGuard adopt(&files, kept); }
  EXPECT_EQ(files.openHandles, 0);
  { cFileHandleGuard none(nullptr, 5); }
}
