#pragma once
// Model texts the renderer tests parse into models.
#include <cstdio>
#include <string>

namespace gl_test {

// A cube of the given half size around the origin on one surface.
inline std::string CubeXml(const char* texture, float h) {
  std::string v;
  for (int i = 0; i < 8; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g %g %g  ", (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    v += buf;
  }
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::string t;
  for (const auto& f : kFaces)
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) t += std::to_string(k) + " ";
  return std::string("<model version=\"1\"><surface name=\"s\" texture=\"") + texture + "\"/><vertices>" + v +
         "</vertices><triangles>" + t + "</triangles></model>";
}

}  // namespace gl_test
