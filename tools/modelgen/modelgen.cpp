// Builds model descriptions (".v3o", the engine's XML model format, see
// platform/engine/README.md) and their small textures from a text
// description of primitives:
//   model <path>                      start a model, written as <path>.v3o
//   surface <name> <texture> <r> <g> <b> [none|alpha|additive]
//                                     a surface; <texture>.png is drawn in
//                                     the colour (a shaded 16 x 16 tile)
//   texture <texture> <r> <g> <b>     an extra texture (damage frames)
//   bone <name> <parent|-> <x> <y> <z> [<yaw> <pitch> <roll>]
//   sequence <name> <seconds> [kind]
//   box <surface> <cx> <cy> <cz> <sx> <sy> <sz> [<yaw>]
//   cylinder <surface> <cx> <cy> <cz> <radius> <length> <x|y|z> [segments]
//   cone <surface> <cx> <cy> <cz> <radius> <length> <x|y|z> [segments]
//                                     (the tip at the far end of the axis)
//   wedge <surface> <cx> <cy> <cz> <sx> <sy> <sz>
//                                     a box whose top falls from -x to +x
//   part <bone|->                     the primitives after it move with the
//                                     bone (a rotor with its hub); '-' goes
//                                     back to the model itself
// Texture and model paths are relative to the output folder. Lines
// starting with '#' are comments.
// Usage: modelgen <description> <output folder>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace {

struct Vec {
  float x = 0, y = 0, z = 0;
};

struct Surface {
  std::string name, texture, transparency;
};

struct Bone {
  std::string name, parent;
  Vec pos, rot;
};

struct Sequence {
  std::string name;
  float length = 1.0f;
  int kind = 1;
};

struct Model {
  std::string path;
  std::vector<Surface> surfaces;
  std::vector<Bone> bones;
  std::vector<Sequence> sequences;
  std::vector<Vec> vertices;
  std::vector<int> vertexBones;  // per vertex, -1 for the model itself
  int part = -1;                 // the bone new vertices move with
  std::vector<std::vector<int>> triangles;  // per surface, three indices each
};

constexpr float kPi = 3.14159265358979f;
constexpr size_t kMaxVertices = 65535;

bool Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "modelgen: %s: %s\n", where.c_str(), what.c_str());
  return false;
}

// Names go into XML attributes and file paths: keep them plain.
bool PlainName(const std::string& s) {
  if (s.empty() || s.find("..") != std::string::npos || s[0] == '/') return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
  return true;
}

int Error(const std::string& where, const std::string& what) {
  Fail(where, what);
  return 1;
}

int SurfaceIndex(const Model& m, const std::string& name) {
  for (size_t i = 0; i < m.surfaces.size(); ++i)
    if (m.surfaces[i].name == name) return static_cast<int>(i);
  return -1;
}

int AddVertex(Model& m, Vec v) {
  m.vertices.push_back(v);
  m.vertexBones.push_back(m.part);
  return static_cast<int>(m.vertices.size() - 1);
}

// Counter-clockwise seen from outside.
void AddTri(Model& m, int s, int a, int b, int c) {
  auto& t = m.triangles[static_cast<size_t>(s)];
  t.push_back(a);
  t.push_back(b);
  t.push_back(c);
}

void AddQuad(Model& m, int s, Vec a, Vec b, Vec c, Vec d) {
  int ia = AddVertex(m, a), ib = AddVertex(m, b), ic = AddVertex(m, c), id = AddVertex(m, d);
  AddTri(m, s, ia, ib, ic);
  AddTri(m, s, ia, ic, id);
}

// Eight corners: bit 0 = +x, bit 1 = +y, bit 2 = +z.
void AddHexahedron(Model& m, int s, const Vec c[8]) {
  AddQuad(m, s, c[0], c[2], c[3], c[1]);  // bottom (-z)
  AddQuad(m, s, c[4], c[5], c[7], c[6]);  // top (+z)
  AddQuad(m, s, c[0], c[1], c[5], c[4]);  // -y
  AddQuad(m, s, c[2], c[6], c[7], c[3]);  // +y
  AddQuad(m, s, c[0], c[4], c[6], c[2]);  // -x
  AddQuad(m, s, c[1], c[3], c[7], c[5]);  // +x
}

void AddBox(Model& m, int s, Vec centre, Vec size, float yawDeg, bool wedge) {
  const float cy = std::cos(yawDeg * kPi / 180), sy = std::sin(yawDeg * kPi / 180);
  Vec c[8];
  for (int i = 0; i < 8; ++i) {
    float x = (i & 1 ? 0.5f : -0.5f) * size.x;
    float y = (i & 2 ? 0.5f : -0.5f) * size.y;
    float z = (i & 4 ? 0.5f : -0.5f) * size.z;
    // The wedge's top edge on the +x side comes down to the bottom.
    if (wedge && (i & 4) && (i & 1)) z = -0.5f * size.z + 0.001f * size.z;
    c[i] = {centre.x + x * cy - y * sy, centre.y + x * sy + y * cy, centre.z + z};
  }
  AddHexahedron(m, s, c);
}

// A point on a circle around an axis: u, v span the plane, w runs along.
Vec AxisPoint(char axis, Vec centre, float u, float v, float w) {
  if (axis == 'x') return {centre.x + w, centre.y + u, centre.z + v};
  if (axis == 'y') return {centre.x + v, centre.y + w, centre.z + u};
  return {centre.x + u, centre.y + v, centre.z + w};
}

void AddRound(Model& m, int s, Vec centre, float radius, float length, char axis, int segments, bool cone) {
  const float h = length * 0.5f;
  const int base = AddVertex(m, AxisPoint(axis, centre, 0, 0, -h));
  const int top = AddVertex(m, AxisPoint(axis, centre, 0, 0, h));
  std::vector<int> lo, hi;
  for (int i = 0; i < segments; ++i) {
    const float a = 2 * kPi * i / segments;
    const float u = radius * std::cos(a), v = radius * std::sin(a);
    lo.push_back(AddVertex(m, AxisPoint(axis, centre, u, v, -h)));
    if (!cone) hi.push_back(AddVertex(m, AxisPoint(axis, centre, u, v, h)));
  }
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % segments;
    AddTri(m, s, base, lo[static_cast<size_t>(j)], lo[static_cast<size_t>(i)]);
    if (cone) {
      AddTri(m, s, lo[static_cast<size_t>(i)], lo[static_cast<size_t>(j)], top);
    } else {
      AddTri(m, s, top, hi[static_cast<size_t>(i)], hi[static_cast<size_t>(j)]);
      AddTri(m, s, lo[static_cast<size_t>(i)], lo[static_cast<size_t>(j)], hi[static_cast<size_t>(j)]);
      AddTri(m, s, lo[static_cast<size_t>(i)], hi[static_cast<size_t>(j)], hi[static_cast<size_t>(i)]);
    }
  }
}

bool WriteTexture(const std::string& folder, const std::string& name, int r, int g, int b, const std::string& transp) {
  constexpr int kSize = 16;
  std::vector<std::uint8_t> px(kSize * kSize * 4);
  // A seed from the name, so that surfaces of one colour still differ a little.
  uint32_t seed = 2166136261u;
  for (char c : name) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Panels with dark seams and a faint grain: surfaces show their
      // orientation and scale without reading as a chequerboard.
      uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ seed;
      h = (h ^ (h >> 13)) * 0x5bd1e995u;
      const int grain = static_cast<int>((h >> 16) % 13) - 6;
      const int shade = (y / 8) % 2 ? 6 : 0;
      const int edge = (x == 0 || y % 8 == 0) ? -28 : 0;
      auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
      std::uint8_t* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = clamp(r + grain + shade + edge);
      p[1] = clamp(g + grain + shade + edge);
      p[2] = clamp(b + grain + shade + edge);
      p[3] = transp == "alpha" ? 160 : 255;
    }
  const std::filesystem::path path = std::filesystem::path(folder) / (name + ".png");
  std::filesystem::create_directories(path.parent_path());
  if (!stbi_write_png(path.string().c_str(), kSize, kSize, 4, px.data(), kSize * 4))
    return Fail(path.string(), "cannot write");
  return true;
}

bool WriteModel(const std::string& folder, const Model& m) {
  if (m.vertices.size() > kMaxVertices) return Fail(m.path, "too many vertices");
  Vec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const auto& v : m.vertices) {
    lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
    hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
  }
  if (m.vertices.empty()) return Fail(m.path, "a model without primitives");
  const std::filesystem::path path = std::filesystem::path(folder) / (m.path + ".v3o");
  std::filesystem::create_directories(path.parent_path());
  const std::string temp = path.string() + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return Fail(path.string(), "cannot write");
  std::fprintf(f, "<?xml version=\"1.0\" ?>\n<model version=\"1\">\n");
  std::fprintf(f, "  <box min=\"%g %g %g\" max=\"%g %g %g\" />\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  for (const auto& s : m.surfaces)
    std::fprintf(f, "  <surface name=\"%s\" texture=\"%s.png\" transparency=\"%s\" />\n", s.name.c_str(),
                 s.texture.c_str(), s.transparency.c_str());
  for (const auto& b : m.bones)
    std::fprintf(f, "  <bone name=\"%s\" parent=\"%s\" pos=\"%g %g %g\" rot=\"%g %g %g\" />\n", b.name.c_str(),
                 b.parent.c_str(), b.pos.x, b.pos.y, b.pos.z, b.rot.x, b.rot.y, b.rot.z);
  for (const auto& s : m.sequences)
    std::fprintf(f, "  <sequence name=\"%s\" length=\"%g\" kind=\"%d\" />\n", s.name.c_str(), s.length, s.kind);
  std::fprintf(f, "  <vertices>");
  for (size_t i = 0; i < m.vertices.size(); ++i)
    std::fprintf(f, "%s%g %g %g", i % 4 == 0 ? "\n    " : "  ", m.vertices[i].x, m.vertices[i].y, m.vertices[i].z);
  std::fprintf(f, "\n  </vertices>\n");
  bool anyBone = false;
  for (int b : m.vertexBones) anyBone = anyBone || b >= 0;
  if (anyBone) {
    std::fprintf(f, "  <vertexbones>");
    for (size_t i = 0; i < m.vertexBones.size(); ++i)
      std::fprintf(f, "%s%d", i % 32 == 0 ? "\n    " : " ", m.vertexBones[i]);
    std::fprintf(f, "\n  </vertexbones>\n");
  }
  for (size_t s = 0; s < m.triangles.size(); ++s) {
    if (m.triangles[s].empty()) continue;
    std::fprintf(f, "  <triangles surface=\"%zu\">", s);
    for (size_t i = 0; i < m.triangles[s].size(); ++i)
      std::fprintf(f, "%s%d", i % 24 == 0 ? "\n    " : " ", m.triangles[s][i]);
    std::fprintf(f, "\n  </triangles>\n");
  }
  std::fprintf(f, "</model>\n");
  const bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !ok) return Fail(path.string(), "cannot write");
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) return Fail(path.string(), ec.message());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: modelgen <description> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return Error(argv[1], "cannot open");
  const std::string folder = argv[2];
  std::vector<Model> models;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string where = std::string(argv[1]) + ":" + std::to_string(lineNo);
    std::istringstream ls(line);
    std::string cmd;
    if (!(ls >> cmd) || cmd[0] == '#') continue;
    if (cmd == "model") {
      Model m;
      if (!(ls >> m.path) || !PlainName(m.path)) return Error(where, "bad model path");
      models.push_back(std::move(m));
      continue;
    }
    if (cmd == "texture") {
      std::string name;
      int r, g, b;
      if (!(ls >> name >> r >> g >> b) || !PlainName(name)) return Error(where, "bad texture line");
      if (!WriteTexture(folder, name, r, g, b, "none")) return 1;
      continue;
    }
    if (models.empty()) return Error(where, cmd + " before any model");
    Model& m = models.back();
    if (cmd == "surface") {
      Surface s;
      int r, g, b;
      if (!(ls >> s.name >> s.texture >> r >> g >> b) || !PlainName(s.name) || !PlainName(s.texture))
        return Error(where, "bad surface line");
      if (!(ls >> s.transparency)) s.transparency = "none";
      if (s.transparency != "none" && s.transparency != "alpha" && s.transparency != "additive")
        return Error(where, "bad transparency");
      if (!WriteTexture(folder, s.texture, r, g, b, s.transparency)) return 1;
      m.surfaces.push_back(s);
      m.triangles.emplace_back();
    } else if (cmd == "bone") {
      Bone b;
      if (!(ls >> b.name >> b.parent >> b.pos.x >> b.pos.y >> b.pos.z) || !PlainName(b.name))
        return Error(where, "bad bone line");
      if (b.parent == "-") b.parent.clear();
      ls >> b.rot.x >> b.rot.y >> b.rot.z;
      m.bones.push_back(b);
    } else if (cmd == "part") {
      std::string bone;
      if (!(ls >> bone)) return Error(where, "bad part line");
      m.part = -1;
      if (bone != "-") {
        for (size_t i = 0; i < m.bones.size(); ++i)
          if (m.bones[i].name == bone) m.part = static_cast<int>(i);
        if (m.part < 0) return Error(where, "part of an undeclared bone " + bone);
      }
    } else if (cmd == "sequence") {
      Sequence s;
      if (!(ls >> s.name >> s.length) || !PlainName(s.name) || !(s.length > 0))
        return Error(where, "bad sequence line");
      ls >> s.kind;
      m.sequences.push_back(s);
    } else if (cmd == "box" || cmd == "wedge" || cmd == "cylinder" || cmd == "cone") {
      std::string surface;
      Vec c;
      if (!(ls >> surface >> c.x >> c.y >> c.z)) return Error(where, "bad primitive line");
      const int s = SurfaceIndex(m, surface);
      if (s < 0) return Error(where, "unknown surface " + surface);
      if (cmd == "box" || cmd == "wedge") {
        Vec size;
        float yaw = 0;
        if (!(ls >> size.x >> size.y >> size.z)) return Error(where, "bad size");
        ls >> yaw;
        AddBox(m, s, c, size, yaw, cmd == "wedge");
      } else {
        float radius, length;
        std::string axis;
        int segments = 12;
        if (!(ls >> radius >> length >> axis) || (axis != "x" && axis != "y" && axis != "z"))
          return Error(where, "bad round primitive");
        ls >> segments;
        if (segments < 3 || segments > 64) return Error(where, "segments out of 3..64");
        AddRound(m, s, c, radius, length, axis[0], segments, cmd == "cone");
      }
    } else {
      return Error(where, "unknown command " + cmd);
    }
  }
  for (const auto& m : models)
    if (!WriteModel(folder, m)) return 1;
  return 0;
}
