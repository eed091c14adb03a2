/*
 * Builds a particle group from a list of sprites by writing each one's raw bytes straight into the
 * group's own particle memory. Init is given the sprite count and comes before the records are
 * filled, and the caller owns the group that comes back.
 */
#pragma once
// Particle groups the renderer tests draw.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/engine/particle_group.h"
#include "platform/engine/texture.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

namespace gl_test {

// Sprites of one group, in the game's 64-byte records: facing the camera,
// or lying across `normal` where it is given.
struct Sprite {
  VisVector_cl at;
  float size;
  std::array<std::uint8_t, 4> color;
  VisVector_cl normal = {0, 0, 0};
};

inline std::unique_ptr<VisParticleGroup_cl> Group(VIS_TransparencyType transparency, const char* texture,
                                           const std::vector<Sprite>& sprites) {
  auto group = std::make_unique<VisParticleGroup_cl>();
  group->Init(nullptr, 10, static_cast<int>(sprites.size()));
  group->SetTransparency(transparency);
  if (texture) group->SetTexture(Vision::TextureManager.Load2DTexture(texture));
  for (size_t i = 0; i < sprites.size(); ++i) {
    auto* record = static_cast<unsigned char*>(group->GetParticleData()) +
                   i * static_cast<size_t>(group->GetParticleStride()) +
                   static_cast<size_t>(group->GetParticleOffset());
    std::memset(record, 0, 64);
    // These ten floats fill bytes 0 to 39: the position from byte 0 and the size at index 9, which
    // is byte 36.
    const float floats[10] = {sprites[i].at.x, sprites[i].at.y, sprites[i].at.z, 0, 0, 0, 0, 0, 0, sprites[i].size};
    std::memcpy(record, floats, sizeof floats);
    std::memcpy(record + 56, sprites[i].color.data(), 4);
    record[60] = 1;
    // With the default zero normal, bytes 24 to 35 and byte 62 keep the zeros written above.
    if (sprites[i].normal.GetLength() > 0.0f) {
      const float normal[3] = {sprites[i].normal.x, sprites[i].normal.y, sprites[i].normal.z};
      std::memcpy(record + 24, normal, sizeof normal);
      record[62] = 1;
    }
  }
  group->SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  return group;
}

}  // namespace gl_test
