#pragma once
// The entity framework's services for tests: names taken as they are and
// files from the host file system unless the test says otherwise, no game
// screen, light, scripts, markers or tile grid until the test gives them.
// The score, the destroyed targets, the radio calls, the markers shown and
// the bursts are recorded, and each call is counted by name. It answers
// the running mission's services too, as the base entity asks them.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/entities/entities_env.h"
#include "game/entities/mission_env_testing.h"

namespace EntitiesEnv {

class cTestServices final : public Services, public MissionEnv::cNoMission {
 public:
  struct cRadio {
    int slot;
    float delay;
    int priority;
  };
  struct cMarker {
    float x, y, w, h;
  };
  struct cBurst {
    bool explosion;
    VisVector_cl at;
    float speed;
    int count;
    bool mark;
  };

  std::function<std::string(const char* relative)> installPath = [](const char* relative) {
    return std::string(relative);
  };
  std::function<bool(const char* path)> fileExists = &HostFileExists;
  int submission = 0;
  std::function<VisEffect_cl*(bool withoutAlpha, bool objectVariant)> lightEffect;
  EntityScriptFactory scriptFactory = nullptr;
  // How many of this frame's markers are free; none unless the test says.
  int freeMarkers = 0;
  cTileGridInterface* tileGrid = nullptr;

  int score = 0;
  std::vector<std::string> destroyed;
  std::vector<cRadio> radio;
  std::vector<cMarker> markers;
  // Explosion and fire bursts, in the order asked.
  std::vector<cBurst> bursts;
  // Calls by name.
  std::map<std::string, int> calls;

  std::string InstallPath(const char* relative) override {
    ++calls["InstallPath"];
    return installPath(relative ? relative : "");
  }
  bool FileExists(const char* path) override {
    ++calls["FileExists"];
    return path && fileExists(path);
  }
  void TargetDestroyed(const char* className) override {
    ++calls["TargetDestroyed"];
    destroyed.emplace_back(className ? className : "");
  }
  int SubmissionIndex() override {
    ++calls["SubmissionIndex"];
    return submission;
  }
  VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) override {
    ++calls["LightEffect"];
    return lightEffect ? lightEffect(withoutAlpha, objectVariant) : nullptr;
  }
  cEntityScript* CreateScript(VisBaseEntity_cl* entity) override {
    ++calls["CreateScript"];
    return scriptFactory ? scriptFactory(entity) : nullptr;
  }
  bool MarkerFree() override {
    ++calls["MarkerFree"];
    return static_cast<int>(markers.size()) < freeMarkers;
  }
  void ShowMarker(float x, float y, float width, float height) override {
    ++calls["ShowMarker"];
    markers.push_back({x, y, width, height});
  }
  cTileGridInterface* TileGrid() override {
    ++calls["TileGrid"];
    return tileGrid;
  }

  // ---- the running mission, as the base entity asks it
  void AddScore(int points) override {
    ++calls["AddScore"];
    score += points;
  }
  void RequestRadio(int radioSlot, float delay, int priority) override {
    ++calls["RequestRadio"];
    radio.push_back({radioSlot, delay, priority});
  }
  void ExplosionBurst(const VisVector_cl& at, float speed, int count, bool mark) override {
    ++calls["ExplosionBurst"];
    bursts.push_back({true, at, speed, count, mark});
  }
  void FireBurst(const VisVector_cl& at, float speed, int count) override {
    ++calls["FireBurst"];
    bursts.push_back({false, at, speed, count, false});
  }
  bool Score(std::int32_t& value) override {
    value = score;
    return true;
  }
  void SetScore(std::int32_t value) override { score = value; }
};

// The tests' shared double.
inline cTestServices& Testing() {
  static cTestServices services;
  return services;
}

// The shared double made fresh and installed as the framework's and the
// mission's services; the reset table's Resets take it out again.
inline cTestServices& InstallTesting() {
  cTestServices& services = Testing();
  services = cTestServices();
  EntitiesEnv::Install(&services);
  MissionEnv::Install(&services);
  return services;
}

}  // namespace EntitiesEnv
