// The staged particle textures and sounds the pools, rockets and power-ups
// ask for: every name is there, and atlases divide into whole cells.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/engine/texture.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"

namespace {

// Loads each texture through the engine by the name the game uses, then checks that its size fits
// the grid given in the table.
TEST(DemoAssets, ParticleTexturesAreStagedWithWholeAtlasCells) {
  struct Row {
    const char* name;
    int columns, rows;
  };
  const Row rows[] = {
      {"gfx/helicopter/bullet.png", 1, 1},       {"gfx/helicopter/muzzleflash.png", 2, 2},
      {"gfx/helicopter/gunstreak.png", 2, 2},    {"gfx/base/smoke.png", 1, 1},
      {"gfx/base/smokefull.png", 2, 2},          {"gfx/base/explosions.png", 10, 10},
      {"gfx/base/fire.png", 5, 5},               {"gfx/base/VisParticle_Sparkle.png", 1, 1},
      {"gfx/base/VisParticle_Smoke.png", 1, 1},  {"gfx/base/groundfog.png", 1, 1},
  };
  // Folders left by other tests are dropped first, so a texture can only be found in the staged
  // data.
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VisTextureObject_cl* t = Vision::TextureManager.Load2DTexture(row.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetTextureWidth() % row.columns, 0);
    EXPECT_EQ(t->GetTextureHeight() % row.rows, 0);
    // For a 2 by 2 atlas of 256 by 256 pixels this compares 128 with 128. For a 1 by 1 row it asks
    // the whole picture to be square.
    EXPECT_EQ(t->GetTextureWidth() / row.columns, t->GetTextureHeight() / row.rows);  // square cells
    // Not blank: some pixel is visible.
    bool visible = false;
    // Pixels take four bytes each with alpha last, so the scan starts at 3, steps by 4 and stops
    // at the first alpha above zero.
    for (size_t i = 3; i < t->GetPixels().size() && !visible; i += 4) visible = t->GetPixels()[i] != 0;
    EXPECT_TRUE(visible);
  }
  Vision::File.RemoveAllDataDirectories();
  Vision::TextureManager.PurgeUnusedTextures();
}

// Opens the files directly, without the engine's file system or its sound code.
TEST(DemoAssets, WeaponSoundsAreStagedAsWaveFiles) {
  const char* names[] = {"properties/explosion_01", "properties/explosion_02", "properties/explosion_03",
                         "properties/explosion_04", "properties/explosion_05", "properties/rocket_miss",
                         "radio/powerup1",          "radio/powerup2",          "radio/powerup3",
                         "radio/ammo_reloaded",     "radio/fuel_reloaded"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(VELMORA_STAGE_DIR) + "/sfx/effects/" + name + ".wav", std::ios::binary);
    ASSERT_TRUE(in);
    char header[44] = {};
    in.read(header, sizeof header);
    // A file shorter than the 44 byte header stops here, before its fields are compared.
    ASSERT_EQ(in.gcount(), 44);
    EXPECT_EQ(std::memcmp(header, "RIFF", 4), 0);
    // Bytes 4 to 7 hold the RIFF size, which differs per file and is skipped.
    EXPECT_EQ(std::memcmp(header + 8, "WAVEfmt ", 8), 0);
    uint32_t bytes = 0;
    // In the plain 44 byte layout the size of the sample data stands at offset 40.
    std::memcpy(&bytes, header + 40, 4);
    EXPECT_GT(bytes, 22050u);  // more than half a second of 16-bit samples
  }
}

}  // namespace
