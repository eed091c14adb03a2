#pragma once
// The rebels with a ground-to-air launcher instead of the machine gun. None
// of them runs the enemy base's Init, so none calls out when in range, and
// each joins the enemy list only while its record lies inside the world.
// Fire launches an enemy rocket straight at the player helicopter (never at
// a friend) when the line to it is clear; aim does nothing. Everything else
// (weapon bone, death voice, hits, the enemy-spotted message, the frame) is
// the rebel's.
#include "game/actors/enemy_rebels.h"

// The three launch sounds of one line of stingers, -1 until loaded.
struct cLaunchSounds {
  static constexpr int kLaunchSounds = 3;
  int m_Launch[kLaunchSounds] = {-1, -1, -1};

  void Load();
  // One of them, chosen by the standard random function.
  void Play();
};

class cEnemyRebelStingerEntity : public cEnemyRebelEntity {
 public:
  void Init() override;

  // Launches one rocket at the player from the soldier's position: false
  // (and silent) when terrain lies between or no rocket could be made.
  static bool Launch(VisBaseEntity_cl* shooter, cLaunchSounds& sounds);

 protected:
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
  // The guard plays these too but never loads them.
  virtual cLaunchSounds& LaunchSounds() const;
  void StingerInit(const char* script, bool loadSounds);
};

class cEnemyRebelStingerGuardEntity : public cEnemyRebelStingerEntity {
 public:
  void Init() override;
};

class cEnemyRebelStingerRoofEntity : public cEnemyRebelEntity {
 public:
  // The record keeps its placed height; the launch sounds are its own.
  void Init() override;

 protected:
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
};
