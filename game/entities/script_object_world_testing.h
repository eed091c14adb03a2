#pragma once
// The scripts' services for tests: a bullet impact the test sets, and how
// often it was asked for.
#include "game/entities/script_object_world.h"

class cRecordingScriptWorld : public ScriptObjectWorld::Services {
 public:
  VisVector_cl BulletImpact() override {
    ++m_iImpactAsks;
    return m_vBulletImpact;
  }

  VisVector_cl m_vBulletImpact;
  int m_iImpactAsks = 0;
};
