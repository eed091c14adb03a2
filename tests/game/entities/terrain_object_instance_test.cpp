#include <gtest/gtest.h>

#include <cstring>

#include "game/entities/world_queries_testing.h"
#include "tests/game/entities/entity_test_support.h"

using entity_test::EntityFixture;

namespace {
class Records : public EntityFixture {
 protected:
  void SetUp() override {
    EntityFixture::SetUp();
    // Load order decides the indices: crate must come first to get 0 and tower second to get 1,
    // since tests below put raw indices into entries.
    crate = g_TerrainModels.GetModel(0, "gfx/terrain/models/crate.v3o", 0);
    tower = g_TerrainModels.GetModel(0, "gfx/terrain/models/tower.v3o", 0);
    ASSERT_EQ(crate->GetIndex(), 0);
    ASSERT_EQ(tower->GetIndex(), 1);
  }
  cDecorationModel* crate = nullptr;
  cDecorationModel* tower = nullptr;
};

// Shifting out the low byte first gives the same bytes on any host: 0x00051234 becomes 34 12 05
// 00.
void PutI32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies the bit pattern; a cast to an integer would store the rounded value instead.
void PutF32(std::vector<uint8_t>& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutI32(b, v);
}
// The length goes first and no terminating zero follows, so a reader depends on the length alone
// to find the next field.
void PutText(std::vector<uint8_t>& b, const std::string& s) {
  PutI32(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
}  // namespace

TEST_F(Records, TheEntryIsWrittenFieldByFieldLittleEndian) {
  cTerrainObjectInstance r;
  r.SetModel(tower);
  // The index changes after SetModel, yet 7 is expected below: Write has to take it from the model
  // at the time of writing.
  tower->SetIndex(7);
  r.SetClassName("cBaseEntity");
  r.SetParameters("name=A;");
  r.SetFlags(0x1234 | 0x10000);  // run-time bits are not stored
  r.SetBorderId(5);
  r.SetPosition(1.5f, -2.0f, 3.25f);
  r.SetOrientation(90.0f, 0.0f, 45.0f);
  r.SetScale(2.0f);
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  ASSERT_TRUE(r.Write(w));

  std::vector<uint8_t> expected;
  PutI32(expected, 7);
  PutText(expected, "cBaseEntity");
  // One word carries both values: the border id 5 in the upper 16 bits, the stored flags 0x1234 in
  // the lower.
  PutI32(expected, 0x00051234);
  PutText(expected, "name=A;");
  for (float f : {1.5f, -2.0f, 3.25f, 90.0f, 0.0f, 45.0f, 2.0f}) PutF32(expected, f);
  EXPECT_EQ(bytes, expected);
  // The flags word starts at byte 19, after the index (4), the text length (4) and the 11 letters
  // of the class name. Its low byte is 0x34, and two bytes on lies the border id.
  EXPECT_EQ(bytes[4 + 4 + 11], 0x34);
  EXPECT_EQ(bytes[4 + 4 + 11 + 2], 0x05);
}

TEST_F(Records, EntriesReadBackAndBadOnesFailCleanly) {
  cTerrainObjectInstance r;
  r.SetModel(tower);
  r.SetClassName("cPowerUpEntity");
  r.SetParameters("PowerUp=Ammo50;");
  r.SetFlags(0x84);
  r.SetBorderId(3);
  r.SetPosition(10, 20, 30);
  r.SetScale(0.5f);
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  r.Write(w);

  cTerrainObjectInstance back;
  ByteReader in(bytes);
  std::string error;
  ASSERT_TRUE(back.Read(in, &error)) << error;
  EXPECT_EQ(back.GetClassName(), "cPowerUpEntity");
  // The entry holds the class name but no id, so Read must look the id up itself.
  EXPECT_EQ(back.GetClassId(), VisGame_cl::GetClassID("cPowerUpEntity"));
  EXPECT_EQ(back.GetParameters(), "PowerUp=Ammo50;");
  EXPECT_EQ(back.GetFlags(), 0x84u);
  EXPECT_EQ(back.GetBorderId(), 3u);
  EXPECT_EQ(back.GetPosition().y, 20.0f);
  EXPECT_EQ(back.GetScale(), 0.5f);
  EXPECT_NE(std::string(back.GetModelName()).find("tower"), std::string::npos);
  // Read must consume exactly one entry, or whatever follows in the same stream would be read from
  // the wrong offset.
  EXPECT_EQ(in.Remaining(), 0u);

  // Every cut of the entry fails without a crash.
  for (size_t n = 0; n < bytes.size(); ++n) {
    cTerrainObjectInstance cut;
    ByteReader part(bytes.data(), n);
    EXPECT_FALSE(cut.Read(part, &error)) << n;
  }

  struct Bad {
    int32_t index;
    const char* error;
  };
  // With two models loaded, 2 is the first index past the end. A refused index must also leave the
  // model pointer null.
  const Bad bad[] = {{2, "Invalid object model"}, {-1, "Invalid object model"}, {1000000, "Invalid object model"}};
  for (const Bad& b : bad) {
    std::vector<uint8_t> copy = bytes;
    std::memcpy(copy.data(), &b.index, 4);
    cTerrainObjectInstance x;
    ByteReader rin(copy);
    EXPECT_FALSE(x.Read(rin, &error));
    EXPECT_EQ(error, b.error);
    EXPECT_EQ(x.GetModel(), nullptr);
  }

  // A negative or oversized string length is a load error.
  for (uint32_t len : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    // Byte 4 is where the class name's length starts. The two values are -1 and the largest
    // positive number when taken as signed 32-bit.
    std::vector<uint8_t> copy = bytes;
    std::memcpy(copy.data() + 4, &len, 4);
    cTerrainObjectInstance x;
    ByteReader rin(copy);
    EXPECT_FALSE(x.Read(rin, &error));
  }
}

TEST_F(Records, LongTextsAreCutToTheirFields) {
  std::vector<uint8_t> bytes;
  PutI32(bytes, 0);
  PutText(bytes, std::string(300, 'c'));
  PutI32(bytes, 0);
  PutText(bytes, std::string(2000, 'p'));
  for (int i = 0; i < 7; ++i) PutF32(bytes, 1.0f);
  cTerrainObjectInstance r;
  ByteReader in(bytes);
  // Cutting a text must not shorten what is consumed: if the 45 surplus letters stayed in the
  // stream, they would be taken for the flags and the next length. A null error pointer is allowed
  // here.
  ASSERT_TRUE(r.Read(in, nullptr));
  EXPECT_EQ(r.GetClassName().size(), 255u);
  EXPECT_EQ(r.GetClassId(), -1);
  EXPECT_EQ(r.GetParameters().size(), 1023u);
  r.SetName(std::string(500, 'n').c_str());
  EXPECT_EQ(r.GetName().size(), 127u);
  r.SetName(nullptr);
  EXPECT_EQ(r.GetName(), "");
}

// The result lies in [0, 360): 360 itself becomes 0, and -370 becomes 350.
TEST(AngleNormalisation, KeepsAnglesInAFullTurn) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {{370, 10}, {-10, 350}, {-720, 0}, {359.5f, 359.5f}, {0, 0}, {360, 0}, {725, 5}, {-370, 350}};
  for (const Case& c : cases) {
    const float got = NormalizeAngle(c.in);
    EXPECT_FLOAT_EQ(got, c.out) << c.in;
    // Negative zero compares equal to 0, so the check above would let it pass for an input such as
    // -720.
    EXPECT_FALSE(std::signbit(got)) << c.in;
  }
}

TEST_F(Records, PlaceOnGroundPutsTheScaledBottomOnTheGround) {
  cTerrainObjectInstance* r = NewRecord("", "", 0, "gfx/terrain/models/tower.v3o");  // box bottom at z = -2
  r->SetPosition(100, 100, 999);
  r->SetScale(3.0f);
  cRecordingWorldQueries flat;
  flat.m_bWorld = true;
  flat.m_fGround = 40.0f;
  ASSERT_TRUE(r->PlaceOnGround(flat, false));
  // The bottom lies 2 * 3 = 6 below the origin, so the origin goes to 40 + 6 = 46, whatever height
  // it had before.
  EXPECT_FLOAT_EQ(r->GetPosition().z, 46.0f);

  // Aligning on flat ground stands the object upright, facing as before.
  r->SetOrientation(30.0f, 20.0f, 10.0f);
  ASSERT_TRUE(r->PlaceOnGround(flat, true));
  EXPECT_NEAR(r->GetOrientation().x, 30.0f, 1e-3);
  EXPECT_NEAR(r->GetOrientation().y, 0.0f, 1e-3);
  EXPECT_NEAR(r->GetOrientation().z, 0.0f, 1e-3);
  EXPECT_NEAR(r->GetPosition().z, 46.0f, 1e-3);

  cRecordingWorldQueries none;  // no ground anywhere
  EXPECT_FALSE(r->PlaceOnGround(none, false));
  // A failed placement must leave the old height in place.
  EXPECT_NEAR(r->GetPosition().z, 46.0f, 1e-3);
  cTerrainObjectInstance* bare = NewRecord("", "", 0, nullptr);
  EXPECT_FALSE(bare->PlaceOnGround(flat, false));
}

TEST_F(Records, WorldBoxFollowsScaleTurnAndPosition) {
  cTerrainObjectInstance* r = NewRecord("", "", 0, "gfx/terrain/models/tower.v3o");
  r->SetPosition(100, 0, 0);
  r->SetScale(2.0f);
  r->SetOrientation(90, 0, 0);
  VisBoundingBox_cl box;
  ASSERT_TRUE(r->GetWorldBoundingBox(box));
  // After a quarter turn the model's y extent lies along world x, here 20 to each side of 100 once
  // doubled. The height is scaled but not turned: the bottom goes from -2 to -4.
  EXPECT_NEAR(box.m_vMin.x, 80.0f, 1e-3);
  EXPECT_NEAR(box.m_vMax.x, 120.0f, 1e-3);
  EXPECT_NEAR(box.m_vMin.z, -4.0f, 1e-3);
  EXPECT_NEAR(box.m_vMax.z, 400.0f, 1e-3);
}

TEST_F(Records, ARecordThatGoesAwayLeavesNoPointerBehind) {
  cTerrainObjectInstance* carrier = Place("cBaseEntity", "name=C;", 0x40);
  // Held apart from the fixture's records so that it can be destroyed while its carrier lives on.
  auto carried = std::make_unique<cTerrainObjectInstance>();
  carrier->LinkCarried(carried.get());
  g_App.m_EntityLists.m_CarriedList.Add(carried.get());
  EXPECT_EQ(carried->GetCarrier(), carrier);
  ASSERT_TRUE(carrier->Realize());
  VisBaseEntity_cl* entity = carrier->GetEntity()->GetEngineEntity();
  // Kept because the carrier is destroyed before the entity is looked up again.
  const int number = entity->GetNumber();
  // Destroying the carried record must take it out of both its carrier's links and the global
  // carried list.
  carried.reset();
  EXPECT_TRUE(carrier->GetLinkedInstances().empty());
  EXPECT_EQ(g_App.m_EntityLists.m_CarriedList.GetSize(), 0);

  // The carrier goes while realised: its entity is unbound, not left
  // pointing at freed memory, and next frame does nothing with it.
  records.clear();
  EXPECT_FALSE(g_App.m_EntityLists.m_NamedList.m_List.GetSize());
  ASSERT_EQ(Vision::Game.GetEntityByNumber(number), entity);
  EXPECT_EQ(AsGameEntity(entity)->GetInstance(), nullptr);
  Vision::Game.RunThinkFunctions();
}

namespace {
// A 10 x 10 grid of 100-unit tiles that writes down what joins and leaves.
class FakeTiles : public cTileGridInterface {
 public:
  void WorldToTile(float x, float y, int& column, int& row) const override {
    // Rounding down keeps positions left of the grid outside it: -50 gives column -1, where a
    // plain cast would give 0.
    column = static_cast<int>(std::floor(x / 100.0f));
    row = static_cast<int>(std::floor(y / 100.0f));
  }
  int GetColumnCount() const override { return 10; }
  int GetRowCount() const override { return 10; }
  void AddToTile(int c, int r, cTerrainObjectInstance* record) override {
    // Column and row share one number, so 302 means column 3, row 2.
    added.push_back(c * 100 + r);
    // The grid tells the record about each join and leave; the record's tile count relies on these
    // calls.
    record->AddTile();
  }
  void DropFromTile(int c, int r, cTerrainObjectInstance* record) override {
    dropped.push_back(c * 100 + r);
    record->DropTile();
  }
  std::vector<int> added, dropped;
};
}  // namespace

TEST_F(Records, TileRegistrationAdoptsAnUnknownRangeAndFollowsMoves) {
  cTerrainObjectInstance* r = NewRecord("", "", 0, "gfx/terrain/models/crate.v3o");  // radius about 86.6
  // The radius reaches from 63.4 to 236.6 on both axes, so the range is columns and rows 0 to 2,
  // nine tiles.
  r->SetPosition(150, 150, 0);
  FakeTiles tiles;
  // Unknown range, not moved: adopted, no list changes.
  EXPECT_EQ(r->UpdateTileRegistration(tiles), 9);
  EXPECT_TRUE(tiles.added.empty());
  EXPECT_TRUE(tiles.dropped.empty());
  EXPECT_EQ(r->UpdateTileRegistration(tiles), 0);
  // A move by more than a tile: old tiles drop, new ones join.
  r->SetPosition(350, 150, 0);
  EXPECT_EQ(r->UpdateTileRegistration(tiles), 9);
  // The new range is columns 2 to 4. Column 2 belongs to both ranges and must be neither dropped
  // nor added again.
  EXPECT_EQ(tiles.dropped, (std::vector<int>{0, 1, 2, 100, 101, 102}));
  EXPECT_EQ(tiles.added, (std::vector<int>{300, 301, 302, 400, 401, 402}));
  // At the grid's edge tiles outside it are skipped.
  tiles.added.clear();
  tiles.dropped.clear();
  r->SetPosition(990, 990, 0);
  // The range is now 9 to 10 on both axes, but just tile (9, 9) exists. The result counts the
  // tiles occupied, not the list changes.
  EXPECT_EQ(r->UpdateTileRegistration(tiles), 1);
  EXPECT_EQ(tiles.added, (std::vector<int>{909}));
  EXPECT_EQ(tiles.dropped.size(), 9u);
  // The stored range keeps the 10 beyond the last column; tiles off the grid are skipped, not
  // clamped away.
  EXPECT_EQ(r->GetTileRange()[1], 10);
  EXPECT_EQ(r->GetTileCount(), 1);
}
