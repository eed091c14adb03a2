#pragma once
// Scripted play of the staged game: replay files for VELMORA_INPUT and the
// state lines the in-game screen writes to VELMORA_MISSION_STATE.
//
// A replay enters a mission from the menu, then plays it with the keys of
// the in-game controls: Up climbs, Left flies towards larger y, Space fires,
// Escape asks for the pause menu. RunReplay runs at a fixed frame rate of
// 60 (VELMORA_FRAME_RATE) unless told otherwise, so each frame is exactly a
// sixtieth of a second of game time and frames are not paced. The
// in-game screen writes a line of its state at each event, which the tests
// read back; once the line a replay waits for is there the run is ended with
// SIGTERM, which leaves the mission through the normal shutdown.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run_game.h"

struct StateLine {
  std::string event;
  std::map<std::string, std::string> values;
  // The value as a number; NaN when the line lacks the key.
  double Number(const std::string& key) const;
};

std::vector<StateLine> ReadStateLines(const std::string& text);

// The nth line of the event, or none.
const StateLine* FindLine(const std::vector<StateLine>& lines, const std::string& event, int nth = 0);

// Replay lines that press and release each key for one frame at its frame.
std::string KeyPresses(const std::vector<std::pair<int, std::string>>& keys);

// Replay lines that hold a key from one frame to another.
std::string Hold(const std::string& key, int from, int to);

// The menu's way into the first demo mission (Start, the name page's Next,
// the country holding the map's focus, the briefing's Accept); the mission
// runs from about frame 250.
extern const std::string kIntoTheMission;

// The keys of a won "First flight", from the game's start: a rocket at the
// tank, the gun, the hostage winched up and carried the length of the strip
// to the rescue platform there, three checkpoints in the pause menu on the
// way (VELMORA_FRAMES 4200 is plenty).
std::string FirstFlightWin();

// The keys of a newcomer's won "First flight", from the game's start, with
// no pause: a climb and a look round, gun and rockets at the tank, the
// hostage winched up and set down on the start platform (VELMORA_FRAMES 2800
// is plenty).
std::string NewcomerFlight();

// Runs a replay until the state file holds the line wanted (the nth of its
// event), then ends the run; the state lines of the whole run come back.
// env adds to the run's environment (USER=pilot, the replay and the state
// file are set here; VELMORA_FRAME_RATE=60 unless env gives it).
std::vector<StateLine> RunReplay(GameSandbox& box, const std::string& keys, const std::string& waitFor, int nth,
                                 GameRun& run, std::map<std::string, std::string> env = {});
