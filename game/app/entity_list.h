#pragma once
// An ordered list of placed-object records that the game finds by kind.
// A list never owns its records and may hold one record more than once.
#include <algorithm>
#include <vector>

class cTerrainObjectInstance;

class cEntityList {
 public:
  void Add(cTerrainObjectInstance* record) { m_Items.push_back(record); }
  // Removes the first occurrence, keeping the order of the rest; false
  // when the record is not listed.
  bool RemoveFirst(const cTerrainObjectInstance* record) {
    auto it = std::find(m_Items.begin(), m_Items.end(), record);
    if (it == m_Items.end()) return false;
    m_Items.erase(it);
    return true;
  }
  // Removes every occurrence (a record that goes away for good).
  void RemoveAll(const cTerrainObjectInstance* record) {
    m_Items.erase(std::remove(m_Items.begin(), m_Items.end(), record), m_Items.end());
  }
  bool Contains(const cTerrainObjectInstance* record) const {
    return std::find(m_Items.begin(), m_Items.end(), record) != m_Items.end();
  }
  int CountOf(const cTerrainObjectInstance* record) const {
    return static_cast<int>(std::count(m_Items.begin(), m_Items.end(), record));
  }
  int GetSize() const { return static_cast<int>(m_Items.size()); }
  cTerrainObjectInstance* Get(int index) const { return m_Items[static_cast<size_t>(index)]; }
  void Clear() { m_Items.clear(); }
  const std::vector<cTerrainObjectInstance*>& Items() const { return m_Items; }

 private:
  std::vector<cTerrainObjectInstance*> m_Items;
};

// A kind of list with its companion: removing from the list also removes
// from the companion. Nothing adds to a companion.
struct cEntityListPair {
  cEntityList m_List;
  cEntityList m_Companion;
  void Add(cTerrainObjectInstance* record) { m_List.Add(record); }
  void Remove(const cTerrainObjectInstance* record) {
    m_List.RemoveFirst(record);
    m_Companion.RemoveFirst(record);
  }
  void Clear() {
    m_List.Clear();
    m_Companion.Clear();
  }
};

// The entity lists of the application object, in their order there.
struct cEntityLists {
  cEntityListPair m_BridgeList;
  cEntityListPair m_ConvoyList;
  cEntityListPair m_EnemyList;
  cEntityListPair m_PlatformList;
  cEntityListPair m_HostageList;
  cEntityListPair m_PowerUpList;
  cEntityList m_RocketList;
  cEntityListPair m_SmokeOnHitList;
  cEntityListPair m_NamedList;
  cEntityListPair m_RadarList;
  cEntityListPair m_PrimaryTargetList;
  cEntityListPair m_SecondaryTargetList;
  cEntityListPair m_FriendList;
  cEntityListPair m_DestroyableList;
  cEntityList m_CarrierList;
  cEntityList m_CarriedList;
  cEntityList m_SpecialForceTargetList;
  cEntityList m_BorderList;

  // Every list, the companions included (mission start).
  void ClearAll() { ForEach([](cEntityList& l) { l.Clear(); }); }
  // Takes a record out of every list (a record that goes away).
  void RemoveEverywhere(const cTerrainObjectInstance* record) {
    ForEach([record](cEntityList& l) { l.RemoveAll(record); });
  }
  template <class F>
  void ForEach(F f) {
    for (cEntityListPair* p : {&m_BridgeList, &m_ConvoyList, &m_EnemyList, &m_PlatformList, &m_HostageList,
                               &m_PowerUpList, &m_SmokeOnHitList, &m_NamedList, &m_RadarList,
                               &m_PrimaryTargetList, &m_SecondaryTargetList, &m_FriendList,
                               &m_DestroyableList}) {
      f(p->m_List);
      f(p->m_Companion);
    }
    for (cEntityList* l : {&m_RocketList, &m_CarrierList, &m_CarriedList, &m_SpecialForceTargetList, &m_BorderList})
      f(*l);
  }
};
