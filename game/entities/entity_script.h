#pragma once
// An entity's script as the entity framework drives it: a module built
// from a file, the script Object bound to the entity before each call, and
// the four hooks. The application supplies the implementation over its
// script host (the entity services' CreateScript).
class VisBaseEntity_cl;
class cTerrainObjectInstance;

class cEntityScript {
 public:
  virtual ~cEntityScript() = default;
  // Builds the module from the file and looks the hooks up; false (no
  // hooks) on any failure.
  virtual bool Load(const char* path) = 0;
  // The module still exists with its context.
  virtual bool IsValid() const = 0;
  // Binds the script Object to the entity's engine part.
  virtual void Bind(VisBaseEntity_cl* entity) = 0;
  // Each call: false when the hook is missing or a step fails (a busy
  // context refuses a nested call).
  virtual bool CallInit(float health) = 0;
  virtual bool CallUpdate(float frameTime) = 0;
  virtual bool CallOnMessage(int id, int a, int b) = 0;
  virtual bool CallDeInit() = 0;
  // Where the script Object remembers the friend record that its last
  // nearest-target query chose (none: the player won), so native weapons
  // aim and hit alike; none when the script has no Object.
  virtual cTerrainObjectInstance** TargetSlot() { return nullptr; }
};

// Makes the script record for an entity; none when scripts are not
// available.
using EntityScriptFactory = cEntityScript* (*)(VisBaseEntity_cl* entity);
