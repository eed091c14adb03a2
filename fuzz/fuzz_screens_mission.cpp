// Mission description files: any bytes parsed as the mission XML. The
// record must come out either complete or cleared, with every text
// terminated and every follow mission a plain name.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/scratch_folder.h"
#include "game/screens/campaign_name.h"
#include "game/screens/mission_description.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics_testing.h"

namespace {

std::string g_Path;
int g_File = -1;

// The input becomes a mission file in the scratch folder (memory-backed
// where the system has one), kept open and rewritten in place for each
// input. Its full path is what the load is given: a name that is a file as
// it stands is opened at once, without the data folders' case-blind lookup,
// which costs more than the parse.
const char* WriteMissionFile(const std::uint8_t* data, std::size_t size) {
  if (g_File < 0) {
    g_Path = ScratchRoot("mission") + "mission.xml";
    g_File = ::open(g_Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (g_File < 0) std::abort();
  }
  if (::ftruncate(g_File, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(g_File, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return g_Path.c_str();
}

template <std::size_t N>
void CheckTerminated(const char (&text)[N]) {
  if (!std::memchr(text, 0, N)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cMissionDescription mission(WriteMissionFile(data, size));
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
  // The lines the load logged (read by nobody here) are let go: an input
  // that ends with more allocations than frees is run again by libFuzzer,
  // and its memory then scanned for a leak, which costs far more than the
  // load.
  diagnostics::ClearJournal();
  debug_output::Clear();
  return 0;
}
