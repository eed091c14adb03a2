// Mission description files: any bytes parsed as the mission XML. The
// record must come out either complete or cleared, with every text
// terminated and every follow mission a plain name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/screens/campaign_name.h"
#include "game/screens/mission_description.h"
#include "platform/engine/vision.h"

namespace {

std::filesystem::path g_Root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(g_Root, ec);
}

// The input becomes campaign/fuzz.xml of a scratch data folder the engine
// reads mission files from.
void WriteMissionFile(const std::uint8_t* data, std::size_t size) {
  if (g_Root.empty()) {
    g_Root = std::filesystem::temp_directory_path() / ("velmora_fuzz_mission_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_Root / "campaign");
    std::atexit(&RemoveRoot);
    Vision::File.AddDataDirectory(g_Root.string().c_str());
  }
  std::ofstream(g_Root / "campaign" / "fuzz.xml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

template <std::size_t N>
void CheckTerminated(const char (&text)[N]) {
  if (!std::memchr(text, 0, N)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteMissionFile(data, size);
  cMissionDescription mission("campaign/fuzz.xml");
  CheckTerminated(mission.m_szCountry);
  CheckTerminated(mission.m_szMap);
  CheckTerminated(mission.m_szImage);
  for (const auto& follow : mission.m_szFollowMissions) {
    CheckTerminated(follow);
    if (!IsSafeCampaignName(follow)) std::abort();
  }
  for (const auto& layer : mission.m_szLayerPictures)
    for (const auto& name : layer) CheckTerminated(name);
  if (mission.m_iLayerCount < 0 || mission.m_iLayerCount > MISSION_SKY_LAYERS) std::abort();
  if (mission.m_iLayerWidth < 0 || mission.m_iLayerWidth > MISSION_LAYER_PICTURES) std::abort();
  for (const cSubMission& sub : mission.m_SubMissions) {
    CheckTerminated(sub.m_szName);
    CheckTerminated(sub.m_szHelicopter);
    if (sub.m_MissionTime.m_Hours.Get() < 0 || sub.m_MissionTime.m_Hours.Get() > 23) std::abort();
  }
  if (mission.IsEmpty() && mission.m_szCountry[0]) std::abort();
  return 0;
}
