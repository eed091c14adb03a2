#pragma once
// The game started in shot mode in a window on the virtual display (the
// OpenGL renderer), with a fixed game time per frame so that the frames of
// a replay's pictures fall where the replay expects them.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "run_game.h"

// Runs `frames` frames of the replay in `input`; the state lines go to
// `state` when one is given. Loading screens present frames of their own,
// so a budget leaves room for them.
inline GameRun RunInWindow(GameSandbox& box, int frames, const std::filesystem::path& input,
                           const std::filesystem::path& state = {}, int timeoutSeconds = 600) {
  const char* display = std::getenv("DISPLAY");
  std::map<std::string, std::string> env = {{"VELMORA_VIDEO", "sdl"},
                                            {"DISPLAY", display ? display : ""},
                                            {"USER", "pilot"},
                                            {"VELMORA_FRAME_RATE", "60"},
                                            {"VELMORA_FRAMES", std::to_string(frames)},
                                            {"VELMORA_INPUT", input.string()},
                                            // Mesa's driver keeps allocations past the display's
                                            // end; the headless runs check the program's own.
                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                            // The virtual display offers its own 1024 x 768
                                            // alone; the flights of these pictures are laid
                                            // out for the default 800 x 600 beside it.
                                            {"VELMORA_DISPLAY_MODES", "1024x768,800x600"}};
  if (!state.empty()) env["VELMORA_MISSION_STATE"] = state.string();
  return box.Run({"-shotmode", "-nointro", "-windowed"}, env, timeoutSeconds);
}
