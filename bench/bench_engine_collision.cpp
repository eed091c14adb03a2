// A trace through a collision mesh against the plain test of every
// triangle: the search tree should make a short bullet trace over a large
// mesh cost a few triangles' tests, not all of them.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/collision_mesh.h"

namespace {

// A ground of 2 * (n-1)^2 triangles, 10 units apart, gently bumped.
void MakeGround(VCollisionMesh& mesh, int n) {
  mesh.AllocateVertices(n * n);
  VVertex3f* v = mesh.GetVertexPtr();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) v[y * n + x] = {x * 10.0f, y * 10.0f, static_cast<float>((x * 7 + y * 13) % 5)};
  std::vector<uint16_t> idx;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const auto a = static_cast<uint16_t>(y * n + x), b = static_cast<uint16_t>(a + 1),
                 c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(a + n + 1);
      idx.insert(idx.end(), {a, b, d, a, d, c});
    }
  mesh.AllocateIndices(static_cast<int>(idx.size()));
  std::copy(idx.begin(), idx.end(), mesh.GetIndexPtr());
}

// Short downward shots spread over the ground, as bullets strike it.
std::vector<std::pair<VisVector_cl, VisVector_cl>> Shots(int n) {
  std::vector<std::pair<VisVector_cl, VisVector_cl>> shots;
  for (int i = 0; i < 64; ++i) {
    const float x = static_cast<float>((i * 37) % (n - 1)) * 10.0f + 3.0f;
    const float y = static_cast<float>((i * 53) % (n - 1)) * 10.0f + 6.0f;
    shots.push_back({VisVector_cl(x, y, 40.0f), VisVector_cl(x + 15.0f, y - 5.0f, -10.0f)});
  }
  return shots;
}

void BM_MeshTrace(benchmark::State& state) {
  VCollisionMesh mesh;
  const int n = static_cast<int>(state.range(0));
  MakeGround(mesh, n);
  const auto shots = Shots(n);
  VisTraceLineInfo_t hit;
  mesh.GetTraceIntersection(shots[0].first, shots[0].second, 0, &hit);  // the tree is made once
  for (auto _ : state)
    for (const auto& [s, e] : shots) benchmark::DoNotOptimize(mesh.GetTraceIntersection(s, e, 0, &hit));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shots.size()));
}

// The baseline: the same shots against every triangle.
void BM_MeshTraceEveryTriangle(benchmark::State& state) {
  VCollisionMesh mesh;
  const int n = static_cast<int>(state.range(0));
  MakeGround(mesh, n);
  const auto shots = Shots(n);
  VVertex3f a, b, c;
  for (auto _ : state)
    for (const auto& [s, e] : shots) {
      float best = 2.0f, t = 0.0f;
      for (int i = 0; i < mesh.GetTriangleCount(); ++i)
        if (mesh.GetTriangle(i, a, b, c) && IntersectSegmentTriangle(s, e, a, b, c, false, t) && t < best) best = t;
      benchmark::DoNotOptimize(best);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shots.size()));
}

}  // namespace

BENCHMARK(BM_MeshTrace)->Arg(9)->Arg(41)->Arg(129);
BENCHMARK(BM_MeshTraceEveryTriangle)->Arg(9)->Arg(41)->Arg(129);
