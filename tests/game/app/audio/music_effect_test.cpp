/*
 * Drives the music player and the effect library on one shared sound bank and checks the slots,
 * volumes and group masks they leave there. The sounds are entries in the rig's file table. Play
 * takes a track name, a fade-in time for it and a fade-out time for the others, and levels move
 * only when Update is handed elapsed seconds, so expected levels are plain arithmetic. Effects are
 * kept by name, and releasing the library sets every slot holder still registered with it back to
 * -1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "game/app/audio/effect_library.h"
#include "game/app/audio/music_player.h"
#include "game/app/paths.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/audio/sound_voice.h"
#include "tests/game/app/audio/audio_rig.h"

using namespace audio_fixtures;

namespace {

class MusicTest : public AudioRig {
 protected:
  void SetUp() override {
    AudioRig::SetUp();
    m_Music = std::string(InstallPath("sfx/music/"));
    m_Effects = std::string(InstallPath("sfx/effects/"));
    for (const char* name : {"a", "b", "c"}) m_Files.files[m_Music + name + ".wav"] = Wav(1, 44100, 16, Ramp(4000));
    // Present only as .mp3, so Play has to look past .wav to find it; the tests check just the
    // file name chosen.
    m_Files.files[m_Music + "d.mp3"] = Bytes(10, 0);
    m_Files.files[m_Effects + "Explosion.wav"] = Wav(1, 44100, 16, Ramp(4000));
  }
  // Player and library hold slot numbers of the bank, so they let go before the bank does, and the
  // rig goes last because the voices were made on it.
  void TearDown() override {
    m_Player.ReleaseAll();
    m_Library.ReleaseAll();
    m_Bank.ReleaseAll();
    AudioRig::TearDown();
  }
  // Reads the volume from the bank, not from the player's own record. The result -1 cannot be
  // mistaken for a silent track, which gives 0.
  float Level(const char* name) {
    for (const auto& t : m_Player.Tracks())
      if (t.name == name) return m_Bank.GetVolume(t.slot);
    return -1.0f;  // not in the list
  }

  std::string m_Music, m_Effects;
  // Must stay declared before the player and the library: members are built in this order, and
  // both are constructed from the bank.
  cSoundBank m_Bank;
  cMusicPlayer m_Player{m_Bank};
  cEffectLibrary m_Library{m_Bank};
};

TEST_F(MusicTest, CrossFade) {
  g_App.m_fMediaMusicVolume = 1.0f;
  ASSERT_TRUE(m_Player.Play("a", 0.5f, 1.0f));
  const int a = m_Player.GetCurrentSlot();
  EXPECT_STREQ(m_Bank.FileName(a), (m_Music + "a.wav").c_str());
  EXPECT_EQ(m_Bank.GroupMask(a), 2u);
  EXPECT_TRUE(m_Bank.GetVoice(a, 0)->IsPlaying());
  EXPECT_TRUE(m_Bank.GetVoice(a, 0)->IsLooping());
  EXPECT_FLOAT_EQ(Level("a"), 0.0f);
  m_Player.Update(0.5f);
  EXPECT_FLOAT_EQ(Level("a"), 1.0f);

  ASSERT_TRUE(m_Player.Play("b", 2.0f, 1.0f));
  const int b = m_Player.GetCurrentSlot();
  EXPECT_NE(a, b);
  m_Player.Update(0.5f);
  // Half a second of a's one-second fade-out leaves 1 - 0.5/1 = 0.5, while b's two-second fade-in
  // has reached 0.5/2 = 0.25.
  EXPECT_FLOAT_EQ(Level("a"), 0.5f);
  EXPECT_FLOAT_EQ(Level("b"), 0.25f);
  m_Player.Update(0.5f);
  EXPECT_EQ(Level("a"), -1.0f);  // faded out and released
  EXPECT_FALSE(m_Bank.IsUsed(a));
  EXPECT_FLOAT_EQ(Level("b"), 0.5f);
  m_Player.Update(1.0f);
  EXPECT_FLOAT_EQ(Level("b"), 1.0f);
  // With a removed, b is the first entry; a rate of 0 marks its fade as finished.
  EXPECT_EQ(m_Player.Tracks()[0].rate, 0.0f);
  // A steady track is left alone: the music volume reaches it through the
  // bank's group volume only.
  g_App.m_fMediaMusicVolume = 0.5f;
  m_Player.Update(1.0f);
  EXPECT_FLOAT_EQ(Level("b"), 1.0f);
}

TEST_F(MusicTest, MusicVolumeScalesTheFade) {
  g_App.m_fMediaMusicVolume = 0.5f;
  ASSERT_TRUE(m_Player.Play("a", 1.0f, 1.0f));
  m_Player.Update(0.5f);
  // Half of the one-second fade times the music volume: 0.5 x 0.5 = 0.25.
  EXPECT_FLOAT_EQ(Level("a"), 0.25f);
}

TEST_F(MusicTest, ReplayingTheCurrentTrackHoldsItsLevel) {
  ASSERT_TRUE(m_Player.Play("a", 1.0f, 1.0f));
  m_Player.Update(0.5f);
  const int slot = m_Player.GetCurrentSlot();
  // The name matches despite its case, so the track keeps its slot. A fade-in time of 0 gives no
  // rise at all rather than a jump to full, so the level stays at 0.5 however long Update runs.
  ASSERT_TRUE(m_Player.Play("A", 0.0f, 1.0f));
  EXPECT_EQ(m_Player.GetCurrentSlot(), slot);
  m_Player.Update(5.0f);
  EXPECT_FLOAT_EQ(Level("a"), 0.5f);
}

TEST_F(MusicTest, FadeOutAllNowRemovesEverything) {
  // With no tracks there is nothing to fade, which is reported as false.
  EXPECT_FALSE(m_Player.FadeOutAll(0.0f));
  ASSERT_TRUE(m_Player.Play("a", 1.0f, 1.0f));
  ASSERT_TRUE(m_Player.Play("b", 1.0f, 0.0f));  // a: gone at the next update
  ASSERT_TRUE(m_Player.FadeOutAll(0.0f));
  m_Player.Update(0.01f);
  EXPECT_TRUE(m_Player.Tracks().empty());
  EXPECT_EQ(m_Bank.UsedCount(), 0);
  EXPECT_EQ(m_Player.GetCurrentSlot(), -1);  // its slot was released
}

TEST_F(MusicTest, SilentStartWaitsForItsFadeIn) {
  ASSERT_TRUE(m_Player.Play("a", 1.0f, 1.0f));
  m_Player.Update(1.0f);
  ASSERT_TRUE(m_Player.Play("b", 0.0f, 0.5f));  // b starts silent; a fades out
  // Longer than a's half-second fade-out, so a is released. b is just as silent, but it is not
  // fading out and must not be dropped with it.
  m_Player.Update(1.0f);
  EXPECT_EQ(Level("a"), -1.0f);
  EXPECT_FLOAT_EQ(Level("b"), 0.0f);  // still there
  ASSERT_TRUE(m_Player.Play("b", 1.0f, 1.0f));
  m_Player.Update(1.0f);
  EXPECT_FLOAT_EQ(Level("b"), 1.0f);
}

TEST_F(MusicTest, TrackFilesAndFailures) {
  ASSERT_TRUE(m_Player.Play("d", 1.0f, 1.0f));  // only an .mp3 exists
  EXPECT_STREQ(m_Bank.FileName(m_Player.GetCurrentSlot()), (m_Music + "d.mp3").c_str());
  ASSERT_TRUE(m_Player.Play("missing", 1.0f, 1.0f));  // no file: a silent slot, a track all the same
  EXPECT_STREQ(m_Bank.FileName(m_Player.GetCurrentSlot()), (m_Music + "missing").c_str());
  EXPECT_EQ(m_Player.Tracks().size(), 2u);
  // Unlike a finished fade-out, StopAll empties the track list but leaves the slots in use.
  m_Player.StopAll();
  EXPECT_TRUE(m_Player.Tracks().empty());
  EXPECT_EQ(m_Bank.UsedCount(), 2);  // stopped, not released
  // A name without a file still takes a slot, so this ends only when the bank is full and Load
  // returns -1.
  while (m_Bank.Load("x", 1, 1, 1) != -1) {
  }
  EXPECT_FALSE(m_Player.Play("a", 1.0f, 1.0f));
  EXPECT_TRUE(m_Player.Tracks().empty());
}

TEST_F(MusicTest, EffectsOncePerNameWithoutRegardToCase) {
  const int slot = m_Library.GetEffect("Explosion", 0, 2);
  ASSERT_GE(slot, 0);
  EXPECT_STREQ(m_Bank.FileName(slot), (m_Effects + "Explosion.wav").c_str());
  // The second request finds the existing slot, and its own mask and voice count are ignored: the
  // slot keeps 2 voices and mask 1, not 5 voices and mask 5.
  EXPECT_EQ(m_Library.GetEffect("explosion", 4, 5), slot);
  EXPECT_EQ(m_Bank.GetVoiceCount(slot), 2);
  EXPECT_EQ(m_Bank.GroupMask(slot), 1u);
  EXPECT_EQ(m_Library.EffectCount(), 1u);
  EXPECT_EQ(m_Library.PlayEffect("EXPLOSION", false, 0, 1), slot);
  EXPECT_TRUE(m_Bank.GetVoice(slot, 1)->IsPlaying());
  m_Library.StopAll();
  EXPECT_FALSE(m_Bank.GetVoice(slot, 1)->IsPlaying());
  const int other = m_Library.GetEffect("radio/none", 4, 1);
  // Effects get bit 1 on top of the mask asked for: 4 | 1 = 5.
  EXPECT_EQ(m_Bank.GroupMask(other), 5u);
}

TEST_F(MusicTest, ReleaseAllResetsRegisteredHandles) {
  int held = m_Library.GetEffect("Explosion", 0, 1);
  int other = m_Library.GetEffect("b", 0, 1);
  int gone = other;
  m_Library.RegisterHandle(&held);
  m_Library.RegisterHandle(&held);
  m_Library.RegisterHandle(nullptr);
  m_Library.RegisterHandle(&gone);
  // Registering held twice counts once and null is ignored, which leaves held and gone.
  EXPECT_EQ(m_Library.HandleCount(), 2u);
  m_Library.UnregisterHandle(&gone);  // its holder went away
  m_Library.ReleaseAll();
  EXPECT_EQ(held, -1);
  // Still the old slot number: an unregistered address is not written to, as its memory may no
  // longer exist.
  EXPECT_EQ(gone, other);
  EXPECT_EQ(m_Library.HandleCount(), 0u);
  EXPECT_EQ(m_Bank.UsedCount(), 0);
  EXPECT_GE(m_Library.GetEffect("explosion", 0, 1), 0);  // loaded again
}

// Owners keep their slots in handles: a handle that is gone is never
// written, one that was moved is reset where it lives now, and a slot got
// after a release is registered anew.
TEST_F(MusicTest, EffectHandlesFollowTheirOwners) {
  // The library tracks a handle by its address, so a copy would be a second holder it does not
  // know of.
  static_assert(!std::is_copy_constructible_v<cEffectHandle> && !std::is_copy_assignable_v<cEffectHandle>);
  static_assert(std::is_nothrow_move_constructible_v<cEffectHandle> &&
                std::is_nothrow_move_assignable_v<cEffectHandle>);
  const int slot = m_Library.GetEffect("Explosion", 0, 1);
  ASSERT_GE(slot, 0);
  auto gone = std::make_unique<cEffectHandle>(m_Library, slot);
  std::vector<cEffectHandle> held;
  for (int i = 0; i < 20; ++i) held.emplace_back(m_Library, slot);  // moved as the vector grows
  cEffectHandle target(m_Library, slot);
  cEffectHandle source(m_Library, slot);
  target = std::move(source);  // target's own place withdrawn, source's taken over
  cEffectHandle unbound;
  unbound = slot;
  // One in gone, 20 in held and one in target; source gave up its place in the move and unbound
  // never had one.
  EXPECT_EQ(m_Library.HandleCount(), 22u);
  gone.reset();
  EXPECT_EQ(m_Library.HandleCount(), 21u);

  m_Library.ReleaseAll();
  for (const cEffectHandle& h : held) EXPECT_EQ(h.Get(), -1);
  EXPECT_EQ(target, -1);
  // Reset by the move itself, since source was no longer registered when the library released.
  EXPECT_EQ(source.Get(), -1);
  EXPECT_EQ(unbound.Get(), slot);  // bound to no library

  // The release emptied the registrations but the handle still knows its library, so assigning a
  // slot registers it again.
  held[0] = m_Library.GetEffect("Explosion", 0, 1);
  ASSERT_GE(held[0].Get(), 0);
  EXPECT_EQ(m_Library.HandleCount(), 1u);
  m_Library.ReleaseAll();
  EXPECT_EQ(held[0].Get(), -1);
}

TEST_F(MusicTest, EffectFailsOnlyWithAFullBank) {
  while (m_Bank.Load("x", 1, 1, 1) != -1) {
  }
  EXPECT_EQ(m_Library.GetEffect("Explosion", 0, 1), -1);
  EXPECT_EQ(m_Library.PlayEffect("Explosion", false, 0, 1), -1);
  // A failed load leaves no entry behind under the effect's name.
  EXPECT_EQ(m_Library.EffectCount(), 0u);
}

}  // namespace
