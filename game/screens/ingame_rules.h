#pragma once
// The rules of a running mission as functions over plain values: the radio
// queue's tick, fuel burn and the low warning, the day clock, the radar's
// blips and where they sit, the hostage shortfall, the objectives, the
// result code of a mission end, the convoy-at-bridge rule and the campaign
// entries written when a mission is complete. The in-game screen feeds them
// from the mission state and the entity lists; the tests feed them directly.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cMissionDescription;
class cRadioMessages;
class cSaveGameRecord;
class cTerrainObjectInstance;

namespace IngameRules {

// Radio: counts the pending message down; when it is due, gives the slot to
// play (which may be -1, a sound that did not load) and empties the queue.
// False while nothing is due.
bool TickRadio(cRadioMessages& radio, float dt, int& slotToPlay);

// Fuel after dt seconds of flight: a full tank of 100 lasts 330 s whatever
// the tank's maximum.
double BurnFuel(double fuel, float dt);

// Low fuel or armour warning: true once per entry into the low state; the
// latch is re-armed only when both are back above a fifteenth.
bool LowWarningDue(double fuel, double fuelMax, double armor, double armorMax, bool& latch);

// The day clock after dt seconds, wrapped into 0..1.
float AdvanceDay(float dayNow, float dt, float dayRate);
// A light channel as the scene gets it: never darker than 16.
int FloorLightChannel(int channel);

// Radar.
constexpr float kRadarRange = 8300.0f;
constexpr int kRadarBlips = 512;
enum eBlipKind { BLIP_ENEMY, BLIP_HOSTAGE, BLIP_MARKED_ENEMY, BLIP_PLATFORM, BLIP_PLAYER, BLIP_RELIEF };
constexpr std::uint32_t kMarkedEnemyFlag = 0x10000;

struct cRadarBlip {
  int kind;
  float dx;  // camera y - object y
  float dz;  // object height above the water
  cTerrainObjectInstance* instance;
};
struct cRadarInput {
  float cameraX = 0, cameraY = 0;
  float playerY = 0, playerZ = 0;
  bool hasPlayer = false;
  float waterHeight = 0;
  std::function<float(float x, float y)> terrainHeight;  // none: 0
  const std::vector<cTerrainObjectInstance*>* enemies = nullptr;
  const std::vector<cTerrainObjectInstance*>* platforms = nullptr;
  const std::vector<cTerrainObjectInstance*>* hostages = nullptr;
};
// The blips of one frame, at most 512: the player, 81 relief samples, then
// enemies, platforms and hostages less than the range away along y.
std::vector<cRadarBlip> BuildRadarBlips(const cRadarInput& in);
// The same into a list kept from frame to frame (its old blips go), so a
// frame builds no new list.
void BuildRadarBlips(const cRadarInput& in, std::vector<cRadarBlip>& out);
// The centre of a blip's sprite inside the radar rectangle (x, y, w, h).
void RadarBlipPoint(const cRadarBlip& blip, const float rect[4], float& x, float& y);
// Whether a blip close to the helicopter tracks its object's entity; such a
// sprite shows only while the object has a live entity.
bool RadarBlipTracksEntity(const cRadarBlip& blip);

// Hostages: true when the ones rescued, on board and still waiting can no
// longer make up the requirement.
bool HostageShortfall(std::uint32_t rescued, std::int32_t onBoard, int waiting, std::uint32_t required,
                      bool primaryDone);
// The primary objective: every target of the playfield gone, no hostage left
// waiting or on board, and enough rescued.
bool PrimaryObjectiveMet(int targetsLeft, int hostagesWaiting, std::int32_t onBoard, std::uint32_t rescued,
                         std::uint32_t required);

// The end of a mission.
struct cEndInputs {
  bool won = false;
  bool secondaryDone = false;
  float playTime = 0;
  std::int32_t score = 0;
  float missionTimeLeft = 0;
  double armor = 0, armorMax = 0;
  std::uint32_t rescued = 0, required = 0;
};
struct cCampaignTotals {
  std::int32_t lives = 0, playTime = 0, score = 0;
};
// Applies the end to the campaign totals and gives the result code 0-5.
// A loss is told in a fixed order: the clock, then heavy damage, then
// hostages short; only what is left over is the plain failure (4), whose
// page tells a short tank from damage by the gauges.
int ApplyMissionEnd(const cEndInputs& in, cCampaignTotals& campaign);

// Convoys and bridges.
constexpr float kConvoyBridgeDistance = 1500.0f;
enum eConvoyVerdict { CONVOY_FAR, CONVOY_FRIEND_ARRIVED, CONVOY_ENEMY_AT_BRIDGE };
// The verdict for one convoy at one bridge; nearest is lowered to d.
eConvoyVerdict CheckConvoyAtBridge(float convoyX, float convoyY, float convoyZ, float bridgeX, float bridgeY,
                                   float bridgeZ, bool friendly, float& nearest);

// Mission complete: the mission's own entry becomes accomplished and each
// follow mission that loads is opened. A follow mission the player has
// already accomplished stays accomplished. loadFollow reads
// campaign/<name> into a description (the caller owns the folder); names
// that could reach outside that folder are skipped. Returns how many follow
// missions were opened or kept.
int WriteCompletion(cSaveGameRecord& save, const char* missionFile, const cMissionDescription& mission,
                    const std::function<bool(const char* name, cMissionDescription& out)>& loadFollow);

// The power-up's fades: the side panels fade in over its first two seconds
// and out over its last two; the display shows for the first four seconds.
void PowerUpAlphas(float timeLeft, float duration, float& side, float& display);

// ---- Flight control ---------------------------------------------------------
// The inputs of one frame: held reads 1 or 0 for climb (0), descend (1),
// left (2) and right (3); the mouse moves a pointer that acts as a stick.
struct cFlightInput {
  bool mouseFlight = false;
  float mouseDX = 0, mouseDY = 0;
  float held[4] = {};
};
struct cFlightTargets {
  float horizontal = 0, vertical = 0;
};
// Control targets from the inputs; the pointer and the input delay carry
// over between frames. While the delay runs the targets stay 0 and the
// pointer goes back to the centre.
cFlightTargets FlightTargets(const cFlightInput& in, float dt, float& inputDelay, float& pointerX, float& pointerY);

// The turn flag (the helicopter turns to face its flight direction while it
// is set): a fast mouse swing or a second press of the same side within a
// second sets it; any press first clears it.
struct cTurnState {
  bool turn = false;
  double lastPressTime = -1.0e9;
  int lastPressSide = 0;  // -1 left, +1 right
};
void UpdateTurnFlag(cTurnState& state, bool leftPressed, bool rightPressed, float mouseDX, double now);

// Flying back to the start platform: the targets that steer there (d is
// player - platform), climbing while far off and coming down within 5000.
// True when the helicopter has arrived (within 500 in y and z) and the
// mission ends. Right over the platform (|d.y| of 100 or less) a
// helicopter sent home for what the platform mends (fuel alone) keeps the
// player's targets and has not arrived: hovering there at rest it is
// filled up and flies on.
bool ReturnHomeTargets(float dy, float dz, bool platformMends, cFlightTargets& t);

// The camera's new y: it closes a tenth of the distance to the helicopter
// (looking ahead in the flight direction by h^3 x 1600) each frame, stays
// still while the helicopter flies home, and keeps 5000 inside the world's
// extent along y (worldSizeY of 0 or less: no world box, no limit).
// endMission is set when the homeward helicopter is more than 5000 away.
float CameraFollowY(float cameraY, float playerY, float h, bool homeward, float worldSizeY, bool& endMission);

// The winch's command for this frame: lower while down is held, reel in
// while up is held; people on the rope are never dropped (a special-forces
// man is not moved either); in trouble or with the mission accomplished
// it reels in and lets go.
struct cWinchCommand {
  int direction = 0;  // +1 lower, -1 reel in
  bool release = false;
};
cWinchCommand WinchCommand(bool up, bool down, bool releasePressed, const std::string& heldClass, bool lowOrDone);

// Menu navigation: when a vertical and a horizontal press come together,
// the weaker direction by held strength is dropped (a tie keeps vertical).
// press holds up, down, left, right; held the strengths of the same.
void FilterMenuPresses(bool press[4], const float held[4]);

}  // namespace IngameRules
