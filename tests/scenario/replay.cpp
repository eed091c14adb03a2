#include "replay.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

double StateLine::Number(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? std::nan("") : std::stod(it->second);
}

std::string KeyPresses(const std::vector<std::pair<int, std::string>>& keys) {
  std::string out;
  for (const auto& [frame, key] : keys)
    out += std::to_string(frame) + " key " + key + " 1\n" + std::to_string(frame + 1) + " key " + key + " 0\n";
  return out;
}

std::vector<StateLine> ReadStateLines(const std::string& text) {
  std::vector<StateLine> lines;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream words(row);
    StateLine line;
    words >> line.event;
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) line.values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    lines.push_back(line);
  }
  return lines;
}

const StateLine* FindLine(const std::vector<StateLine>& lines, const std::string& event, int nth) {
  for (const StateLine& line : lines)
    if (line.event == event && nth-- == 0) return &line;
  return nullptr;
}

std::string Hold(const std::string& key, int from, int to) {
  return std::to_string(from) + " key " + key + " 1\n" + std::to_string(to) + " key " + key + " 0\n";
}

const std::string kIntoTheMission =
    KeyPresses({{60, "DIK_RETURN"}, {120, "DIK_RETURN"}, {180, "DIK_RETURN"}, {240, "DIK_RETURN"}});

// The flight of the won mission, by frame (60 a second; the mission runs
// from about frame 250 with the helicopter hovering over the start platform,
// its nose towards the tank to the right and its back to the hostage to the
// left, the river far to the south, right). The pause menu opens three
// times on the way, each time writing a state line the test reads as a
// checkpoint; Return on its first entry, Continue, closes it, and the
// controls answer again a second later.
std::string FirstFlightWin() {
  return kIntoTheMission +
         // A rocket with the nose tipped towards the tank; it strikes the
         // ground beside the tank.
         Hold("DIK_RIGHT", 300, 318) + KeyPresses({{312, "DIK_RETURN"}}) +
         // Checkpoint: the tank gone, the gun not yet used.
         KeyPresses({{400, "DIK_ESCAPE"}, {460, "DIK_RETURN"}}) +
         // Back over the start platform to the hostage, a second of the gun
         // on the way (fired ahead, away from the hostage), then down to
         // the hostage's height.
         Hold("DIK_LEFT", 540, 683) + Hold("DIK_SPACE", 540, 600) + Hold("DIK_DOWN", 694, 754) +
         // The hook down to the hostage, and the hostage wound in.
         Hold("DIK_NEXT", 774, 874) + Hold("DIK_PRIOR", 874, 974) +
         // Checkpoint: the hostage on board.
         KeyPresses({{984, "DIK_ESCAPE"}, {1044, "DIK_RETURN"}}) +
         // South the length of the strip, over the start and the farms, to
         // stop over the rescue platform on the river's near bank.
         Hold("DIK_RIGHT", 1114, 2015) +
         // Checkpoint: over the platform, the camera with the helicopter.
         // There it hovers: the hostage is set down and the tank filled up.
         // With the mission done the helicopter flies home by itself.
         KeyPresses({{2068, "DIK_ESCAPE"}, {2128, "DIK_RETURN"}});
}

// A newcomer's flight, by frame, with no pause on the way: a climb of a
// second and seven seconds of looking round up there (long enough for a
// radar station's alarm to send a rocket, were the ceiling of one below),
// down again, towards the tank with the gun held and two rockets, back past
// the start to the hostage, overshooting it and coming back with a tap,
// down low, the winch out and in, and back to hover over the start
// platform, which takes the hostage. The work done, the helicopter comes
// down onto the platform and the mission ends there.
std::string NewcomerFlight() {
  return kIntoTheMission + Hold("DIK_UP", 300, 360) + Hold("DIK_DOWN", 780, 840) + Hold("DIK_RIGHT", 860, 910) +
         Hold("DIK_SPACE", 860, 970) + KeyPresses({{875, "DIK_RETURN"}, {895, "DIK_RETURN"}}) +
         Hold("DIK_LEFT", 990, 1194) + Hold("DIK_RIGHT", 1244, 1269) + Hold("DIK_DOWN", 1284, 1344) +
         Hold("DIK_NEXT", 1364, 1464) + Hold("DIK_PRIOR", 1464, 1564) + Hold("DIK_RIGHT", 1584, 1714);
}

std::vector<StateLine> RunReplay(GameSandbox& box, const std::string& keys, const std::string& waitFor, int nth,
                                 GameRun& run, std::map<std::string, std::string> env) {
  std::ofstream(box.Root() / "keys.txt") << keys;
  const fs::path state = box.Root() / "state.txt";
  env["USER"] = "pilot";
  env["VELMORA_INPUT"] = (box.Root() / "keys.txt").string();
  env["VELMORA_MISSION_STATE"] = state.string();
  // Frames of a fixed length, unpaced: the same replay flies the same way
  // on a busy machine, and faster than real time.
  env.try_emplace("VELMORA_FRAME_RATE", "60");
  // The missions' flights cross long strips: a run of a few thousand
  // frames may take minutes on a busy machine.
  run = box.Run({"-nointro"}, env, 660, [&](int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (std::chrono::steady_clock::now() < deadline) {
      if (FindLine(ReadStateLines(box.ReadFile(state)), waitFor, nth)) break;
      // A game that has ended writes no more lines: the one wanted is
      // missing now, not after the whole wait. The child is left unreaped
      // (WNOWAIT) for the sandbox to collect its exit status.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
  });
  return ReadStateLines(box.ReadFile(state));
}
