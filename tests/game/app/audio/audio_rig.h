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
#include "plugins/api/file_interface.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "plugins/sound/sound_buffer.h"
#include "plugins/sound/sound_driver.h"
#include "tests/game/app/audio/audio_fixtures.h"
#include "tests/support/memory_files.h"

class AudioRig : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound_backend::Set(dsound_backend::Kind::Manual);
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
  cMemoryFiles m_Files;
};
