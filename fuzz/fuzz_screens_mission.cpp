// Mission description files: any bytes parsed as the mission XML. The
// record must come out either complete or cleared, with every text
// terminated and every follow mission a plain name.
#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/screens/campaign_name.h"
#include "game/screens/mission_description.h"
#include "game/screens/screens_env_testing.h"

namespace {

std::string g_Text;

bool LoadFuzzText(TiXmlDocument& doc, const char*) {
  doc.Clear();
  doc.Parse(g_Text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  return !doc.Error();
}

template <std::size_t N>
void CheckTerminated(const char (&text)[N]) {
  if (!std::memchr(text, 0, N)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_Text.assign(reinterpret_cast<const char*>(data), size);
  ScreensEnv::cTestServices screens;
  screens.loadXml = &LoadFuzzText;
  ScreensEnv::Install(&screens);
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
  ScreensEnv::Reset();
  return 0;
}
