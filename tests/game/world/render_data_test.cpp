// The effect libraries and sky pictures the render passes load are in the
// staged install tree, and every technique the passes ask for is there
// with a vertex and a fragment program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {
// Technique name -> the section kinds it has ("vertex", "fragment"),
// following "@same" to the technique it starts from.
std::map<std::string, std::set<std::string>> Techniques(const fs::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::set<std::string>> out;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("@technique ", 0) == 0) {
      current = line.substr(11);
      out[current];
    } else if (line.rfind("@same ", 0) == 0) {
      auto it = out.find(line.substr(6));
      EXPECT_NE(it, out.end()) << file << ": " << line;
      if (it != out.end()) out[current].insert(it->second.begin(), it->second.end());
    } else if (line == "@vertex" || line == "@fragment") {
      out[current].insert(line.substr(1));
    }
  }
  return out;
}
}  // namespace

TEST(RenderData, EffectLibrariesHoldTheTechniquesThePassesUse) {
  const fs::path stage = VELMORA_STAGE_DIR;
  const struct {
    const char* file;
    std::set<std::string> techniques;
  } libraries[] = {
      {"gfx/shader/directional",
       {"Directional Lighting", "Directional Lighting WO Alpha", "Directional Lighting O",
        "Directional Lighting WO Alpha O"}},
      {"gfx/shader/TimeOfDay", {"TimeOfDaySky"}},
      {"Glow.VSF", {"Blur", "Glow"}},
      {"gfx/shader/DepthFill", {"DepthFillSolid", "DepthFillTransp"}},
  };
  for (const auto& l : libraries) {
    SCOPED_TRACE(l.file);
    ASSERT_TRUE(fs::exists(stage / l.file));
    const auto found = Techniques(stage / l.file);
    for (const auto& t : l.techniques) {
      ASSERT_TRUE(found.count(t)) << t;
      EXPECT_EQ(found.at(t), (std::set<std::string>{"fragment", "vertex"})) << t;
    }
  }
}

TEST(RenderData, SkyPicturesAreStaged) {
  const fs::path stage = VELMORA_STAGE_DIR;
  for (const char* layer : {"c1", "c3", "c4"}) {
    for (const char* face : {"right", "left", "front", "back", "top"}) {
      const fs::path p = stage / "gfx/terrain/sky" / (std::string(layer) + "_nos3tc_" + face + ".bmp");
      std::ifstream in(p, std::ios::binary);
      ASSERT_TRUE(in) << p;
      char magic[2] = {};
      in.read(magic, 2);
      EXPECT_EQ(std::string(magic, 2), "BM") << p;
      EXPECT_EQ(fs::file_size(p), 54u + 64u * 64u * 3u) << p;
    }
  }
}
