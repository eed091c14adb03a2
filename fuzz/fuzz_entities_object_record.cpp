// Reads arbitrary bytes as a run of placed-object entries of the terrain
// file against a small model table: every field bounded by the input, a bad
// model index refused, strings cut, and no record left behind that points
// at something gone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/entities/decoration_model.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/base/byte_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_TerrainModels.Clear();
  g_TerrainModels.GetModel(0, "models/crate.v3o", 0);
  g_TerrainModels.GetModel(0, "models/house.v3o", 0);
  byte_io::ByteReader in(data, size);
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
  // A hostile file cannot make the reader loop: each entry consumes bytes.
  while (in.Remaining() > 0 && records.size() < 256) {
    const std::size_t before = in.Position();
    auto record = std::make_unique<cTerrainObjectInstance>();
    std::string error;
    if (!record->Read(in, &error) || in.Position() == before) break;
    record->GetPosition();
    record->GetParameters();
    record->GetName();
    records.push_back(std::move(record));
  }
  records.clear();
  g_TerrainModels.Clear();
  return 0;
}
