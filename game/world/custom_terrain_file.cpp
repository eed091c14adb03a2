// The terrain's file: loaded from and saved to a path or an open stream,
// chunk by chunk through cTerrainChunkFile, with the last failure's text in
// g_sTerrainFileError.
#include <string>

#include "game/entities/decoration_model.h"
#include "game/entities/terrain_object_instance.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_chunk_file.h"
#include "platform/base/load_phases.h"
#include "platform/engine/file_stream.h"
#include "platform/engine/services.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"

std::string g_sTerrainFileError;

bool cCustomTerrain::Load(const char* path, int ignored) {
  const load_phases::Timer timer(load_phases::Phase::Terrain);
  g_sTerrainFileError.clear();
  cTerrainObjectInstance::SetSourceFile(path);
  IVFileInStream* stream = path ? VBase_GetFileStreamManager()->Open(path) : nullptr;
  if (!stream) {
    g_sTerrainFileError = std::string("File '") + (path ? path : "") + "' not found";
    return false;
  }
  // The names the file gives (ground and sky pictures, models) are named
  // with it when refused, each once per load however many objects ask.
  VisFileNamingScope::ForgetSaid(path);
  const VisFileNamingScope naming(path, VisFileNamingScope::kOncePerName);
  return LoadFromStream(stream, ignored);
}

bool cCustomTerrain::Save(const char* path, int ignored) {
  g_sTerrainFileError.clear();
  IVFileOutStream* stream = path ? VBase_GetFileStreamManager()->Create(path) : nullptr;
  if (!stream) {
    g_sTerrainFileError = std::string("File '") + (path ? path : "") + "' could not be created";
    return false;
  }
  return SaveToStream(stream, ignored);
}

bool cCustomTerrain::LoadFromStream(IVFileInStream* stream, int) {
  g_sTerrainFileError.clear();
  ReleaseForLoad();
  // Larger than any terrain (the largest heightfield with every cluster
  // and object slot filled stays far below): refused unread.
  const int64_t size = stream ? stream->GetSize() : 0;
  if (size > kMaxFileBytes) {
    stream->Close();
    g_sTerrainFileError = "The file is " + std::to_string(size) + " bytes, more than the " +
                          std::to_string(kMaxFileBytes) + " a terrain file may have.";
    g_TerrainModels.RenumberModels();
    return false;
  }
  const std::string name = stream && stream->GetFileName() ? stream->GetFileName() : "";
  cTerrainChunkFile file(*this);
  m_bLoadingFile = true;
  bool ok = file.Open(stream, 0);
  file.ParseFile();
  ok = file.Close() && ok;
  m_bLoadingFile = false;
  if (const size_t ignored = file.GetIgnoredBytes(); ignored > 0)
    Vision::Error.Log(("Terrain file '" + name + "': its last " + std::to_string(ignored) +
                       " bytes are no chunk of a terrain and are not read")
                          .c_str());
  // A file without heights or tiles still leaves current ranges.
  UpdateTileRanges();
  if (!ok) {
    g_sTerrainFileError = file.GetLastError();
  } else if (!file.IsHeightfieldInitialized()) {
    // An empty file, or one of chunks that build nothing, is no terrain:
    // a mission on it would start on an empty world.
    g_sTerrainFileError = "The file holds no terrain configuration.";
    ok = false;
  }
  // The models keep the numbers of the file they came from only while it
  // is read: afterwards they count from 0 without holes, loaded or not.
  g_TerrainModels.RenumberModels();
  return ok;
}

bool cCustomTerrain::SaveToStream(IVFileOutStream* stream, int) {
  g_sTerrainFileError.clear();
  cTerrainChunkFile file(*this);
  if (!file.Create(stream, 0)) {
    g_sTerrainFileError = file.GetLastError();
    return false;
  }
  file.WriteTerrain();
  if (!file.Close()) {
    g_sTerrainFileError = file.GetLastError();
    return false;
  }
  return true;
}
