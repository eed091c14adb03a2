// The display adapters and their full-screen modes as the options pages ask
// for them. While SDL's video runs, its displays and their modes are the
// adapters; otherwise (headless) one adapter offers the common modes. Tests
// give their own list, in the program or through VELMORA_DISPLAY_MODES.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/video.h"
#include "platform/engine/video_testing.h"
#include "platform/win32/environment.h"

namespace {

// A list set here wins over the environment and the host in Adapters(); empty means no override,
// so a test cannot simulate a machine with no adapters this way.
std::vector<VAdapterInfo> g_TestAdapters;

// Multisample counts the OpenGL renderer asks its context for.
const std::vector<int32_t> kSamples = {0, 2, 4};

// Ten sizes at two depths and two rates make 40 modes, so a count for 32 bits gives 20 and a count
// for any depth but 16 and 32 gives 0.
VAdapterInfo HeadlessAdapter() {
  VAdapterInfo adapter;
  adapter.m_Name = "Velmora headless adapter";
  adapter.m_Samples = kSamples;
  static const int kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720}, {1280, 1024},
                                  {1366, 768},  {1600, 900},  {1680, 1050}, {1920, 1080}, {1920, 1200}};
  for (int bpp : {16, 32})
    for (const auto& size : kSizes)
      for (int rate : {60, 75}) adapter.m_Modes.push_back({size[0], size[1], bpp, rate});
  return adapter;
}

std::vector<VAdapterInfo> HostAdapters() {
  // SDL can only be asked about displays while its video subsystem is up, so the answer may change
  // once a window backend starts it.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {HeadlessAdapter()};
  std::vector<VAdapterInfo> adapters;
  // SDL reports failure as a negative count; the loop then does not run and the headless adapter
  // below fills in.
  const int displays = SDL_GetNumVideoDisplays();
  for (int d = 0; d < displays; ++d) {
    VAdapterInfo adapter;
    const char* name = SDL_GetDisplayName(d);
    // SDL may return null for the name, and a std::string must not be assigned from null.
    adapter.m_Name = name ? name : "Display";
    adapter.m_Samples = kSamples;
    const int count = SDL_GetNumDisplayModes(d);
    for (int m = 0; m < count; ++m) {
      SDL_DisplayMode mode;
      // A mode that cannot be read is skipped, since its fields would be unset.
      if (SDL_GetDisplayMode(d, m, &mode) != 0) continue;
      // The renderer draws any depth; both lists offer every size.
      for (int bpp : {16, 32}) adapter.m_Modes.push_back({mode.w, mode.h, bpp, mode.refresh_rate});
    }
    adapters.push_back(adapter);
  }
  if (adapters.empty()) adapters.push_back(HeadlessAdapter());
  return adapters;
}

// One adapter with the sizes VELMORA_DISPLAY_MODES names ("1024x768,800x600"),
// at both depths and 60 Hz; none when it is unset or names no size.
std::vector<VAdapterInfo> EnvironmentAdapters() {
  const char* text = platform_env::DisplayModes();
  if (!text) return {};
  VAdapterInfo adapter;
  adapter.m_Name = "Velmora test display";
  adapter.m_Samples = kSamples;
  const std::string list(text);
  // The bound is <= so that the last item is handled like the others: in "1024x768,800x600" (16
  // characters) at goes 0, 9, 17 and the loop ends. An empty text gives one empty item, which the
  // scan rejects.
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    int width = 0, height = 0;
    char rest = 0;
    const std::string item = list.substr(at, end - at);
    // The trailing %c catches leftover text: "800x600" converts two fields and is taken,
    // "800x600p" converts three and is dropped, as is "800x" with one.
    if (std::sscanf(item.c_str(), "%dx%d%c", &width, &height, &rest) == 2 && width > 0 && height > 0)
      for (int bpp : {16, 32}) adapter.m_Modes.push_back({width, height, bpp, 60});
    at = end + 1;
  }
  if (adapter.m_Modes.empty()) return {};
  return {adapter};
}

// Builds a fresh list on each call, so an adapter index keeps its meaning only while the sources
// stay the same.
std::vector<VAdapterInfo> Adapters() {
  if (!g_TestAdapters.empty()) return g_TestAdapters;
  std::vector<VAdapterInfo> fromEnvironment = EnvironmentAdapters();
  return fromEnvironment.empty() ? HostAdapters() : fromEnvironment;
}

// The result points into the caller's list, which must outlive it; that is why the queries hold
// the list in a local first.
const VAdapterInfo* Adapter(const std::vector<VAdapterInfo>& all, int adapter) {
  return adapter >= 0 && adapter < static_cast<int>(all.size()) ? &all[static_cast<std::size_t>(adapter)] : nullptr;
}

}  // namespace

namespace video_adapters {
void SetAdapters(std::vector<VAdapterInfo> adapters) { g_TestAdapters = std::move(adapters); }
void Reset() { g_TestAdapters.clear(); }
}  // namespace video_adapters

int VVideo::GetAdapterCount() { return static_cast<int>(Adapters().size()); }

// The text is kept in a static because the list dies on return; the next call, for whichever
// adapter, overwrites it. An unknown index gives "".
const char* VVideo::GetAdapterDesc(int adapter) {
  static std::string name;
  const auto all = Adapters();
  const VAdapterInfo* a = Adapter(all, adapter);
  name = a ? a->m_Name : "";
  return name.c_str();
}

int VVideo::GetAdapterPixelFormatCount(int adapter) {
  const auto all = Adapters();
  const VAdapterInfo* a = Adapter(all, adapter);
  return a ? static_cast<int>(a->m_Samples.size()) : 0;
}

// A format is its index in m_Samples, the number GetPixelFormatDesc takes back. The buffer needs
// room for GetAdapterPixelFormatCount entries.
int VVideo::EnumPixelFormats(int adapter, int* formats) {
  const int count = GetAdapterPixelFormatCount(adapter);
  if (!formats) return 0;
  for (int i = 0; i < count; ++i) formats[i] = i;
  return count;
}

// With the kSamples list, format 2 reports 4 samples. On false, desc is left untouched.
bool VVideo::GetPixelFormatDesc(int adapter, int format, VPixelFormatDesc* desc) {
  const auto all = Adapters();
  const VAdapterInfo* a = Adapter(all, adapter);
  if (!a || !desc || format < 0 || format >= static_cast<int>(a->m_Samples.size())) return false;
  *desc = VPixelFormatDesc{};
  desc->m_bColor = desc->m_bDepth = desc->m_bStencil = desc->m_bFullscreen = 1;
  desc->m_iSamples = a->m_Samples[static_cast<std::size_t>(format)];
  return true;
}

int VVideo::GetAdapterModeCount(int adapter, int bitsPerPixel) {
  const auto all = Adapters();
  const VAdapterInfo* a = Adapter(all, adapter);
  if (!a) return 0;
  return static_cast<int>(std::count_if(a->m_Modes.begin(), a->m_Modes.end(),
                                        [&](const VVideoMode& m) { return m.m_iBpp == bitsPerPixel; }));
}

// Uses the same depth test as GetAdapterModeCount, whose result is the room the caller must
// provide; nothing here checks the buffer's size.
int VVideo::EnumAdapterModes(int adapter, int bitsPerPixel, VVideoMode* modes) {
  const auto all = Adapters();
  const VAdapterInfo* a = Adapter(all, adapter);
  if (!a || !modes) return 0;
  int n = 0;
  for (const VVideoMode& m : a->m_Modes)
    if (m.m_iBpp == bitsPerPixel) modes[n++] = m;
  return n;
}
