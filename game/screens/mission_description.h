#pragma once
// A mission file (campaign/<name>.xml) read into a fixed record that the
// menu, the briefing and the in-game screen read by field. A record is
// either complete or empty: any failed required item clears it all.
#include <cstdint>

#include "game/screens/encoded_value.h"

constexpr int MISSION_FOLLOW_SLOTS = 8;
constexpr int MISSION_FOLLOW_READ = 2;
constexpr int MISSION_SKY_LAYERS = 4;
constexpr int MISSION_LAYER_PICTURES = 8;
constexpr int MISSION_SUBMISSIONS = 2;
constexpr int MISSION_BORDER_FLAGS = 64;

// The tag bytes of a submission.
enum eMissionTag { MISSION_TAG_RETURNHOME, MISSION_TAG_RESETHELICOPTER, MISSION_TAG_ADDMISSIONTIME, MISSION_TAG_KEEPDAYTIME, MISSION_TAG_COUNT };

// Hours, minutes and seconds, each masked.
struct cMissionClock {
  cEncodedValue m_Hours, m_Minutes, m_Seconds;
};

class cSubMission {
 public:
  char m_szName[32];
  std::uint8_t m_BorderFlags[MISSION_BORDER_FLAGS];
  float m_fRescue;
  std::int32_t m_iStartDirection;  // -1 left, +1 right, 0 unset
  std::uint8_t m_Tags[MISSION_TAG_COUNT];
  char m_szHelicopter[32];
  char m_szWeapon[32];
  cEncodedValue m_Fuel;
  cEncodedValue m_Swat;
  cEncodedValue m_Ammo;
  cEncodedValue m_Armor;
  cMissionClock m_MissionTime;
  cMissionClock m_DayStart;
  cMissionClock m_DayEnd;

  cSubMission() { Clear(); }
  void Clear();
};

class cMissionDescription {
 public:
  char m_szCountry[64];
  std::int32_t m_iId;
  float m_fGroundFog;
  char m_szMap[32];
  char m_szImage[64];
  char m_szFollowMissions[MISSION_FOLLOW_SLOTS][32];
  char m_szTheme[64];
  char m_szAtmo[64];
  std::int32_t m_iLayerCount;
  std::int32_t m_iLayerWidth;
  char m_szSkyBackground[32];
  char m_szLayerPictures[MISSION_SKY_LAYERS][MISSION_LAYER_PICTURES][32];
  float m_fLayerSpeed[MISSION_SKY_LAYERS];
  float m_fLayerPosition[MISSION_SKY_LAYERS];
  cSubMission m_SubMissions[MISSION_SUBMISSIONS];
  char m_szFileName[260];
  std::uint8_t m_bEmpty;

  // A cleared record (empty flag 0).
  cMissionDescription();
  // Cleared, then Load(fileName).
  explicit cMissionDescription(const char* fileName);

  // True only when every required item was read; otherwise the record is
  // cleared (after a file without a mission root only the file name stays)
  // and empty.
  bool Load(const char* fileName);
  bool IsEmpty() const { return m_bEmpty != 0; }

 private:
  void Clear();
};
