// Builds a demo terrain from a small text description (data/terraindesc):
// a generated heightfield with hills, a river and a coast, cluster colour
// maps that pick the ground layer by height and slope, the ground, sky and
// water textures, and placed objects set on the ground. The terrain file is
// written with the terrain's own Save.
//
//   velmora_terraingen <description.txt> <stage folder>
//   velmora_terraingen --textures <palette> <stage folder>
//
// The second form writes a palette's ground and sky textures (and, for the
// temperate palette, the water surface), which every terrain of that
// palette shares.
//
// Description lines (numbers in world units, '#' starts a comment):
//   name <terrain name>                 file gfx/terrain/<name>.PCTerrain
//   include <file>                      the lines of another description (relative to this one)
//   palette <temperate|winter>          the ground and sky textures the terrain names
//   samples <n> [<n y>]                 heightfield samples across x and, when given apart, along y
//                                       (each less one divisible by quads x tiles)
//   quads <n>                           quads per tile
//   tiles <n>                           tiles per cluster side
//   bounds <min x y z> <max x y z>
//   water <level>
//   ground <height>                     the plain's height
//   hill <x> <y> <radius> <height>
//   river <x0> <y0> <x1> <y1> <width> <bed height>
//   coast <x> <width> <sea floor>       land west of x falls to the sea floor
//   object <model> <class> <x> <y> <yaw> <scale> [parameters]   class "-": a plain decoration
//   flags <value>                       record flags (0..0xFFFF, decimal or 0x hex) of the object line before
//   border <id>                         border id (0..0xFFFF) of the object line before: for a border marker,
//                                       the submission flag that makes it count
//   afloat [depth]                      the object line before floats on the water, its bottom depth below
//                                       the surface (0 unless given), where the ground is lower
//   scatter <model> <class> <count> <x0> <y0> <x1> <y1> <min scale> <max scale> <seed>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/entities/decoration_model.h"
#include "game/entities/terrain_object_instance.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_cluster.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"

namespace fs = std::filesystem;

namespace {

struct Hill {
  float x, y, radius, height;
};
struct River {
  float x0, y0, x1, y1, width, bed;
};
struct Coast {
  float x = -1e30f, width = 1.0f, floor = 0.0f;
  bool on = false;
};
struct Placed {
  std::string model, cls, params;
  float x, y, yaw, scale;
  uint32_t flags = 0;
  uint32_t borderId = 0;
  // Floats with its bottom this far below the water surface where the
  // ground lies lower; negative: stands on the ground.
  float afloat = -1.0f;
};
struct Scatter {
  std::string model, cls;
  int count;
  float x0, y0, x1, y1, minScale, maxScale;
  unsigned seed;
};

// A set of ground and sky textures: three ground layers (the plain, the
// shore, rock on steep slopes) and the sky faces, with the colours the
// texture writer gives them.
// How a ground texture is drawn over its base colour and grain.
enum class Surface { kGrass, kSand, kRock, kSnow };
struct Palette {
  const char* name;
  const char* ground[3];
  unsigned char colour[3][3];
  int grain[3];
  Surface surface[3];
  const char* skyPrefix;
  unsigned char skyTop[3], skyHorizon[3];
};
const Palette kPalettes[] = {
    {"temperate",
     {"overlays\\GrasShort.tex", "overlays\\sand02.dds", "overlays\\ground06.dds"},
     {{78, 124, 52}, {204, 188, 140}, {118, 112, 104}},
     {14, 10, 14},
     {Surface::kGrass, Surface::kSand, Surface::kRock},
     "c2b_nos3tc",
     {70, 120, 200},
     {210, 220, 240}},
    {"winter",
     {"overlays\\snow01.tex", "overlays\\gravel01.dds", "overlays\\icerock01.dds"},
     {{228, 234, 240}, {140, 132, 124}, {96, 102, 114}},
     {6, 14, 14},
     {Surface::kSnow, Surface::kSand, Surface::kRock},
     "winter",
     {120, 135, 160},
     {215, 220, 228}},
};
const Palette* FindPalette(const std::string& name) {
  for (const Palette& p : kPalettes)
    if (name == p.name) return &p;
  return nullptr;
}

struct Description {
  std::string name = "demo";
  const Palette* palette = &kPalettes[0];
  int samples = 129, samplesY = 129, quads = 8, tiles = 8;
  float min[3] = {-4000, -4000, -200}, max[3] = {4000, 4000, 800};
  float water = 0.0f, ground = 60.0f;
  std::vector<Hill> hills;
  std::vector<River> rivers;
  Coast coast;
  std::vector<Placed> objects;
  std::vector<Scatter> scatters;
};

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "terraingen: %s\n", text.c_str());
  std::exit(1);
}

// Descriptions include each other at most this deep (a file including
// itself would never end).
constexpr int kMaxIncludeDepth = 4;

void ReadDescriptionInto(const fs::path& path, Description& d, int depth) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path.string());
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream s(line);
    std::string key;
    if (!(s >> key)) continue;
    bool ok = true;
    if (key == "name") {
      ok = static_cast<bool>(s >> d.name);
    } else if (key == "include") {
      std::string other;
      ok = static_cast<bool>(s >> other);
      if (ok && depth >= kMaxIncludeDepth) Fail(path.string() + ":" + std::to_string(number) + ": includes nest too deep");
      if (ok) ReadDescriptionInto(path.parent_path() / other, d, depth + 1);
    } else if (key == "palette") {
      std::string name;
      ok = static_cast<bool>(s >> name) && (d.palette = FindPalette(name)) != nullptr;
    } else if (key == "samples") {
      // A long strip takes more samples along y than across it.
      ok = static_cast<bool>(s >> d.samples);
      if (ok && !(s >> d.samplesY)) d.samplesY = d.samples;
    } else if (key == "quads") {
      ok = static_cast<bool>(s >> d.quads);
    } else if (key == "tiles") {
      ok = static_cast<bool>(s >> d.tiles);
    } else if (key == "bounds") {
      ok = static_cast<bool>(s >> d.min[0] >> d.min[1] >> d.min[2] >> d.max[0] >> d.max[1] >> d.max[2]);
    } else if (key == "water") {
      ok = static_cast<bool>(s >> d.water);
    } else if (key == "ground") {
      ok = static_cast<bool>(s >> d.ground);
    } else if (key == "hill") {
      Hill h{};
      ok = static_cast<bool>(s >> h.x >> h.y >> h.radius >> h.height) && h.radius > 0;
      d.hills.push_back(h);
    } else if (key == "river") {
      River r{};
      ok = static_cast<bool>(s >> r.x0 >> r.y0 >> r.x1 >> r.y1 >> r.width >> r.bed) && r.width > 0;
      d.rivers.push_back(r);
    } else if (key == "coast") {
      ok = static_cast<bool>(s >> d.coast.x >> d.coast.width >> d.coast.floor) && d.coast.width > 0;
      d.coast.on = true;
    } else if (key == "object") {
      Placed p{};
      ok = static_cast<bool>(s >> p.model >> p.cls >> p.x >> p.y >> p.yaw >> p.scale);
      std::getline(s >> std::ws, p.params);
      d.objects.push_back(p);
    } else if (key == "flags") {
      // Only the low 16 bits are stored as flags; the rest of the word is
      // the border id.
      std::string text;
      unsigned long value = 0;
      size_t used = 0;
      ok = static_cast<bool>(s >> text) && !d.objects.empty();
      if (ok) {
        try {
          value = std::stoul(text, &used, 0);
        } catch (...) {
          ok = false;
        }
      }
      ok = ok && used == text.size() && value <= 0xFFFFu;
      if (ok) d.objects.back().flags = static_cast<uint32_t>(value);
    } else if (key == "border") {
      long id = -1;
      std::string rest;
      ok = static_cast<bool>(s >> id) && !(s >> rest) && !d.objects.empty() && id >= 0 && id <= 0xFFFF;
      if (ok) d.objects.back().borderId = static_cast<uint32_t>(id);
    } else if (key == "afloat") {
      float depth = 0.0f;
      if (!(s >> depth)) depth = 0.0f;
      ok = !d.objects.empty() && depth >= 0.0f;
      if (ok) d.objects.back().afloat = depth;
    } else if (key == "scatter") {
      Scatter c{};
      ok = static_cast<bool>(s >> c.model >> c.cls >> c.count >> c.x0 >> c.y0 >> c.x1 >> c.y1 >> c.minScale >>
                             c.maxScale >> c.seed) &&
           c.count >= 0 && c.count <= 10000;
      d.scatters.push_back(c);
    } else {
      ok = false;
    }
    if (!ok) Fail(path.string() + ":" + std::to_string(number) + ": cannot read \"" + line + "\"");
  }
}

Description ReadDescription(const char* path) {
  Description d;
  ReadDescriptionInto(path, d, 0);
  return d;
}

float Smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The ground height at a world position, in world units.
float Height(const Description& d, float x, float y) {
  float h = d.ground + 12.0f * std::sin(x * 0.0021f) * std::cos(y * 0.0017f) + 6.0f * std::sin((x + y) * 0.0053f);
  for (const Hill& hill : d.hills) {
    const float dist = std::hypot(x - hill.x, y - hill.y);
    if (dist < hill.radius) h += hill.height * (0.5f + 0.5f * std::cos(3.14159265f * dist / hill.radius));
  }
  for (const River& r : d.rivers) {
    const float dx = r.x1 - r.x0, dy = r.y1 - r.y0;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((x - r.x0) * dx + (y - r.y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    const float dist = std::hypot(x - (r.x0 + t * dx), y - (r.y0 + t * dy));
    // A flat bed across the river's width, banks as wide again.
    const float bank = Smooth((dist - 0.5f * r.width) / r.width);
    h = r.bed + (h - r.bed) * bank;
  }
  if (d.coast.on && x < d.coast.x) h += (d.coast.floor - h) * Smooth((d.coast.x - x) / d.coast.width);
  return h;
}

// Smooth noise that tiles over a texture of `size` pixels: random values on
// a lattice of `cells` x `cells` points that wraps, blended between them.
class TileNoise {
 public:
  TileNoise(int cells, unsigned seed) : m_Cells(cells), m_Values(static_cast<std::size_t>(cells) * cells) {
    for (float& v : m_Values) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f * 2.0f - 1.0f;
    }
  }
  // -1..1 at pixel (x, y) of a texture `size` wide.
  float At(int x, int y, int size) const {
    const float fx = static_cast<float>(x) * m_Cells / size, fy = static_cast<float>(y) * m_Cells / size;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = Ease(fx - x0), ty = Ease(fy - y0);
    const float a = Value(x0, y0), b = Value(x0 + 1, y0), c = Value(x0, y0 + 1), d = Value(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
  }

 private:
  static float Ease(float t) { return t * t * (3.0f - 2.0f * t); }
  float Value(int x, int y) const {
    return m_Values[static_cast<std::size_t>(y % m_Cells) * m_Cells + static_cast<std::size_t>(x % m_Cells)];
  }
  int m_Cells;
  std::vector<float> m_Values;
};

// A small tiling texture: a base colour with deterministic grain and the
// marks of its surface, so that grass, sand, rock and snow read as such:
// patches of darker and lighter grass with blades, sand in ripples, rock
// in blotches with dark cracks, snow with faint blue hollows.
bool WriteTexture(const fs::path& path, int size, const unsigned char base[3], int grain, unsigned seed,
                  Surface surface) {
  fs::create_directories(path.parent_path());
  std::vector<unsigned char> px(static_cast<std::size_t>(size) * size * 3);
  const TileNoise broad(4, seed * 7u + 1u), fine(16, seed * 13u + 5u);
  unsigned state = seed;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      state = state * 1103515245u + 12345u;
      const int n = static_cast<int>((state >> 16) % (2 * grain + 1)) - grain;
      const float b = broad.At(x, y, size), f = fine.At(x, y, size);
      // Brightness change and a shift towards blue (snow's hollows).
      float light = 0.0f, blue = 0.0f;
      switch (surface) {
        case Surface::kGrass:
          light = 22.0f * b + 8.0f * f + (((state >> 8) & 15) == 0 ? 18.0f : 0.0f);
          break;
        case Surface::kSand: {
          const float ripple = std::sin((static_cast<float>(y) * 6.0f / size + 0.3f * b) * 6.2831853f);
          light = 10.0f * ripple + 8.0f * b;
          break;
        }
        case Surface::kRock:
          light = 26.0f * b + 12.0f * f - (std::fabs(f) < 0.06f ? 38.0f : 0.0f);
          break;
        case Surface::kSnow:
          light = 6.0f * f;
          blue = b < -0.3f ? 14.0f * (-0.3f - b) / 0.7f : 0.0f;
          break;
      }
      unsigned char* p = &px[(static_cast<std::size_t>(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const float shift = c == 2 ? blue : -blue;
        p[c] = static_cast<unsigned char>(std::clamp(static_cast<int>(base[c] + n + light + shift), 0, 255));
      }
    }
  // The engine reads images by their content, whatever the name's extension.
  const fs::path temp = path.string() + ".tmp";
  if (!stbi_write_png(temp.string().c_str(), size, size, 3, px.data(), size * 3)) return false;
  fs::rename(temp, path);
  return true;
}

// Open water: the base colour in slow swells, with lighter crests.
bool WriteWater(const fs::path& path, int size, const unsigned char base[3], unsigned seed) {
  fs::create_directories(path.parent_path());
  std::vector<unsigned char> px(static_cast<std::size_t>(size) * size * 3);
  const TileNoise swell(4, seed), chop(8, seed + 3u);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float wave = std::sin((static_cast<float>(x + y) * 3.0f / size + 0.4f * swell.At(x, y, size)) * 6.2831853f);
      const float crest = wave > 0.85f ? 30.0f * (wave - 0.85f) / 0.15f : 0.0f;
      const float light = 10.0f * wave + 8.0f * chop.At(x, y, size) + crest;
      unsigned char* p = &px[(static_cast<std::size_t>(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::clamp(static_cast<int>(base[c] + light), 0, 255));
    }
  const fs::path temp = path.string() + ".tmp";
  if (!stbi_write_png(temp.string().c_str(), size, size, 3, px.data(), size * 3)) return false;
  fs::rename(temp, path);
  return true;
}

// A sky face: the palette's zenith colour at the top running to haze at
// the horizon.
bool WriteSky(const fs::path& path, bool top, const Palette& palette) {
  fs::create_directories(path.parent_path());
  const int size = 64;
  std::vector<unsigned char> px(static_cast<std::size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float t = top ? 0.0f : static_cast<float>(y) / (size - 1);
      unsigned char* p = &px[(static_cast<std::size_t>(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<unsigned char>(palette.skyTop[c] + (palette.skyHorizon[c] - palette.skyTop[c]) * t);
    }
  const fs::path temp = path.string() + ".tmp";
  if (!stbi_write_png(temp.string().c_str(), size, size, 3, px.data(), size * 3)) return false;
  fs::rename(temp, path);
  return true;
}

unsigned NextRandom(unsigned& state) {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFFu;
}

}  // namespace

// Texture names use backslashes; the files are written with '/'.
fs::path TexturePath(const fs::path& terrainDir, const char* name) {
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return terrainDir / relative;
}

std::string SkyFace(const Palette& palette, const char* face) {
  return std::string("sky\\") + palette.skyPrefix + "_" + face + ".tex";
}

int WriteTextures(const Palette& palette, const fs::path& stage) {
  const fs::path terrainDir = stage / "gfx" / "terrain";
  bool ok = true;
  for (int i = 0; i < 3; ++i)
    ok = ok && WriteTexture(TexturePath(terrainDir, palette.ground[i]), 64, palette.colour[i], palette.grain[i],
                            static_cast<unsigned>(i + 1), palette.surface[i]);
  if (std::string(palette.name) == "temperate") {
    const unsigned char water[3] = {44, 92, 138};
    ok = ok && WriteWater(terrainDir / "WaterSurface.tex", 64, water, 4);
  }
  for (const char* face : {"front", "back", "left", "right", "top"})
    ok = ok && WriteSky(TexturePath(terrainDir, SkyFace(palette, face).c_str()), std::string(face) == "top", palette);
  if (!ok) Fail("cannot write the textures of the palette " + std::string(palette.name));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--textures") {
    const Palette* palette = FindPalette(argv[2]);
    if (!palette) Fail(std::string("no palette ") + argv[2]);
    return WriteTextures(*palette, argv[3]);
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: velmora_terraingen <description.txt> <stage folder>\n"
                 "       velmora_terraingen --textures <palette> <stage folder>\n");
    return 2;
  }
  const Description d = ReadDescription(argv[1]);
  const fs::path stage = argv[2];
  const fs::path terrainDir = stage / "gfx" / "terrain";
  fs::create_directories(terrainDir);

  cTerrainConfig config;
  config.m_sHeightmapFile.clear();
  config.m_iHeightfieldSize[0] = d.samples;
  config.m_iHeightfieldSize[1] = d.samplesY;
  config.m_iQuadsPerTile[0] = config.m_iQuadsPerTile[1] = d.quads;
  config.m_iTilesPerCluster[0] = config.m_iTilesPerCluster[1] = d.tiles;
  const int clusters = d.quads > 0 && d.tiles > 0 ? (d.samples - 1) / d.quads / d.tiles : 0;
  const int clustersY = d.quads > 0 && d.tiles > 0 ? (d.samplesY - 1) / d.quads / d.tiles : 0;
  config.m_iClusters[0] = clusters;
  config.m_iClusters[1] = clustersY;
  config.m_Bounds.m_vMin.SetVector3(d.min[0], d.min[1], d.min[2]);
  config.m_Bounds.m_vMax.SetVector3(d.max[0], d.max[1], d.max[2]);
  config.m_fWaterLevel = d.water;
  config.m_fClusterWidth = clusters > 0 ? (d.max[0] - d.min[0]) / clusters : 0.0f;
  config.m_fClusterDepth = clustersY > 0 ? (d.max[1] - d.min[1]) / clustersY : 0.0f;
  for (int i = 0; i < 3; ++i) config.m_sGroundTextures[i] = d.palette->ground[i];
  const char* faces[] = {"front", "back", "left", "right", "top"};
  for (int i = 0; i < 5; ++i) config.m_sSkyFaces[i] = SkyFace(*d.palette, faces[i]);

  cCustomTerrain terrain;
  cTerrainObjects& objects = terrain.GetObjects();
  if (!terrain.Setup(&config, true)) Fail("the description's sizes do not make a terrain");

  // Heights, normalised to the bounds' height range.
  const int n = terrain.GetHeightfieldWidth();
  const int ny = terrain.GetHeightfieldHeight();
  const float range = d.max[2] - d.min[2];
  float* heights = terrain.GetHeightData();
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = d.min[0] + (d.max[0] - d.min[0]) * static_cast<float>(i) / static_cast<float>(n - 1);
      const float y = d.min[1] + (d.max[1] - d.min[1]) * static_cast<float>(j) / static_cast<float>(ny - 1);
      heights[static_cast<std::size_t>(j) * n + i] = std::clamp((Height(d, x, y) - d.min[2]) / range, 0.0f, 1.0f);
    }
  terrain.CopyHeights();

  // Ground layers: 0 grass, 1 sand by the water, 2 rock on steep slopes.
  // The colour maps hold layer 1 in alpha and layer 2 in the colour.
  auto layerAt = [&](float x, float y) {
    const VisVector_cl p(x, y, 0.0f);
    VisVector_cl normal;
    terrain.GetNormalAt(p, &normal);
    if (normal.z < 0.8f) return 2;
    return terrain.GetHeightAt(p, false) < d.water + 25.0f ? 1 : 0;
  };
  for (int cy = 0; cy < terrain.GetClusterCountY(); ++cy)
    for (int cx = 0; cx < terrain.GetClusterCountX(); ++cx) {
      cTerrainCluster* cluster = terrain.GetCluster(cx, cy);
      if (!cluster) Fail("cannot make a cluster");
      // Painted while resident: a cluster made resident later would start
      // from a map of its own, and the save makes every cluster resident.
      cluster->MakeResident();
      cBitmap& map = cluster->GetColorMap();
      const int size = cTerrainCluster::kMapSize;
      if (!cluster->IsLoaded() || !map.GetData() || map.GetWidth() != size || map.GetHeight() != size ||
          map.GetBytesPerPixel() != 4)
        Fail("cannot make a cluster colour map");
      for (int i = 0; i < cTerrainCluster::kLayers; ++i) cluster->m_iLayers[i] = i;
      cluster->SetUploadPending();
      std::uint8_t* px = map.GetData();
      for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u, px += 4) {
          const float x = d.min[0] + config.m_fClusterWidth * (cx + (u + 0.5f) / size);
          const float y = d.min[1] + config.m_fClusterDepth * (cy + (v + 0.5f) / size);
          const int layer = layerAt(x, y);
          const std::uint8_t rock = layer == 2 ? 255 : 0;
          px[0] = px[1] = px[2] = rock;
          px[3] = layer == 1 ? 255 : 0;
        }
    }
  for (int ty = 0; ty < terrain.GetTileCountY(); ++ty)
    for (int tx = 0; tx < terrain.GetTileCountX(); ++tx)
      terrain.GetTile(tx, ty)->m_iTextureIndex =
          static_cast<std::uint8_t>(layerAt(terrain.TileToWorldX(tx, 0.5f), terrain.TileToWorldY(ty, 0.5f)));

  // Placed objects; their models come from the staged tree.
  Vision::File.AddDataDirectory(terrainDir.string().c_str());
  int slot = 0;
  auto place = [&](const std::string& model, const std::string& cls, const std::string& params, float x, float y,
                   float yaw, float scale, uint32_t flags, uint32_t borderId, float afloat) {
    cTerrainObjectInstance* record = objects.CreateInstanceAt(slot);
    if (!record->SetModel(model.c_str())) Fail("cannot load model " + model + " (build the models first)");
    record->SetClassName(cls == "-" ? "" : cls.c_str());
    record->SetParameters(params.c_str());
    record->SetFlags(flags);
    record->SetBorderId(borderId);
    record->SetPosition(x, y, 0.0f);
    record->SetOrientation(NormalizeAngle(yaw), 0.0f, 0.0f);
    record->SetScale(scale);
    if (!record->PlaceOnGround(objects.GetGround(), false)) Fail("no ground under an object of " + model);
    if (afloat >= 0.0f) {
      const VisBoundingBox_cl& box = record->GetModel()->GetModelBoundingBox();
      const float floating = d.water - afloat - box.m_vMin.z * scale;
      const VisVector_cl at = record->GetPosition();
      if (floating > at.z) record->SetPosition(at.x, at.y, floating);
    }
    ++slot;
  };
  for (const Placed& p : d.objects) place(p.model, p.cls, p.params, p.x, p.y, p.yaw, p.scale, p.flags, p.borderId, p.afloat);
  for (const Scatter& s : d.scatters) {
    unsigned state = s.seed;
    int placed = 0;
    // Bounded: a description whose area is all water places fewer.
    for (int attempt = 0; placed < s.count && attempt < s.count * 50; ++attempt) {
      const float x = s.x0 + (s.x1 - s.x0) * static_cast<float>(NextRandom(state)) / 32767.0f;
      const float y = s.y0 + (s.y1 - s.y0) * static_cast<float>(NextRandom(state)) / 32767.0f;
      const float yaw = 360.0f * static_cast<float>(NextRandom(state)) / 32768.0f;
      const float scale = s.minScale + (s.maxScale - s.minScale) * static_cast<float>(NextRandom(state)) / 32767.0f;
      if (terrain.GetHeightAt(VisVector_cl(x, y, 0.0f), false) < d.water + 20.0f) continue;
      place(s.model, s.cls, "", x, y, yaw, scale, 0, 0, -1.0f);
      ++placed;
    }
  }
  objects.RebuildTileObjectLists();

  const fs::path file = terrainDir / (d.name + ".PCTerrain");
  if (!terrain.Save(file.string().c_str())) Fail("cannot save " + file.string() + ": " + g_sTerrainFileError);

  terrain.Clear();
  g_TerrainModels.Clear();
  return 0;
}
