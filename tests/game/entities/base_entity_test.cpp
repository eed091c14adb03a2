/*
 * Exercises the base entity through terrain records: parameter strings and flag bits go in, and
 * the tests read back the state block, the global entity lists and the engine entity. Place yields
 * a record whose state is already filled, while NewRecord leaves the state to be allocated by
 * hand. The entity behind a record is reached after Realize, and Release ends that use. The lists
 * live in the shared g_App, so tests look for their own record in them instead of checking total
 * sizes. Later tests send engine messages to check the animation sequence cache and the cap on its
 * reports.
 */
#include <gtest/gtest.h>

#include "platform/win32/diagnostics_testing.h"

#include "game/entities/base_enemy_entity.h"
#include "tests/game/entities/entity_test_support.h"

using entity_test::EntityFixture;

namespace {
using Props = std::vector<std::pair<std::string, std::string>>;

// Flattens the properties into plain pairs so that one comparison covers keys, values, order and
// duplicates.
Props PropsOf(const cEntityState* s) {
  Props out;
  for (const cEntityProperty& p : s->m_Properties) out.emplace_back(p.m_Key, p.m_Value);
  return out;
}

class BaseEntity : public EntityFixture {};
}  // namespace

TEST_F(BaseEntity, ParameterStringsSplitIntoPropertiesInOrder) {
  struct Case {
    const char* params;
    Props props;
  };
  // The string is cut at semicolons and each piece at its first equals sign, so "a=b=c" gives key
  // "a" with value "b=c". Empty pieces vanish, but an empty key or value is kept, spaces are not
  // trimmed, and the last piece needs no semicolon.
  const Case cases[] = {
      {"name=Tower;health=250;;script=scripts/x.script;",
       {{"name", "Tower"}, {"health", "250"}, {"script", "scripts/x.script"}}},
      {";;;", {}},
      {"flag;", {{"flag", ""}}},
      {"a=b=c;", {{"a", "b=c"}}},
      {"=v;", {{"", "v"}}},
      {"k=1;k=2;", {{"k", "1"}, {"k", "2"}}},
      {" key = value ;", {{" key ", " value "}}},
      {"last=nosemicolon", {{"last", "nosemicolon"}}},
  };
  for (const Case& c : cases) {
    cTerrainObjectInstance* r = Place("cBaseEntity", c.params, 0);
    ASSERT_NE(r->GetEntityState(), nullptr) << c.params;
    EXPECT_EQ(PropsOf(r->GetEntityState()), c.props) << c.params;
  }
}

TEST_F(BaseEntity, KnownKeysSetNameHealthListsAndTraceability) {
  // The capital H is deliberate: the key must be recognised in either case, and with flags 0 it is
  // the health key alone that puts the record on the destroyable list.
  cTerrainObjectInstance* r = Place("cBaseEntity", "name=Tower;Health=250;", 0);
  cEntityState* s = r->GetEntityState();
  EXPECT_EQ(r->GetName(), "Tower");
  EXPECT_EQ(s->m_fHealth, 250.0f);
  EXPECT_EQ(s->m_fMaxHealth, 250.0f);
  EXPECT_EQ(s->m_iMarker, cEntityState::kMarker);
  EXPECT_TRUE(r->IsTraceable());
  auto& l = g_App.m_EntityLists;
  EXPECT_EQ(l.m_NamedList.m_List.CountOf(r), 1);
  EXPECT_EQ(l.m_DestroyableList.m_List.CountOf(r), 1);
  // Lookups ignore case and answer the first of duplicates.
  EXPECT_STREQ(s->GetProperty("HEALTH"), "250");
  EXPECT_EQ(s->GetProperty("missing"), nullptr);
  EXPECT_EQ(s->GetProperty(nullptr), nullptr);

  // A health that is no number is 0 and still joins the destroyable list;
  // a long name is cut to 127 characters.
  cTerrainObjectInstance* q = Place("cBaseEntity", ("health=lots;name=" + std::string(200, 'n') + ";").c_str(), 0);
  EXPECT_EQ(q->GetEntityState()->m_fMaxHealth, 0.0f);
  EXPECT_TRUE(l.m_DestroyableList.m_List.Contains(q));
  EXPECT_EQ(q->GetName().size(), 127u);
  // Health far past any mission's is held at the most an object may have,
  // so its score at death stays in range; ordinary values stand.
  const struct {
    const char* health;
    float kept;
  } healths[] = {{"99999999999999999999", cBaseEntity::kMaxHealth},
                 {"100000000000000000000000", cBaseEntity::kMaxHealth},
                 {"1000001", cBaseEntity::kMaxHealth},
                 {"1000000", 1000000.0f},
                 {"1200", 1200.0f},
                 {"1e23", 1.0f},  // leading digits only, as atoi reads them
                 {"-99999999999", -cBaseEntity::kMaxHealth}};
  for (const auto& h : healths) {
    SCOPED_TRACE(h.health);
    cTerrainObjectInstance* big = Place("cBaseEntity", ("health=" + std::string(h.health) + ";").c_str(), 0);
    EXPECT_EQ(big->GetEntityState()->m_fMaxHealth, h.kept);
    EXPECT_EQ(big->GetEntityState()->m_fHealth, h.kept);
  }
}

TEST_F(BaseEntity, ReadingPropertiesTwiceAddsNothing) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "name=A;health=10;", 0x4);
  ASSERT_TRUE(r->Realize());
  auto* e = dynamic_cast<cBaseEntity*>(r->GetEntity());
  ASSERT_NE(e, nullptr);
  // Placing the record has already read the parameters once. A second read must neither append the
  // two properties again nor add a third entry to the destroyable list.
  e->ReadProperties(r->GetEntityState());
  EXPECT_EQ(r->GetEntityState()->m_Properties.size(), 2u);
  EXPECT_EQ(g_App.m_EntityLists.m_DestroyableList.m_List.CountOf(r), 2);  // key and flag
  r->Release();
}

TEST_F(BaseEntity, FlagsJoinTheirListsAndDeInitLeavesThemInOrder) {
  struct Case {
    uint32_t flags;
    cEntityList* list;
  };
  auto& l = g_App.m_EntityLists;
  // One bit is tested at a time, with no parameters, so membership can come from the flag alone.
  const Case cases[] = {
      {0x1, &l.m_PrimaryTargetList.m_List}, {0x2, &l.m_SecondaryTargetList.m_List},
      {0x4, &l.m_DestroyableList.m_List},   {0x8, &l.m_FriendList.m_List},
      {0x10, &l.m_SmokeOnHitList.m_List},   {0x40, &l.m_CarrierList},
      {0x80, &l.m_CarriedList},             {0x200, &l.m_SpecialForceTargetList},
  };
  for (const Case& c : cases) {
    cTerrainObjectInstance* r = Place("cBaseEntity", "", c.flags);
    EXPECT_TRUE(c.list->Contains(r)) << std::hex << c.flags;
  }
  // Special force without health gets 1 of 1; burning from the start.
  cTerrainObjectInstance* sf = Place("cBaseEntity", "", 0x200 | 0x20);
  EXPECT_EQ(sf->GetEntityState()->m_fHealth, 1.0f);
  EXPECT_EQ(sf->GetEntityState()->m_fMaxHealth, 1.0f);
  EXPECT_TRUE(sf->GetEntityState()->m_bBurning);

  // A primary target with a name and flag 4 leaves everything at DeInit,
  // also the platform list it never joined.
  cTerrainObjectInstance* t = Place("cBaseEntity", "name=T;health=5;", 0x1 | 0x4);
  EXPECT_EQ(l.m_DestroyableList.m_List.CountOf(t), 2);  // once for the key, once for the flag
  // Added by hand, because no flag or key of this record leads to the platform list; DeInit must
  // clear it all the same.
  l.m_PlatformList.Add(t);
  ASSERT_TRUE(t->Realize());
  t->GetEntity()->DeInit();
  t->Release();
  // The destroyable list held the record twice, so taking out a single occurrence at DeInit would
  // still leave it there and fail here.
  for (cEntityList* list : {&l.m_NamedList.m_List, &l.m_PrimaryTargetList.m_List, &l.m_DestroyableList.m_List,
                            &l.m_PlatformList.m_List})
    EXPECT_FALSE(list->Contains(t));
}

TEST_F(BaseEntity, ListRemovalTakesTheFirstOccurrenceAndKeepsOrder) {
  cEntityList list;
  cTerrainObjectInstance a, b, c;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  list.Add(&b);
  // From a, b, c, b the first b goes and the rest close up to a, c, b. Filling the gap with the
  // last entry would give a, b, c and change the order.
  EXPECT_TRUE(list.RemoveFirst(&b));
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list.Get(0), &a);
  EXPECT_EQ(list.Get(1), &c);
  EXPECT_EQ(list.Get(2), &b);
  cTerrainObjectInstance other;
  EXPECT_FALSE(list.RemoveFirst(&other));
  cEntityListPair pair;
  pair.Add(&a);
  pair.m_Companion.Add(&a);
  // One Remove on the pair must clear the record from the main list and from its companion.
  pair.Remove(&a);
  EXPECT_EQ(pair.m_List.GetSize() + pair.m_Companion.GetSize(), 0);
}

TEST_F(BaseEntity, StateBlocksAreMadeOnceAndFreedByTheirOwner) {
  cTerrainObjectInstance* r = NewRecord("cBaseEntity", "", 0);
  ASSERT_TRUE(r->Realize());
  cEntityInterface* e = r->GetEntity();
  // The return values tell whether anything happened: FreeState gives false when there is no
  // block, and AllocState gives false when one already exists.
  EXPECT_FALSE(e->FreeState());
  EXPECT_TRUE(e->AllocState());
  cEntityState* first = r->GetEntityState();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_fMaxHealth, 0.0f);
  // This value marks the block: it must survive the refused second allocation, and be back to 0 in
  // the block made after FreeState.
  first->m_fHealth = 5.0f;
  EXPECT_FALSE(e->AllocState());
  EXPECT_EQ(r->GetEntityState(), first);
  EXPECT_EQ(first->m_fHealth, 5.0f);
  EXPECT_TRUE(e->FreeState());
  EXPECT_EQ(r->GetEntityState(), nullptr);
  EXPECT_TRUE(e->AllocState());
  EXPECT_EQ(r->GetEntityState()->m_fHealth, 0.0f);
  r->Release();
}

TEST_F(BaseEntity, EnemiesAreTraceableAndReadNoParameters) {
  cTerrainObjectInstance* r = Place("cBaseEnemyEntity", "health=100;name=E;", 0x1);
  EXPECT_TRUE(r->IsTraceable());
  cEntityState* s = r->GetEntityState();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->m_Properties.empty());
  EXPECT_EQ(s->m_fMaxHealth, 0.0f);
  EXPECT_TRUE(s->m_bTargetActive);  // set on the existing block
  EXPECT_FALSE(g_App.m_EntityLists.m_NamedList.m_List.Contains(r));
  // Health was never read from "health=100", so it is 0 before the hit. The hit must neither push
  // it below 0 nor award score.
  Hit(r, 50);
  EXPECT_EQ(s->m_fHealth, 0.0f);
  EXPECT_EQ(entities.score, 0);
}

TEST_F(BaseEntity, SubmissionFlagsDecideVisibility) {
  struct Case {
    uint32_t flags;
    int submission;
    bool visible;
  };
  // 0x800 alone shows the entity in submission 0, and 0x1000 alone in submission 1. With both set
  // (0x1800) the result is that of 0x1000: hidden in 0, visible in 1.
  const Case cases[] = {
      {0x800, 0, true},   {0x800, 1, false}, {0x1000, 0, false}, {0x1000, 1, true},
      {0x1800, 0, false}, {0x1800, 1, true}, {0, 1, true},
  };
  for (const Case& c : cases) {
    entities.submission = c.submission;
    cTerrainObjectInstance* r = Place("cBaseEntity", "", c.flags);
    ASSERT_TRUE(r->Realize());
    EXPECT_EQ(r->GetEntity()->IsVisible(), c.visible) << std::hex << c.flags << " " << c.submission;
    r->Release();
  }
}

TEST_F(BaseEntity, AnimationPrepareCachesSequenceIdsPerModel) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "", 0, "gfx/terrain/models/tower.v3o");
  ASSERT_TRUE(r->Realize());
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  // -5 is neither a sequence id nor the -1 that means not found, so an answer that was never
  // written would be noticed.
  int id = -5;
  // Message 1200 takes the sequence name as its first parameter and a pointer to the int that
  // receives the id as its second.
  e->MessageFunction(1200, reinterpret_cast<intptr_t>("walk"), reinterpret_cast<intptr_t>(&id));
  EXPECT_EQ(id, 0);
  // The count is kept to show that asking for the same name again adds no second copy of the
  // sequence to the model.
  const int sequences = e->GetModel()->GetSequenceCount();
  int again = -5;
  e->MessageFunction(1200, reinterpret_cast<intptr_t>("walk"), reinterpret_cast<intptr_t>(&again));
  EXPECT_EQ(again, id);
  EXPECT_EQ(e->GetModel()->GetSequenceCount(), sequences);
  int missing = 7;
  e->MessageFunction(1200, reinterpret_cast<intptr_t>("fly"), reinterpret_cast<intptr_t>(&missing));
  EXPECT_EQ(missing, -1);
  const auto& log = EntitiesEnv::DebugOutputLog();
  // One failed lookup writes its report in five pieces; the two successful ones wrote nothing.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "*** Sequence [");
  EXPECT_EQ(log[1], "fly");
  EXPECT_EQ(log[2], "] in Model [");
  EXPECT_NE(log[3].find("tower"), std::string::npos);
  EXPECT_EQ(log[4], "] not found!\n");
  // Null parameters are ignored.
  e->MessageFunction(1200, 0, 0);
  r->Release();

  // The answer comes from the cache: a model of the same file that no
  // longer has the sequence is not asked again.
  records.clear();
  Vision::Game.RemoveAllEntities();
  g_TerrainModels.Clear();
  Vision::ModelManager.EvictAll();
  Write("gfx/terrain/models/tower.v3o", R"(<model version="1"><box min="-10 -10 -2" max="10 10 200"/></model>)");
  cTerrainObjectInstance* changed = Place("cBaseEntity", "", 0, "gfx/terrain/models/tower.v3o");
  ASSERT_TRUE(changed->Realize());
  VisBaseEntity_cl* f = changed->GetEntity()->GetEngineEntity();
  // Confirms the setup: the new model really lacks the sequence, so the id below can come from
  // nowhere but the cache.
  ASSERT_FALSE(f->GetModel()->DoesSequenceExist(2, "walk"));
  int cached = -5;
  f->MessageFunction(1200, reinterpret_cast<intptr_t>("walk"), reinterpret_cast<intptr_t>(&cached));
  EXPECT_EQ(cached, id);
  // Still the five pieces from "fly": neither the null message nor the cached answer reported
  // anything.
  EXPECT_EQ(EntitiesEnv::DebugOutputLog().size(), 5u);
  changed->Release();
}

// Reports reach the diagnostics sink as whole lines, and only so many of
// them: a script that asks for a missing sequence every frame does not
// flood it, nor the kept pieces.
TEST_F(BaseEntity, SequenceReportsGoToTheDiagnosticsSinkBounded) {
  diagnostics::ClearJournal();
  cTerrainObjectInstance* r = Place("cBaseEntity", "", 0, "gfx/terrain/models/tower.v3o");
  ASSERT_TRUE(r->Realize());
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  // Three times the limit goes well past the cap, and the answer must stay -1 even once reports
  // are no longer shown.
  for (int frame = 0; frame < 3 * EntitiesEnv::kMaxDiagnosticLines; ++frame) {
    int id = 0;
    e->MessageFunction(1200, reinterpret_cast<intptr_t>("fly"), reinterpret_cast<intptr_t>(&id));
    ASSERT_EQ(id, -1);
  }
  int reports = 0;
  std::string first, last;
  for (const diagnostics::Entry& entry : diagnostics::Journal()) {
    // The journal may hold other entries, so only debugger lines that begin with "***" are
    // counted; rfind with position 0 tests just the start of the text.
    if (entry.channel != diagnostics::Channel::Debugger || entry.text.rfind("***", 0) != 0) continue;
    if (first.empty()) first = entry.text;
    last = entry.text;
    ++reports;
  }
  EXPECT_EQ(first.substr(0, 21), "*** Sequence [fly] in");
  EXPECT_NE(first.find("tower"), std::string::npos);
  // The text ends at the exclamation mark: the newline that closes the last piece is not part of
  // the journal entry.
  EXPECT_EQ(first.substr(first.size() - 12), "] not found!");
  // The extra one is the closing notice, which also begins with "***" and so is counted with the
  // reports.
  EXPECT_EQ(reports, EntitiesEnv::kMaxDiagnosticLines + 1);
  EXPECT_EQ(last, "*** Further entity reports are not shown");
  EXPECT_LE(EntitiesEnv::DebugOutputLog().size(), EntitiesEnv::kMaxDebugOutputPieces);
  r->Release();
}

// The derived classes' per-frame check: a record's class id counts from 1
// up to and including 128.
TEST_F(BaseEntity, AnInstanceIsValidForClassIdsUpTo128) {
  // Enough classes for the ids around the limit.
  for (int n = 0; VisGame_cl::GetClassNameFromID(129) == nullptr; ++n)
    VisGame_cl::RegisterEntityClass(("cIdProbe" + std::to_string(n)).c_str(),
                                    [] { return static_cast<VisBaseEntity_cl*>(new cBaseEntity); });
  struct Case {
    int id;
    bool valid;
  };
  const Case cases[] = {{0, false}, {1, true}, {127, true}, {128, true}, {129, false}};
  // A single entity serves all the cases; just the record attached to it changes.
  VisBaseEntity_cl* engine = Vision::Game.CreateEntity("cBaseEntity", VisVector_cl(), nullptr, nullptr);
  auto* e = dynamic_cast<cBaseEntity*>(engine);
  ASSERT_NE(e, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    cTerrainObjectInstance* r = NewRecord("", "", 0, nullptr);
    // The id is set indirectly, by giving the record the name registered under it. The check after
    // this makes sure the record took the intended id.
    r->SetClassName(VisGame_cl::GetClassNameFromID(c.id));
    ASSERT_EQ(r->GetClassId(), c.id);
    e->SetInstance(r);
    EXPECT_EQ(e->IsInstanceValid(), c.valid);
  }
  // Having no record at all counts as valid, unlike a record with class id 0. It also detaches the
  // entity from the last record before it is removed.
  e->SetInstance(nullptr);
  EXPECT_TRUE(e->IsInstanceValid());
  engine->Remove();
}
