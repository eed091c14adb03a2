#pragma once
// A world with nothing in it but the player helicopter, standing where the
// test's position answer puts it; no player while that answer is false.
#include <functional>

#include "game/entities/world_queries.h"
#include "platform/engine/entity.h"

class cPlayerOnlyWorld final : public cEmptyWorldQueries {
 public:
  std::function<bool(VisVector_cl& position)> playerPosition = [](VisVector_cl&) { return false; };

  VisBaseEntity_cl* Player() const override {
    VisVector_cl position;
    if (!playerPosition(position)) return nullptr;
    m_Player.SetPosition(position);
    return &m_Player;
  }

 private:
  mutable VisBaseEntity_cl m_Player;
};
