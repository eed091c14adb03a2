#pragma once
// The audio stack as the game runs it, headless: the sound plug-in's driver
// over the manual-clock mixer, an in-memory file system, and g_App pointing
// at both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/file_interface.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "plugins/sound/sound_buffer.h"
#include "plugins/sound/sound_driver.h"
#include "tests/game/app/audio/audio_fixtures.h"

// Files held in memory, by exact name.
class cMemFiles final : public cFileInterface {
 public:
  std::map<std::string, audio_fixtures::Bytes> files;
  int openHandles = 0;

  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override { return path && files.count(path) != 0; }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char* path) override {
    auto it = files.find(path ? path : "");
    return it == files.end() ? -1 : static_cast<int>(it->second.size());
  }
  int GetSize(FileHandle file) override { return static_cast<int>(H(file)->data->size()); }
  bool IsEndOfFile(FileHandle file) override { return H(file)->pos >= H(file)->data->size(); }
  FileHandle Open(const char* path, int access, int disposition) override {
    auto it = files.find(path ? path : "");
    if (it == files.end() || access != FILE_ACCESS_READ || disposition != FILE_OPEN_EXISTING) return 0;
    ++openHandles;
    return reinterpret_cast<FileHandle>(new Handle{&it->second, 0});
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    if (!file || !count || *count < 0) return false;
    Handle* h = H(file);
    size_t left = h->pos < h->data->size() ? h->data->size() - h->pos : 0;
    size_t n = std::min(left, static_cast<size_t>(*count));
    if (n) std::memcpy(buffer, h->data->data() + h->pos, n);
    h->pos += n;
    *count = static_cast<int>(n);
    return true;
  }
  bool Write(FileHandle, const void*, int*) override { return false; }
  int Tell(FileHandle file) override { return file ? static_cast<int>(H(file)->pos) : -1; }
  bool Seek(FileHandle file, int origin, int offset) override {
    if (!file) return false;
    int64_t base = origin == FILE_SEEK_BEGIN ? 0 : static_cast<int64_t>(H(file)->pos);
    int64_t at = base + offset;
    if (at < 0) return false;
    H(file)->pos = static_cast<size_t>(at);
    return true;
  }
  void Close(FileHandle file) override {
    if (!file) return;
    --openHandles;
    delete H(file);
  }

 private:
  struct Handle {
    audio_fixtures::Bytes* data;
    size_t pos;
  };
  static Handle* H(FileHandle f) { return reinterpret_cast<Handle*>(f); }
};

class AudioRig : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound_backend::Set(dsound_backend::Kind::Manual);
    dsound_test::ClearFailures();
    dsound_test::ResetCaps();
    ASSERT_TRUE(m_Driver.Init(nullptr, false));
    g_App.m_pSoundInterface = &m_Driver;
    g_App.m_pFileInterface = &m_Files;
    g_App.m_bNoSound = false;
    g_App.m_fMediaMusicVolume = 1.0f;
    dsound_test::TakeOutput();
  }
  void TearDown() override {
    m_Driver.Shutdown();
    g_App.m_pSoundInterface = nullptr;
    g_App.m_pFileInterface = nullptr;
    g_App.m_bNoSound = false;
    dsound_backend::Set(dsound_backend::Kind::Default);
  }

  // Runs the mixer in steps of `step` frames with the game's refill pass in
  // between, as the frame loop does.
  void Run(int frames, int step = 256) {
    for (int done = 0; done < frames; done += step) {
      int n = std::min(step, frames - done);
      ASSERT_TRUE(dsound_test::Advance(n));
      m_Driver.Update();
    }
  }
  static cSound2DBuffer* Plugin(cSoundBuffer* b) { return static_cast<cSound2DBuffer*>(b); }
  static std::vector<uint8_t> Contents(cSoundBuffer* b) {
    IDirectSoundBuffer8* ds = Plugin(b)->DsBuffer();
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(ds->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::vector<uint8_t> out(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    ds->Unlock(p1, 0, p2, 0);  // nothing written
    return out;
  }

  cDirectSoundDriver m_Driver;
  cMemFiles m_Files;
};
