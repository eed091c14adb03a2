// The staged helicopter models: each rotor turns across its axle, so that a
// turning rotor shows as a disc and not as a stick spinning about its own
// length.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/vis_math.h"

namespace fs = std::filesystem;

namespace {

struct Model {
  std::vector<std::string> bones;
  std::vector<VisVector_cl> bindRotations;  // yaw, pitch, roll in degrees
  std::vector<VisVector_cl> vertices;
  std::vector<int> vertexBones;
};

VisVector_cl Vector(const char* text) {
  VisVector_cl v;
  std::istringstream(text ? text : "") >> v.x >> v.y >> v.z;
  return v;
}

bool Load(const fs::path& file, Model& m) {
  TiXmlDocument doc(file.string().c_str());
  if (!doc.LoadFile()) return false;
  const TiXmlElement* root = doc.RootElement();
  for (const TiXmlElement* b = root->FirstChildElement("bone"); b; b = b->NextSiblingElement("bone")) {
    m.bones.push_back(b->Attribute("name") ? b->Attribute("name") : "");
    m.bindRotations.push_back(Vector(b->Attribute("rot")));
  }
  if (const TiXmlElement* v = root->FirstChildElement("vertices")) {
    std::istringstream in(v->GetText() ? v->GetText() : "");
    VisVector_cl p;
    while (in >> p.x >> p.y >> p.z) m.vertices.push_back(p);
  }
  if (const TiXmlElement* vb = root->FirstChildElement("vertexbones")) {
    std::istringstream in(vb->GetText() ? vb->GetText() : "");
    int b;
    while (in >> b) m.vertexBones.push_back(b);
  }
  return true;
}

float Dot(const VisVector_cl& a, const VisVector_cl& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

TEST(HelicopterModels, EveryRotorTurnsAcrossItsAxle) {
  // The player's helicopters turn their rotors about the bone's z axis, the
  // enemy gunships about its y axis.
  const struct {
    const char* model;
    const char* bone;
    int axis;  // the bone's own axis the rotor turns about: 1 y, 2 z
  } rotors[] = {
      {"gfx/helicopter/huey.v3o", "rotor", 2},
      {"gfx/helicopter/huey.v3o", "rotor_rear", 2},
      {"gfx/helicopter/blackhawk.v3o", "rotor", 2},
      {"gfx/helicopter/blackhawk.v3o", "rotor_rear", 2},
      {"gfx/terrain/models/enemy_helicopter.v3o", "rotor", 1},
      {"gfx/terrain/models/enemy_helicopter.v3o", "rotor_back", 1},
      {"gfx/terrain/models/boss_helicopter.v3o", "rotor", 1},
      {"gfx/terrain/models/boss_helicopter.v3o", "rotor_rear", 1},
  };
  for (const auto& r : rotors) {
    SCOPED_TRACE(std::string(r.model) + " " + r.bone);
    Model m;
    ASSERT_TRUE(Load(fs::path(VELMORA_STAGE_DIR) / r.model, m));
    const auto it = std::find(m.bones.begin(), m.bones.end(), r.bone);
    ASSERT_NE(it, m.bones.end());
    const int bone = static_cast<int>(it - m.bones.begin());
    // The axle in model space: the bone's axis turned by its bind rotation;
    // two directions across it.
    const VisMatrix3x3_cl bind = VisMath_cl::EulerToMatrix(m.bindRotations[static_cast<size_t>(bone)]);
    const VisVector_cl axle(bind(0, r.axis), bind(1, r.axis), bind(2, r.axis));
    const int u = (r.axis + 1) % 3, w = (r.axis + 2) % 3;
    const VisVector_cl across1(bind(0, u), bind(1, u), bind(2, u)), across2(bind(0, w), bind(1, w), bind(2, w));
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    int count = 0;
    ASSERT_EQ(m.vertexBones.size(), m.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); ++i) {
      if (m.vertexBones[i] != bone) continue;
      ++count;
      const float d[3] = {Dot(m.vertices[i], axle), Dot(m.vertices[i], across1), Dot(m.vertices[i], across2)};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], d[k]), hi[k] = std::max(hi[k], d[k]);
    }
    ASSERT_GT(count, 0) << "no part turns with the bone";
    const float along = hi[0] - lo[0];
    // The blades reach out across the axle several times further than the
    // rotor is thick along it (one blade turning sweeps the disc).
    EXPECT_GT(std::max(hi[1] - lo[1], hi[2] - lo[2]), 4.0f * along) << "thick " << along;
  }
}
