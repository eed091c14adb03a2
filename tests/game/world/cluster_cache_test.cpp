// Clusters as managed resources and their cache folder: eviction writes
// "Cluster_<x>x<y>.dat", residency reads it back, the purge deletes only
// those files, and the failure paths keep or drop the colour map whole.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "game/world/terrain_cluster.h"
#include "platform/engine/texture.h"
#include "tests/game/world/memory_streams.h"
#include "tests/game/world/terrain_world.h"

using world_test::GridConfig;
using world_test::TerrainWorld;

namespace {

// Shared ground for the cluster tests: a small terrain and one cluster that carries known values.
// Generation leaves 0 at the marked byte, so a 77 found there later can only have travelled
// through the cache file, the terrain file or the memory that kept it.
class ClusterCache : public TerrainWorld {
 protected:
  // 24 x 24 tiles of 2 quads in 6 x 6 clusters of 4 x 4 tiles.
  cCustomTerrain& BuildGrid() {
    // 49 samples span 48 quads, which makes 24 tiles of 2 quads and 6 clusters of 4 tiles on each
    // axis.
    cCustomTerrain& terrain = Build(GridConfig(49, 2, 4, 6));
    // Reset purges the cluster files, so a test starts without a cache file that could be read
    // back in place of a generated cluster.
    terrain.Reset();
    return terrain;
  }
  // Cluster (3, 5) made resident, with a mark in its map and layers.
  cTerrainCluster* MarkedCluster(cCustomTerrain& terrain) {
    // Cluster (3, 5) covers tiles 12 to 15 in x and 20 to 23 in y, which is why the tests look at
    // tile (12, 20): it is the cluster's first tile and owns slot 0.
    cTerrainCluster* cluster = terrain.GetCluster(3, 5);
    cluster->MakeResident();
    // These are EXPECT and not ASSERT because a fatal gtest assertion returns without a value and
    // so does not compile in a function that returns a pointer.
    EXPECT_TRUE(cluster->IsLoaded());
    EXPECT_TRUE(cluster->IsGenerated());
    // The data is addressed in bytes, four to a texel: byte 4000 is the red of texel 1000, at
    // (232, 3) in a map 256 wide.
    cluster->GetColorMap().GetData()[4000] = 77;
    cluster->m_iLayers[1] = 9;
    return cluster;
  }
  std::filesystem::path CacheFile() const { return CacheFolder() / "Cluster_3x5.dat"; }
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // when Touch returns. A file that cannot be opened raises no error here.
  static void Touch(const std::filesystem::path& p, const char* text = "x") { std::ofstream(p) << text; }
};

}  // namespace

// Follows one cluster through the whole cycle: generated, marked, evicted into its file, then made
// resident again from that file. The marks in the map and in the layers must both survive, and the
// slots and the texture must be built again.
TEST_F(ClusterCache, AnEvictedClusterWritesItsFileAndReloadsFromIt) {
  cCustomTerrain& terrain = BuildGrid();
  cTerrainCluster* cluster = MarkedCluster(terrain);
  EXPECT_STREQ(cluster->GetMacroTexture()->GetFilename(), "macrotex_3x5");
  EXPECT_EQ(cluster->GetCacheFileName(), "Cluster_3x5.dat");
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));

  ASSERT_TRUE(terrain.GetClusterManager().EvictResource(cluster));
  EXPECT_TRUE(std::filesystem::exists(CacheFile()));
  // Eviction has to give up everything the cluster held: pixels, slots and the memory it accounts
  // for. The tile's slot pointer must be cleared with them, or the tile would go on pointing to a
  // slot that its cluster no longer has.
  EXPECT_EQ(cluster->GetColorMap().GetData(), nullptr);
  EXPECT_FALSE(cluster->HasSlots());
  EXPECT_EQ(terrain.GetTile(12, 20)->m_pSlot, nullptr);
  EXPECT_EQ(cluster->GetMemSize(), 0);

  cluster->MakeResident();
  ASSERT_TRUE(cluster->IsLoaded());
  ASSERT_NE(cluster->GetColorMap().GetData(), nullptr);
  EXPECT_EQ(cluster->GetColorMap().GetData()[4000], 77) << "read back, not generated";
  EXPECT_EQ(cluster->m_iLayers[1], 9);
  EXPECT_TRUE(cluster->HasSlots());
  // The tile has to be linked to the slot made by this second residency, since the eviction
  // cleared the earlier link.
  EXPECT_EQ(terrain.GetTile(12, 20)->m_pSlot, cluster->GetSlot(0));
  EXPECT_EQ(cluster->GetMacroTexture()->GetPixels()[4000], 77) << "uploaded";
}

TEST_F(ClusterCache, ThePurgeDeletesOnlyClusterFilesInTheCacheFolder) {
  cCustomTerrain& terrain = BuildGrid();
  const auto cache = CacheFolder().parent_path();  // without its trailing '/'
  // The folder above the cache gets a file with a matching name too, to show that the purge stays
  // inside the cache folder.
  const auto data = cache.parent_path();
  Touch(cache / "Cluster_1x1.dat");
  // The name is matched without regard to case, so this file must go as well.
  Touch(cache / "cluster_2x2.DAT");
  // This name only begins like a cluster file. The match has to cover the whole name, ending
  // included, or backups would be lost.
  Touch(cache / "Cluster_1x1.dat.bak");
  Touch(cache / "notes.txt");
  Touch(cache / "scores.dat");
  Touch(cache / "script.asc.bin");
  // A directory whose name matches in full: the purge has to look at the kind of entry as well as
  // its name.
  std::filesystem::create_directories(cache / "Cluster_9x9.dat");
  Touch(data / "Cluster_0x0.dat");
  // The grid already exists, so this Reset is here for its purge alone.
  terrain.Reset();
  EXPECT_FALSE(std::filesystem::exists(cache / "Cluster_1x1.dat"));
  EXPECT_FALSE(std::filesystem::exists(cache / "cluster_2x2.DAT"));
  EXPECT_TRUE(std::filesystem::exists(cache / "Cluster_1x1.dat.bak"));
  EXPECT_TRUE(std::filesystem::exists(cache / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(cache / "scores.dat"));
  EXPECT_TRUE(std::filesystem::exists(cache / "script.asc.bin"));
  EXPECT_TRUE(std::filesystem::is_directory(cache / "Cluster_9x9.dat"));
  EXPECT_TRUE(std::filesystem::exists(data / "Cluster_0x0.dat"));
}

TEST_F(ClusterCache, PremadeModeWritesNothing) {
  cCustomTerrain& terrain = BuildGrid();
  // Without the shader terrain a cluster takes its picture from a premade texture named after its
  // coordinates. It has no map of its own to store, so the eviction releases the texture and
  // leaves the cache folder empty.
  terrain.SetShaderTerrain(false);
  cTerrainCluster* cluster = terrain.GetCluster(3, 5);
  cluster->MakeResident();
  EXPECT_NE(cluster->GetPremadeTexture(), nullptr);
  EXPECT_EQ(cluster->GetPremadeTextureName(), "Clusters\\c3_5.tex");
  EXPECT_TRUE(cluster->HasSlots());
  terrain.GetClusterManager().EvictResource(cluster);
  EXPECT_EQ(cluster->GetPremadeTexture(), nullptr);
  // is_empty throws when the folder does not exist, so this line also requires the folder to be
  // there.
  EXPECT_TRUE(std::filesystem::is_empty(CacheFolder()));
}

// When the write fails, the colour map in memory is the last copy of the work. The eviction still
// ends residency but must leave map and layers in place, and the next residency must take them up
// instead of generating over them.
TEST_F(ClusterCache, AClusterWhoseFileCannotBeWrittenKeepsItsColourMap) {
  cCustomTerrain& terrain = BuildGrid();
  cTerrainCluster* cluster = MarkedCluster(terrain);
  // The cache folder has become a file: nothing can be made in it.
  std::filesystem::remove_all(CacheFolder());
  // parent_path strips the trailing '/', so the file gets exactly the name the folder had.
  Touch(CacheFolder().parent_path());
  terrain.GetClusterManager().EvictResource(cluster);
  EXPECT_FALSE(cluster->IsLoaded());
  ASSERT_NE(cluster->GetColorMap().GetData(), nullptr);

  cluster->MakeResident();
  ASSERT_TRUE(cluster->IsLoaded());
  EXPECT_EQ(cluster->GetColorMap().GetData()[4000], 77) << "not regenerated";
  EXPECT_EQ(cluster->m_iLayers[1], 9);
  EXPECT_TRUE(cluster->HasSlots());
  // The flag stays set because no file holds this map yet; the next eviction has to try the write
  // again.
  EXPECT_TRUE(cluster->IsGenerated()) << "still owed to the cache";
}

// A colour map has one size; a cache file whose header claims the largest
// bitmap (one run of 2048 x 2048 words) is refused before memory is asked
// for it, and the cluster is made anew.
TEST_F(ClusterCache, ACacheFileWithAMapOfAnotherSizeIsRefused) {
  cCustomTerrain& terrain = BuildGrid();
  cTerrainCluster* cluster = MarkedCluster(terrain);
  terrain.GetClusterManager().EvictResource(cluster);
  {
    // The old contents are dropped by trunc. The block ends before the cluster is made resident,
    // so the stream's destructor has flushed and closed the file by the time it is read.
    std::ofstream out(CacheFile(), std::ios::binary | std::ios::trunc);
    // Values are little-endian: 00 08 is 2048, and 00 00 40 00 is 4194304, which is 2048 x 2048.
    // These 27 bytes are complete and agree with each other, so the size is the one reason to
    // refuse them; accepting them would take 16 MiB for the pixels.
    const std::uint8_t bytes[] = {0x00, 0x08, 0x00, 0x08, 4,    0,    1,           // 2048 x 2048 x 4, compressed
                                  0x00, 0x00, 0x40, 0x00, 0x44, 0x33, 0x22, 0x11,  // one run of 2048^2 words
                                  0,    0,    0,    0,    1,    0,    0,    0,    2, 0, 0, 0};  // three layers
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  cluster->MakeResident();
  EXPECT_TRUE(cluster->IsLoaded());
  // A refused file is deleted as well, so that it is not met again at the next residency.
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  const cBitmap& map = cluster->GetColorMap();
  EXPECT_EQ(map.GetWidth(), 256);
  EXPECT_EQ(map.GetHeight(), 256);
  ASSERT_NE(map.GetData(), nullptr);
  EXPECT_EQ(map.GetData()[4000], 0) << "generated, nothing of the refused file";
}

TEST_F(ClusterCache, ACacheFileThatDoesNotReadIsDeletedAndTheClusterMadeAnew) {
  cCustomTerrain& terrain = BuildGrid();
  cTerrainCluster* cluster = MarkedCluster(terrain);
  terrain.GetClusterManager().EvictResource(cluster);
  // Cut the file inside its runs.
  std::filesystem::resize_file(CacheFile(), 20);
  cluster->MakeResident();
  EXPECT_TRUE(cluster->IsLoaded());
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  ASSERT_NE(cluster->GetColorMap().GetData(), nullptr);
  EXPECT_EQ(cluster->GetColorMap().GetData()[4000], 0) << "generated, nothing of the broken file";
  // The new map counts as generated, so it is owed to the cache and the eviction further down
  // writes a fresh file.
  EXPECT_TRUE(cluster->IsGenerated());
  EXPECT_TRUE(cluster->HasSlots());
  EXPECT_EQ(terrain.GetTile(12, 20)->m_pSlot, cluster->GetSlot(0));
  // The visible window shows its ground.
  CameraOverTile(12, 20);
  terrain.Tick(0.1f);
  EXPECT_EQ(ShownTiles().count({12, 20}), 1u);
  EXPECT_EQ(ShownTiles().count({0, 0}), 0u) << "outside the window";
  // Evicted again, it writes a good file that reads back.
  terrain.GetClusterManager().EvictResource(cluster);
  EXPECT_TRUE(std::filesystem::exists(CacheFile()));
  cluster->MakeResident();
  EXPECT_TRUE(cluster->IsLoaded());
  EXPECT_FALSE(cluster->IsGenerated()) << "read from its file";
}

TEST_F(ClusterCache, AMapPaintedBeforeResidencyIsKept) {
  cCustomTerrain& terrain = BuildGrid();
  cTerrainCluster* cluster = terrain.GetCluster(2, 1);
  ASSERT_FALSE(cluster->IsLoaded());
  // Pixels present in the map before residency are what MakeResident must respect: it has to take
  // them over, upload them and add the slots, without running the generator.
  cluster->GetColorMap().Allocate();
  cluster->GetColorMap().Fill(VColorRef(0, 0, 0, 255));
  cluster->m_iLayers[2] = 5;
  cluster->MakeResident();
  ASSERT_TRUE(cluster->IsLoaded());
  // Byte 3 is the alpha of the first texel, set to 255 by the fill.
  EXPECT_EQ(cluster->GetColorMap().GetData()[3], 255) << "not regenerated";
  EXPECT_EQ(cluster->m_iLayers[2], 5);
  EXPECT_TRUE(cluster->HasSlots());
  EXPECT_TRUE(cluster->IsGenerated()) << "owed to the cache";
  EXPECT_EQ(cluster->GetMacroTexture()->GetPixels()[3], 255) << "uploaded";
}

TEST_F(ClusterCache, ClustersOfTheTerrainFileGoToTheCacheAtTheirFirstEviction) {
  cCustomTerrain& source = BuildGrid();
  MarkedCluster(source);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(source.SaveToStream(new world_test::MemOut(bytes)));

  // From here on the saved bytes are all that is used of the first terrain.
  cCustomTerrain& terrain = BuildGrid();
  ASSERT_TRUE(terrain.LoadFromStream(new world_test::MemIn(bytes))) << g_sTerrainFileError;
  cTerrainCluster* cluster = terrain.FindCluster(3, 5);
  ASSERT_NE(cluster, nullptr);
  EXPECT_TRUE(cluster->IsLoaded());
  EXPECT_EQ(cluster->GetColorMap().GetData()[4000], 77);
  EXPECT_EQ(terrain.FindCluster(0, 0), nullptr) << "only the saved cluster is in the file";
  // This cluster came out of the terrain file and has no cache file yet, so its first eviction has
  // to write one even though nothing generated or changed it here.
  terrain.GetClusterManager().EvictResource(cluster);
  EXPECT_TRUE(std::filesystem::exists(CacheFile()));
}

// Loads list the cache folder only while it may hold files: a file written
// since the last purge is gone after the next load, however many loads
// came between.
TEST_F(ClusterCache, ALoadDeletesTheCacheFilesWrittenSinceTheLastPurge) {
  cCustomTerrain& source = BuildGrid();
  MarkedCluster(source);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(source.SaveToStream(new world_test::MemOut(bytes)));

  cCustomTerrain& terrain = BuildGrid();
  // Two loads in a row leave nothing to purge, then an eviction writes a file that the third load
  // must remove. The second round shows that an earlier purge does not keep a later one from
  // happening.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(terrain.LoadFromStream(new world_test::MemIn(bytes))) << g_sTerrainFileError;
    ASSERT_TRUE(terrain.LoadFromStream(new world_test::MemIn(bytes))) << g_sTerrainFileError;
    cTerrainCluster* cluster = terrain.FindCluster(3, 5);
    ASSERT_NE(cluster, nullptr);
    ASSERT_TRUE(terrain.GetClusterManager().EvictResource(cluster));
    ASSERT_TRUE(std::filesystem::exists(CacheFile()));
    ASSERT_TRUE(terrain.LoadFromStream(new world_test::MemIn(bytes))) << g_sTerrainFileError;
    EXPECT_FALSE(std::filesystem::exists(CacheFile()));
    // The cluster is looked up again, as the load may have replaced the object behind the earlier
    // pointer.
    cluster = terrain.FindCluster(3, 5);
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->GetColorMap().GetData()[4000], 77) << "from the file, not a stale cache";
  }
}

TEST_F(ClusterCache, AReleasedTerrainWritesNothingIntoTheNextTerrainsCache) {
  cCustomTerrain& terrain = BuildGrid();
  MarkedCluster(terrain);
  // The marked cluster is still owed to the cache, so an ordinary eviction would write its file.
  // Releasing has to drop it unwritten, or the next terrain could read ground that belongs to this
  // one.
  EXPECT_EQ(terrain.ReleaseClusters(), 1);
  EXPECT_EQ(terrain.GetClusterManager().GetPresentResourceCount(), 0);
  terrain.Clear();
  EXPECT_TRUE(std::filesystem::is_empty(CacheFolder()));
}

TEST_F(ClusterCache, ATickUploadsAChangedMap) {
  cCustomTerrain& terrain = BuildGrid();
  cTerrainCluster* cluster = MarkedCluster(terrain);
  // Residency has already uploaded the map, so the test counts from here.
  const int uploads = cluster->GetMacroTexture()->GetUploadCount();
  cluster->SetUploadPending();
  terrain.GetClusterManager().Update(0.1f);
  EXPECT_EQ(cluster->GetMacroTexture()->GetUploadCount(), uploads + 1);
  EXPECT_EQ(cluster->GetMacroTexture()->GetPixels()[4000], 77);
  // The first update must have cleared the request; otherwise the texture would be uploaded again
  // on every tick.
  terrain.GetClusterManager().Update(0.1f);
  EXPECT_EQ(cluster->GetMacroTexture()->GetUploadCount(), uploads + 1);
}

// A colour map read from the terrain file stays as its runs until someone
// asks for it; whoever asks first, every reader gets the map that was saved.
TEST_F(ClusterCache, AColourMapOfTheFileReachesItsFirstReaderAsSaved) {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> file;
  {
    cCustomTerrain& source = BuildGrid();
    cTerrainCluster* cluster = MarkedCluster(source);
    uint8_t* data = cluster->GetColorMap().GetData();
    const std::size_t size = cluster->GetColorMap().GetDataSize();
    // Stretches of one colour (stored as repeats) between stretches of
    // changing bytes (stored as literals).
    for (std::size_t i = 0; i < size; ++i)
      data[i] = (i / 1200) % 2 ? static_cast<uint8_t>(i * 7 + i / 3) : static_cast<uint8_t>(40 + i % 4);
    pixels.assign(data, data + size);
    ASSERT_TRUE(source.SaveToStream(new world_test::MemOut(file))) << g_sTerrainFileError;
  }
  using Check = void (*)(cCustomTerrain&, cTerrainCluster*, const std::vector<uint8_t>&, const std::vector<uint8_t>&);
  // The readers are lambdas without captures, which convert to plain function pointers; whatever
  // they need comes in as parameters.
  struct Reader {
    const char* name;
    Check check;
  };
  const Reader readers[] = {
      {"the renderer's first draw",
       [](cCustomTerrain&, cTerrainCluster* cluster, const std::vector<uint8_t>& pixels, const std::vector<uint8_t>&) {
         VisTextureObject_cl* texture = cluster->GetMacroTexture();
         ASSERT_NE(texture, nullptr);
         // Asking for the texture is the first use of the map here, so this request must decode
         // the runs and upload them exactly once.
         EXPECT_EQ(texture->GetUploadCount(), 1);
         EXPECT_EQ(texture->GetPixels(), pixels);
       }},
      {"the map's pixels",
       [](cCustomTerrain&, cTerrainCluster* cluster, const std::vector<uint8_t>& pixels, const std::vector<uint8_t>&) {
         const uint8_t* data = cluster->GetColorMap().GetData();
         ASSERT_NE(data, nullptr);
         EXPECT_EQ(std::vector<uint8_t>(data, data + cluster->GetColorMap().GetDataSize()), pixels);
         EXPECT_EQ(cluster->GetMacroTexture()->GetPixels(), pixels) << "uploaded from the same map";
       }},
      {"texel lookups through a const map",
       [](cCustomTerrain&, cTerrainCluster* cluster, const std::vector<uint8_t>& pixels, const std::vector<uint8_t>&) {
         const cBitmap& map = cluster->GetColorMap();
         // Texels 299 and 300 lie on either side of the first change from repeats to literals, and
         // 65535 is the last texel of the map. Texel 300 is looked up at (44, 1) and compared with
         // the bytes from 1200 on.
         for (int p : {0, 299, 300, 4000, 65535}) {
           const VColorRef texel = map.LookupTexel(p % 256, p / 256);
           const std::size_t at = static_cast<std::size_t>(p) * 4;
           EXPECT_EQ(texel.r, pixels[at]) << p;
           EXPECT_EQ(texel.a, pixels[at + 3]) << p;
         }
       }},
      {"a save of the terrain",
       [](cCustomTerrain& terrain, cTerrainCluster*, const std::vector<uint8_t>&, const std::vector<uint8_t>& file) {
         std::vector<uint8_t> again;
         ASSERT_TRUE(terrain.SaveToStream(new world_test::MemOut(again))) << g_sTerrainFileError;
         // Saving what was loaded must give the same file byte for byte, so packing the runs has
         // to be repeatable.
         EXPECT_EQ(again, file);
       }},
      {"an eviction into the cache and back",
       [](cCustomTerrain& terrain, cTerrainCluster* cluster, const std::vector<uint8_t>& pixels,
          const std::vector<uint8_t>&) {
         ASSERT_TRUE(terrain.GetClusterManager().EvictResource(cluster));
         cluster->MakeResident();
         ASSERT_NE(cluster->GetColorMap().GetData(), nullptr);
         EXPECT_EQ(cluster->GetMacroTexture()->GetPixels(), pixels);
       }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    // Each reader gets a freshly loaded terrain; on a shared one, only the first reader would meet
    // an undecoded map.
    cCustomTerrain& terrain = BuildGrid();
    ASSERT_TRUE(terrain.LoadFromStream(new world_test::MemIn(file))) << g_sTerrainFileError;
    cTerrainCluster* cluster = terrain.FindCluster(3, 5);
    ASSERT_NE(cluster, nullptr);
    // These two questions must not trigger the decoding themselves, or the reader under test would
    // no longer be the first.
    EXPECT_TRUE(cluster->GetColorMap().IsDecodePending()) << "nothing decoded at load";
    EXPECT_TRUE(cluster->GetColorMap().HasPixels());
    // A failed ASSERT inside a reader leaves only that lambda, so the loop goes on to the
    // remaining readers.
    reader.check(terrain, cluster, pixels, file);
    EXPECT_FALSE(cluster->GetColorMap().IsDecodePending());
  }
}
