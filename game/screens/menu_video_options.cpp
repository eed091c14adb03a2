// The video options page of the menu and what the three options pages
// share: the display-mode table, the enumerators and their re-choice after a
// change, the gamma and anisotropy previews, the tabs, and Apply with its
// message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/paths.h"
#include "game/app/settings_store.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_slider.h"
#include "game/screens/menu_screen.h"
#include "game/screens/screen_widgets.h"
#include "platform/engine/services.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"

namespace {

using namespace ScreenWidgets;

// A formatted item is at most 15 characters; names (the adapters') and
// plain texts go in whole.
std::string FormatItem(int id, const char* fallback, int a, int b = 0, int conversions = 1) {
  // Only as many of a and b as conversions says are meant for the text; the resolution item is the
  // one that passes 2. With the fallback, 1920 and 1080 give "1920 x 1080", 11 characters, so
  // nothing is cut.
  return FormatText(id, fallback, conversions, a, b).substr(0, 15);
}

// Items joined by ";" within 1023 characters; "-" for none.
class cItemList {
 public:
  void Add(const std::string& item) {
    const std::string piece = item + ";";
    // The closing ";" counts too: items of 11 characters take 12 each, so 85 of them fit (1020
    // characters). An item that does not fit is dropped whole, never cut in the middle.
    if (m_Text.size() + piece.size() > 1023) return;
    m_Text += piece;
  }
  std::string Text() const { return m_Text.empty() ? "-" : m_Text; }

 private:
  std::string m_Text;
};

// The items go in before the index, so that the index is set against the new list and not the old
// one. A page without the enumerator is left as it is.
void SetList(cGuiElement* page, const char* name, const std::string& items, int index) {
  auto* list = As<cGuiEnumerator>(Child(page, name));
  if (!list) return;
  list->SetItems(items.c_str());
  list->SetIndex(index);
}

// The fixed texts of the options pages, in the order they are put up: a
// button's caption (the menu listens to the button) or a label's text, by
// text id.
struct cPageText {
  bool caption;
  const char* name;
  int textId;
};
constexpr bool kCaption = true, kLabel = false;

constexpr cPageText kVideoTexts[] = {
    {kLabel, "lblPerformance", 1132},
    {kLabel, "lblOptionsVideo", 1024},
    {kCaption, "btnOptionsVideoToControl", 1027},
    {kCaption, "btnOptionsVideoToAudio", 1028},
    {kCaption, "btnOptionsVideoToVideo", 1029},
    {kCaption, "btnOptionsVideoBack", 1023},
    {kCaption, "btnOptionsVideoStandard", 1025},
    {kCaption, "btnOptionsVideoApply", 1026},
    {kLabel, "lblOptionsVideoAdapter", 1032},
    {kLabel, "lblOptionsVideoResolution", 1033},
    {kLabel, "lblOptionsVideoBitdepth", 1034},
    {kLabel, "lblOptionsVideoRefreshRate", 1035},
    {kLabel, "lblOptionsVideoMultisampling", 1036},
    {kLabel, "lblOptionsVideoObjectDetail", 1037},
    {kLabel, "lblOptionsVideoWorldDetail", 1038},
    {kLabel, "lblOptionsVideoTextureDetail", 1039},
    {kLabel, "lblOptionsVideoShadowType", 1040},
    {kLabel, "lblOptionsVideoShadowDetail", 1041},
    {kLabel, "lblOptionsVideoVSync", 1051},
    {kLabel, "lblOptionsVideoVSyncYes", 1052},
    {kLabel, "lblOptionsVideoVSyncNo", 1053},
    {kLabel, "lblOptionsVideoAnisotropicFiltering", 1056},
    {kLabel, "lblOptionsVideoGamma", 1057},
    {kLabel, "lblOptionsVideoFullscreenEffects", 1050},
    {kLabel, "lblOptionsVideoFullscreenEffectsYes", 1054},
    {kLabel, "lblOptionsVideoFullscreenEffectsNo", 1055},
};

constexpr cPageText kAudioTexts[] = {
    {kLabel, "lblOptionsAudio", 1061},
    {kCaption, "btnOptionsAudioToControl", 1062},
    {kCaption, "btnOptionsAudioToAudio", 1063},
    {kCaption, "btnOptionsAudioToVideo", 1064},
    {kCaption, "btnOptionsAudioBack", 1065},
    {kCaption, "btnOptionsAudioStandard", 1066},
    {kCaption, "btnOptionsAudioApply", 1067},
    {kLabel, "lblOptionsAudioVolumeMusic", 1075},
    {kLabel, "lblOptionsAudioVolumeMusicMin", 1079},
    {kLabel, "lblOptionsAudioVolumeMusicMax", 1076},
    {kLabel, "lblOptionsAudioVolumeEffects", 1077},
    {kLabel, "lblOptionsAudioVolumeEffectsMin", 1080},
    {kLabel, "lblOptionsAudioVolumeEffectsMax", 1078},
};

constexpr cPageText kControlTexts[] = {
    {kLabel, "lblOptionsControl", 1068},
    {kCaption, "btnOptionsControlToControl", 1069},
    {kCaption, "btnOptionsControlToAudio", 1070},
    {kCaption, "btnOptionsControlToVideo", 1071},
    {kCaption, "btnOptionsControlBack", 1072},
    {kCaption, "btnOptionsControlStandard", 1073},
    {kCaption, "btnOptionsControlApply", 1074},
    {kLabel, "lblOptionsControlControllerSensitivity", 1081},
    {kLabel, "lblOptionsControlMouseSensitivity", 1082},
    {kLabel, "lblOptionsControlForceFeedback", 1083},
    {kLabel, "lblOptionsControlForceFeedbackYes", 1084},
    {kLabel, "lblOptionsControlForceFeedbackNo", 1085},
    {kLabel, "lblOptionsControlUseDevice", 1129},
    {kLabel, "lblOptionsControlUseDeviceYes", 1130},
    {kLabel, "lblOptionsControlUseDeviceNo", 1131},
    {kLabel, "lblOptionsControlDevice", 1094},
};

// Works through the table row by row; the listener is handed on for captions only, since labels
// are not clicked.
void ShowTexts(cGuiElement* page, std::span<const cPageText> texts, cGuiListener* listener) {
  for (const cPageText& text : texts) {
    if (text.caption)
      Caption(page, text.name, text.textId, listener);
    else
      LabelText(page, text.name, text.textId);
  }
}

// A missing enumerator reads as 0, the same as its first item, so callers cannot tell the two
// apart.
int IndexOf(cGuiElement* page, const char* name) {
  auto* list = As<cGuiEnumerator>(Child(page, name));
  return list ? list->GetIndex() : 0;
}

// Used only to find the multisampling levels: a sample count is offered if at least one format
// with colour, depth, stencil and fullscreen has it.
bool IsFormatUsable(const VPixelFormatDesc& d) { return d.m_bColor && d.m_bDepth && d.m_bStencil && d.m_bFullscreen; }

}  // namespace

// Sort order of the modes: area first, then refresh rate, then colour depth. So 1024 x 768 (786432
// pixels) comes before 1280 x 720 (921600), although it is higher. The result is negative, zero or
// positive, as in strcmp.
int CompareDisplayModes(const VVideoMode& p, const VVideoMode& q) {
  // Widened before the multiplication, so that the product is not formed in 32 bits.
  const int64_t areaP = static_cast<int64_t>(p.m_iXRes) * p.m_iYRes;
  const int64_t areaQ = static_cast<int64_t>(q.m_iXRes) * q.m_iYRes;
  if (areaP != areaQ) return areaP < areaQ ? -1 : 1;
  if (p.m_iRefreshRate != q.m_iRefreshRate) return p.m_iRefreshRate < q.m_iRefreshRate ? -1 : 1;
  if (p.m_iBpp != q.m_iBpp) return p.m_iBpp < q.m_iBpp ? -1 : 1;
  return 0;
}

// Folds a sorted mode list into one entry per resolution with its rates. The modes of one size
// must be neighbours, because a mode is compared with the last entry begun and no other. 800x600
// at 60, 800x600 at 75 and 1024x768 at 60 give two entries, with the rates 60, 75 and 60.
void BuildResolutionList(cDisplayResolution* list, const VVideoMode* modes, int count) {
  // The cleared entries also end the lists: readers stop at the first width of 0 and at the first
  // rate of 0.
  std::fill(list, list + DISPLAY_RESOLUTIONS, cDisplayResolution{});
  int started = 0;
  int rates = 0;
  for (int i = 0; i < count; ++i) {
    const VVideoMode& m = modes[i];
    // Either side being too small is enough: 1024 x 576 is left out for its height.
    if (m.m_iXRes < 800 || m.m_iYRes < 600) continue;
    // With the last resolution begun the list is full: later modes, the
    // further rates of that last resolution too, are left out.
    if (started >= DISPLAY_RESOLUTIONS) continue;
    if (started > 0 && list[started - 1].m_iWidth == m.m_iXRes && list[started - 1].m_iHeight == m.m_iYRes) {
      // Rates beyond the table's room are dropped, but the mode still counts as handled, so the
      // same size does not begin a second entry.
      if (rates < DISPLAY_RATES) list[started - 1].m_iRates[rates++] = m.m_iRefreshRate;
      continue;
    }
    cDisplayResolution& r = list[started++];
    r.m_iWidth = m.m_iXRes;
    r.m_iHeight = m.m_iYRes;
    r.m_iRates[0] = m.m_iRefreshRate;
    // Slot 0 was filled just above, so the next rate of this resolution goes into slot 1.
    rates = 1;
  }
}

// Finds the largest entry that fits into width x height, where a new best may be smaller than the
// old one in neither direction. From 800x600, 1024x768 and 1280x720 a wish of 1280x800 gives
// 1024x768: 1280x720 fits too, but is lower than the best so far. If nothing fits, or the list is
// empty, the answer is 0.
int BestFitResolution(const cDisplayResolution* list, int width, int height) {
  int best = 0;
  for (int i = 0; i < DISPLAY_RESOLUTIONS && list[i].m_iWidth != 0; ++i)
    if (list[i].m_iWidth <= width && list[i].m_iHeight <= height && list[best].m_iWidth <= list[i].m_iWidth &&
        list[best].m_iHeight <= list[i].m_iHeight)
      best = i;
  return best;
}

// Index of the highest rate not above the wanted one: of 60, 75 and 100 a wish of 85 gives index
// 1. When all rates are higher, as for a wish of 50 or of 0 (no earlier rate), it is index 0.
int BestFitRate(const cDisplayResolution& resolution, int rate) {
  int best = 0;
  for (int j = 0; j < DISPLAY_RATES && resolution.m_iRates[j] != 0; ++j)
    if (resolution.m_iRates[j] <= rate && resolution.m_iRates[best] <= resolution.m_iRates[j]) best = j;
  return best;
}

// Same rule for multisampling levels. Slot 0 holds level 0 and is the answer when nothing else
// fits, so the search starts at 1; there a 0 means the end of the list. With 0, 2, 4 a wish of 8
// gives index 2.
int BestFitSamples(const int32_t* levels, int level) {
  int best = 0;
  for (int j = 1; j < 16 && levels[j] != 0; ++j)
    if (levels[j] <= level && levels[best] <= levels[j]) best = j;
  return best;
}

// Returns a pointer into the adapter table, or null without a table or for an adapter out of
// range. Every depth but 32 gives the 16-bit list, so callers that need only the range check can
// pass 16. A list that is not null may still be empty, with a first width of 0.
const cDisplayResolution* cMenuScreen::ModeList(int adapter, int depth) const {
  if (!m_pDisplayAdapters || adapter < 0 || adapter >= DISPLAY_ADAPTERS) return nullptr;
  const cDisplayAdapterInfo& a = m_pDisplayAdapters[adapter];
  return depth == 32 ? a.m_Modes32 : a.m_Modes16;
}

// Gives the rate itself and not its index, because the same index means another rate under another
// resolution. 0 stands for no rate.
int cMenuScreen::ChosenRate() const {
  const cDisplayResolution* mode = ChosenMode();
  return mode && m_iVideoRefresh >= 0 && m_iVideoRefresh < DISPLAY_RATES ? mode->m_iRates[m_iVideoRefresh] : 0;
}

// Depends on three members at once: adapter, bit depth and resolution index. A caller that changes
// one of them must first take what it still needs from the old mode.
const cDisplayResolution* cMenuScreen::ChosenMode() const {
  const cDisplayResolution* list = ModeList(m_iVideoAdapter, m_iVideoBitDepth);
  if (!list || m_iVideoResolution < 0 || m_iVideoResolution >= DISPLAY_RESOLUTIONS) return nullptr;
  const cDisplayResolution& mode = list[m_iVideoResolution];
  // An index past the filled entries lands on a cleared one with width 0, which counts as no mode.
  return mode.m_iWidth ? &mode : nullptr;
}

// Fills the table that the page's lists and indexes refer to. Entries of adapters that do not
// exist stay cleared, and their empty name ends the adapter list.
void cMenuScreen::BuildDisplayModeTables() {
  if (!m_pDisplayAdapters) return;
  std::fill(m_pDisplayAdapters, m_pDisplayAdapters + DISPLAY_ADAPTERS, cDisplayAdapterInfo{});
  const int adapters = std::min(VVideo::GetAdapterCount(), DISPLAY_ADAPTERS);
  for (int a = 0; a < adapters; ++a) {
    cDisplayAdapterInfo& info = m_pDisplayAdapters[a];
    std::snprintf(info.m_szName, sizeof info.m_szName, "%s", VVideo::GetAdapterDesc(a));
    // Indexed by sample count, so that several formats with the same count yield one level.
    bool flagged[16] = {};
    const int formatCount = VVideo::GetAdapterPixelFormatCount(a);
    if (formatCount > 0) {
      std::vector<int> formats(static_cast<std::size_t>(formatCount));
      // Held to the size of the buffer, whatever the second call reports; a negative result just
      // skips the loop.
      const int got = std::min(VVideo::EnumPixelFormats(a, formats.data()), formatCount);
      for (int f = 0; f < got; ++f) {
        VPixelFormatDesc desc;
        if (!VVideo::GetPixelFormatDesc(a, formats[static_cast<std::size_t>(f)], &desc)) continue;
        if (IsFormatUsable(desc) && desc.m_iSamples >= 0 && desc.m_iSamples < 16) flagged[desc.m_iSamples] = true;
      }
    }
    // Slot 0 keeps the 0 from the clearing as the level without multisampling; the levels found
    // follow in rising order. Usable formats with 2, 6 and 8 samples give 0, 2, 8, as only 2, 4
    // and 8 are offered.
    int levels = 1;
    for (int m = 1; m < 16; ++m)
      if ((m == 2 || m == 4 || m == 8) && flagged[m]) info.m_iSamples[levels++] = m;
    for (int depth : {16, 32}) {
      const int count = std::max(VVideo::GetAdapterModeCount(a, depth), 0);
      std::vector<VVideoMode> modes(static_cast<std::size_t>(count));
      // The count may differ between the two calls: the result is cut to the buffer, and a
      // negative one becomes an empty list below.
      const int got = count ? std::min(VVideo::EnumAdapterModes(a, depth, modes.data()), count) : 0;
      modes.resize(static_cast<std::size_t>(std::max(got, 0)));
      // BuildResolutionList merges neighbours only, so the modes have to be sorted before it runs.
      // The sort also puts each resolution's rates in rising order.
      std::stable_sort(modes.begin(), modes.end(),
                       [](const VVideoMode& p, const VVideoMode& q) { return CompareDisplayModes(p, q) < 0; });
      BuildResolutionList(depth == 32 ? info.m_Modes32 : info.m_Modes16, modes.data(), static_cast<int>(modes.size()));
    }
  }
}

// Puts up the texts and connects the controls; the current values come later from the fill
// methods. A page that the GUI does not have is passed over.
void cMenuScreen::BuildOptionsPages() {
  if (cGuiElement* page = m_pGui->Find("optionsVideo")) {
    ShowTexts(page, kVideoTexts, this);
    for (const char* name :
         {"enumOptionsVideoAdapter", "enumOptionsVideoResolution", "enumOptionsVideoBitdepth", "enumOptionsVideoRefreshRate",
          "enumOptionsVideoMultisampling", "enumOptionsVideoObjectDetail", "enumOptionsVideoWorldDetail",
          "enumOptionsVideoTextureDetail", "enumOptionsVideoShadowType", "enumOptionsVideoShadowDetail",
          "sldOptionsVideoGamma", "sldOptionsVideoAnisotropicFiltering", "chkOptionsVideoVSyncYes",
          "chkOptionsVideoVSyncNo", "chkOptionsVideoFullscreenEffectsYes", "chkOptionsVideoFullscreenEffectsNo"})
      Listen(page, name, this);
  }
  if (cGuiElement* page = m_pGui->Find("optionsAudio")) {
    ShowTexts(page, kAudioTexts, this);
    Listen(page, "sldOptionsAudioVolumeMusic", this);
    Listen(page, "sldOptionsAudioVolumeEffects", this);
  }
  if (cGuiElement* page = m_pGui->Find("optionsControl")) {
    ShowTexts(page, kControlTexts, this);
    BuildControlPage(page);
  }
}

void cMenuScreen::FillVideoOptions() {
  // Index changes made by the fill are not the user's: they run no handler.
  const bool guard = s_bMenuEnumGuard;
  s_bMenuEnumGuard = true;
  FillVideoPage();
  // Put back to its former value rather than cleared, so that a fill or refresh nested in another
  // guarded one does not lift the guard too early.
  s_bMenuEnumGuard = guard;
}

// Sets the page back to the settings in g_App, which drops choices not yet applied. The gamma
// comes before the page check, so a preview is ended even when there is no page.
void cMenuScreen::FillVideoPage() {
  VVideo::SetGamma(g_App.m_fGraphicGamma, g_App.m_fGraphicGamma, g_App.m_fGraphicGamma);
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsVideo") : nullptr;
  if (!page) return;
  // A stored value that the tables do not contain leaves its index at 0, the first item.
  m_iVideoAdapter = m_iVideoResolution = m_iVideoBitDepth = m_iVideoRefresh = m_iVideoMultisampling = 0;
  m_iVideoAdapter = g_App.m_iDisplayAdapter;
  m_iVideoBitDepth = g_App.m_iDisplayDepth;

  const cDisplayResolution* list = ModeList(m_iVideoAdapter, m_iVideoBitDepth);
  if (list)
    for (int i = 0; i < DISPLAY_RESOLUTIONS && list[i].m_iWidth; ++i)
      if (list[i].m_iWidth == g_App.m_iDisplayWidth && list[i].m_iHeight == g_App.m_iDisplayHeight) m_iVideoResolution = i;
  // Needs the resolution index found just above: ChosenMode reads it together with the adapter and
  // the depth.
  if (const cDisplayResolution* mode = ChosenMode())
    for (int j = 0; j < DISPLAY_RATES && mode->m_iRates[j]; ++j)
      if (mode->m_iRates[j] == g_App.m_iDisplayRefresh) m_iVideoRefresh = j;
  // The depth of 16 plays no part here: the call checks that the table exists and the stored
  // adapter is in range before it is used as an index.
  if (ModeList(g_App.m_iDisplayAdapter, 16)) {
    const int32_t* levels = m_pDisplayAdapters[g_App.m_iDisplayAdapter].m_iSamples;
    for (int j = 1; j < 16 && levels[j]; ++j)
      if (levels[j] == g_App.m_iGraphicMultiSampling) m_iVideoMultisampling = j;
  }
  // Shows the five indexes set above. The guard is still on afterwards, so the SetList calls below
  // run no handler either.
  RefreshVideoLists();

  SetList(page, "enumOptionsVideoObjectDetail", Text(1045), g_App.m_iGraphicDetailObjects);
  SetList(page, "enumOptionsVideoWorldDetail", Text(1046), g_App.m_iGraphicDetailWorld);
  SetList(page, "enumOptionsVideoTextureDetail", Text(1047), g_App.m_iGraphicTextureDetail);
  // The list works with 0 and 1, so any larger stored type shows as the second item, and Apply
  // then stores 1.
  SetList(page, "enumOptionsVideoShadowType", Text(1048), g_App.m_iGraphicShadowType > 0 ? 1 : 0);
  SetList(page, "enumOptionsVideoShadowDetail", Text(1049), g_App.m_iGraphicShadowDetail);
  if (auto* gamma = As<cGuiSlider>(Child(page, "sldOptionsVideoGamma"))) {
    gamma->SetRange(1.75f, 0.25f);
    gamma->SetValue(g_App.m_fGraphicGamma);
  }
  if (auto* anisotropy = As<cGuiSlider>(Child(page, "sldOptionsVideoAnisotropicFiltering"))) {
    anisotropy->SetRange(1, 256);
    anisotropy->SetValue(g_App.m_fGraphicMaxAnisotropy);
  }
  // Each Yes and No pair is two separate checkboxes; they are set to opposite values so that
  // exactly one is ticked.
  SetChecked(page, "chkOptionsVideoVSyncYes", g_App.m_bDisplayVSync);
  SetChecked(page, "chkOptionsVideoVSyncNo", !g_App.m_bDisplayVSync);
  SetChecked(page, "chkOptionsVideoFullscreenEffectsYes", g_App.m_bGraphicUseBloom);
  SetChecked(page, "chkOptionsVideoFullscreenEffectsNo", !g_App.m_bGraphicUseBloom);
}

// The change handlers end here. Without the guard, setting an index could call the same handlers
// again from within.
void cMenuScreen::RefreshVideoLists() {
  const bool guard = s_bMenuEnumGuard;
  s_bMenuEnumGuard = true;
  RefreshVideoPage();
  s_bMenuEnumGuard = guard;
}

// Rebuilds the five lists that depend on each other from the m_iVideo members without changing
// these, so callers must have settled the indexes before. A list without entries shows "-".
void cMenuScreen::RefreshVideoPage() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsVideo") : nullptr;
  if (!page) return;
  cItemList adapters;
  if (m_pDisplayAdapters)
    for (int a = 0; a < DISPLAY_ADAPTERS && m_pDisplayAdapters[a].m_szName[0]; ++a) adapters.Add(m_pDisplayAdapters[a].m_szName);
  SetList(page, "enumOptionsVideoAdapter", adapters.Text(), m_iVideoAdapter);

  cItemList resolutions;
  if (const cDisplayResolution* list = ModeList(m_iVideoAdapter, m_iVideoBitDepth))
    for (int i = 0; i < DISPLAY_RESOLUTIONS && list[i].m_iWidth; ++i)
      resolutions.Add(FormatItem(1042, "%i x %i", list[i].m_iWidth, list[i].m_iHeight, 2));
  SetList(page, "enumOptionsVideoResolution", resolutions.Text(), m_iVideoResolution);

  cItemList depths;
  // OnVideoBitDepthChanged reads the depth back from the start of this item, so the wording of
  // text 1031 has to begin with the number.
  depths.Add(FormatItem(1031, "%i Bit", 16));
  depths.Add(FormatItem(1031, "%i Bit", 32));
  SetList(page, "enumOptionsVideoBitdepth", depths.Text(), m_iVideoBitDepth == 32 ? 1 : 0);

  cItemList rates;
  if (const cDisplayResolution* mode = ChosenMode())
    for (int j = 0; j < DISPLAY_RATES && mode->m_iRates[j]; ++j) rates.Add(FormatItem(1030, "%i Hz", mode->m_iRates[j]));
  SetList(page, "enumOptionsVideoRefreshRate", rates.Text(), m_iVideoRefresh);

  cItemList samples;
  // The item for level 0 always comes first, so that a position in the list equals the index in
  // m_iSamples.
  samples.Add(Text(1044)[0] ? Text(1044) : "Aus");
  if (ModeList(m_iVideoAdapter, 16)) {
    const int32_t* levels = m_pDisplayAdapters[m_iVideoAdapter].m_iSamples;
    for (int j = 1; j < 16 && levels[j]; ++j) samples.Add(FormatItem(1043, "%ix", levels[j]));
  }
  SetList(page, "enumOptionsVideoMultisampling", samples.Text(), m_iVideoMultisampling);
}

// Carries the old choice over to the new adapter by value: size, rate and sample level are looked
// up there again, since the old indexes mean nothing in its tables.
void cMenuScreen::OnVideoAdapterChanged() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsVideo") : nullptr;
  if (!page || !m_pDisplayAdapters) return;
  const int a = IndexOf(page, "enumOptionsVideoAdapter");
  if (a < 0 || a >= DISPLAY_ADAPTERS) return;
  // Old size, rate and level are read while the members still name the old adapter; after the
  // assignments below they would come from the wrong table.
  const cDisplayResolution* old = ChosenMode();
  const int width = old ? old->m_iWidth : 0, height = old ? old->m_iHeight : 0;
  const int rate = ChosenRate();
  const int level = m_iVideoAdapter >= 0 && m_iVideoAdapter < DISPLAY_ADAPTERS && m_iVideoMultisampling >= 0 &&
                            m_iVideoMultisampling < 16
                        ? m_pDisplayAdapters[m_iVideoAdapter].m_iSamples[m_iVideoMultisampling]
                        : 0;
  // Cannot be null: the table and the range of a were checked above.
  const cDisplayResolution* list = ModeList(a, m_iVideoBitDepth);
  // An adapter without modes at the current depth is tried at the other one. If that is empty too,
  // index 0 points at a cleared entry, ChosenMode gives null and the lists show "-".
  if (!list[0].m_iWidth) {
    m_iVideoBitDepth = m_iVideoBitDepth != 32 ? 32 : 16;
    list = ModeList(a, m_iVideoBitDepth);
  }
  const int r = BestFitResolution(list, width, height);
  m_iVideoAdapter = a;
  // With level 8 chosen and a new adapter offering 0, 2 and 4, the choice falls to 4.
  m_iVideoMultisampling = BestFitSamples(m_pDisplayAdapters[a].m_iSamples, level);
  m_iVideoResolution = r;
  m_iVideoRefresh = BestFitRate(list[r], rate);
  RefreshVideoLists();
}

void cMenuScreen::OnVideoResolutionChanged() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsVideo") : nullptr;
  if (!page) return;
  // Taken before the resolution index changes, as ChosenRate looks it up through that index. A
  // choice of 75 Hz becomes 70 at a resolution with 60, 70 and 85.
  const int rate = ChosenRate();
  m_iVideoResolution = IndexOf(page, "enumOptionsVideoResolution");
  const cDisplayResolution* mode = ChosenMode();
  m_iVideoRefresh = mode ? BestFitRate(*mode, rate) : 0;
  RefreshVideoLists();
}

// Keeps size and rate as near as the new depth allows. Unlike a change of adapter, it does not
// turn to the other depth when the list is empty; the resolution and rate lists then show "-".
void cMenuScreen::OnVideoBitDepthChanged() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsVideo") : nullptr;
  if (!page) return;
  auto* depthList = As<cGuiEnumerator>(Child(page, "enumOptionsVideoBitdepth"));
  const char* item = depthList ? depthList->GetCurrentItem() : nullptr;
  // atoi stops at the first character that is no digit, so "32 Bit" gives 32.
  const int d = item ? std::atoi(item) : 0;
  const cDisplayResolution* old = ChosenMode();
  const int width = old ? old->m_iWidth : 0, height = old ? old->m_iHeight : 0;
  const int rate = ChosenRate();
  const cDisplayResolution* list = ModeList(m_iVideoAdapter, d);
  const int r = list && list[0].m_iWidth ? BestFitResolution(list, width, height) : 0;
  m_iVideoResolution = r;
  m_iVideoRefresh = list && list[0].m_iWidth ? BestFitRate(list[r], rate) : 0;
  // Set only now, because ChosenMode and ChosenRate above had to look in the list of the old
  // depth.
  m_iVideoBitDepth = d;
  RefreshVideoLists();
}

// Takes the page over in three steps: from the controls into g_App, from there into the settings
// store, and then into options.dat with a single Save. The message shown at the end depends on the
// outcome.
void cMenuScreen::ApplyVideoOptions() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsVideo") : nullptr;
  if (!page) return;
  const int level = m_pDisplayAdapters && m_iVideoAdapter >= 0 && m_iVideoAdapter < DISPLAY_ADAPTERS &&
                            m_iVideoMultisampling >= 0 && m_iVideoMultisampling < 16
                        ? m_pDisplayAdapters[m_iVideoAdapter].m_iSamples[m_iVideoMultisampling]
                        : 0;
  // Has to be compared before the members are overwritten below; afterwards both sides would be
  // equal. Only the adapter and the multisampling level count, not the resolution.
  const bool restart = g_App.m_iDisplayAdapter != m_iVideoAdapter || g_App.m_iGraphicMultiSampling != level;
  // Without a mode at the working depth the stored display mode stays: a
  // size or rate of 0 would leave nothing to open at the next start.
  if (const cDisplayResolution* mode = ChosenMode()) {
    const int rate = ChosenRate();
    g_App.m_iDisplayAdapter = m_iVideoAdapter;
    g_App.m_iDisplayWidth = mode->m_iWidth;
    g_App.m_iDisplayHeight = mode->m_iHeight;
    g_App.m_iDisplayDepth = m_iVideoBitDepth;
    // A mode without a known rate leaves the stored rate in place.
    if (rate > 0) g_App.m_iDisplayRefresh = rate;
  }
  g_App.m_bDisplayVSync = Checked(page, "chkOptionsVideoVSyncYes");
  g_App.m_iGraphicMultiSampling = level;
  g_App.m_bGraphicUseBloom = Checked(page, "chkOptionsVideoFullscreenEffectsYes");
  g_App.m_iGraphicDetailObjects = IndexOf(page, "enumOptionsVideoObjectDetail");
  g_App.m_iGraphicDetailWorld = IndexOf(page, "enumOptionsVideoWorldDetail");
  g_App.m_iGraphicTextureDetail = IndexOf(page, "enumOptionsVideoTextureDetail");
  g_App.m_iGraphicShadowType = IndexOf(page, "enumOptionsVideoShadowType");
  g_App.m_iGraphicShadowDetail = IndexOf(page, "enumOptionsVideoShadowDetail");
  g_App.m_fGraphicGamma = SliderValue(page, "sldOptionsVideoGamma", g_App.m_fGraphicGamma);
  g_App.m_fGraphicMaxAnisotropy = SliderValue(page, "sldOptionsVideoAnisotropicFiltering", g_App.m_fGraphicMaxAnisotropy);

  cXmlSettingsStore& s = g_App.m_Settings;
  s.SetInt("DisplayAdapter", g_App.m_iDisplayAdapter, false);
  s.SetInt("DisplayWidth", g_App.m_iDisplayWidth, false);
  s.SetInt("DisplayHeight", g_App.m_iDisplayHeight, false);
  s.SetInt("DisplayDepth", g_App.m_iDisplayDepth, false);
  s.SetInt("DisplayRefresh", g_App.m_iDisplayRefresh, false);
  s.SetBool("DisplayVSync", g_App.m_bDisplayVSync, false);
  s.SetInt("GraphicMultiSampling", g_App.m_iGraphicMultiSampling, false);
  s.SetBool("GraphicUseBloom", g_App.m_bGraphicUseBloom, false);
  s.SetInt("GraphicDetailObjects", g_App.m_iGraphicDetailObjects, false);
  s.SetInt("GraphicDetailWorld", g_App.m_iGraphicDetailWorld, false);
  s.SetInt("GraphicTextureDetail", g_App.m_iGraphicTextureDetail, false);
  s.SetInt("GraphicShadowType", g_App.m_iGraphicShadowType, false);
  s.SetInt("GraphicShadowDetail", g_App.m_iGraphicShadowDetail, false);
  s.SetFloat("GraphicGamma", g_App.m_fGraphicGamma, false);
  s.SetFloat("GraphicMaxAnisotropy", g_App.m_fGraphicMaxAnisotropy, false);
  const bool saved = s.Save(DataPath("options.dat"));
  // A failed save takes precedence over the restart text. The new values stay in g_App even then.
  ShowApplyMessage(!saved ? 1141 : restart ? 1059 : 1060);
}

// Needs m_pGui to be set; ApplyVideoOptions has returned before this point when it is not. The
// text is changed before the switch, so the page does not come up with the previous message.
void cMenuScreen::ShowApplyMessage(int textId) {
  if (cGuiElement* apply = m_pGui->Find("optionsApply"))
    if (auto* label = As<cGuiLabel>(apply->FindChild("lblOptionsApplyText"))) label->SetText(Text(textId));
  SwitchTo("optionsApply", GUI_FADE_ALPHA, GUI_FADE_BRIGHT);
}

// The sliders act on the picture at once, so leaving the page has to put back the values in g_App.
// After Apply these are the new ones, and nothing changes visibly.
void cMenuScreen::EndVideoPreviews() {
  VVideo::SetGamma(g_App.m_fGraphicGamma, g_App.m_fGraphicGamma, g_App.m_fGraphicGamma);
  Vision::Renderer.SetMaxAnisotropy(g_App.m_fGraphicMaxAnisotropy);
}

// The index is 0 for video, 1 for audio and 2 for control, and has to match the page name. The
// video page is refilled on every switch, so its unapplied choices are lost.
void cMenuScreen::SwitchOptionsTab(const char* page, int index) {
  SwitchTo(page, GUI_FADE_ALPHA, GUI_FADE_ALPHA);
  m_iOptionsPage = index;
  FillControlOptions();
  FillAudioOptions();
  FillVideoOptions();
}

// Returns true when the element was dealt with here, false when no name matched. Besides the video
// page's own controls it serves the tab buttons of all three options pages.
bool cMenuScreen::OnVideoPageMouseDown(cGuiElement* element) {
  cGuiElement* page = m_pGui->Find("optionsVideo");
  auto is = [&](const char* n) { return element->IsNamed(n); };
  if (is("chkOptionsVideoVSyncYes") || is("chkOptionsVideoVSyncNo")) {
    // The pair works like radio buttons: the clicked box decides both states, and a click on the
    // ticked box leaves it ticked. Nothing is stored before Apply.
    const bool yes = is("chkOptionsVideoVSyncYes");
    SetChecked(page, "chkOptionsVideoVSyncYes", yes);
    SetChecked(page, "chkOptionsVideoVSyncNo", !yes);
    return true;
  }
  if (is("chkOptionsVideoFullscreenEffectsYes") || is("chkOptionsVideoFullscreenEffectsNo")) {
    const bool yes = is("chkOptionsVideoFullscreenEffectsYes");
    SetChecked(page, "chkOptionsVideoFullscreenEffectsYes", yes);
    SetChecked(page, "chkOptionsVideoFullscreenEffectsNo", !yes);
    return true;
  }
  if (is("btnOptionsVideoBack")) {
    EndVideoPreviews();
    SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
    return true;
  }
  if (is("btnOptionsVideoStandard")) {
    // The values come from g_App, so this takes the page back to the settings last applied.
    FillVideoOptions();
    return true;
  }
  if (is("btnOptionsVideoApply")) {
    ApplyVideoOptions();
    return true;
  }
  if (is("btnOptionsVideoToControl") || is("btnOptionsAudioToControl")) {
    SwitchOptionsTab("optionsControl", 2);
    return true;
  }
  if (is("btnOptionsVideoToAudio") || is("btnOptionsControlToAudio")) {
    SwitchOptionsTab("optionsAudio", 1);
    return true;
  }
  if (is("btnOptionsAudioToVideo") || is("btnOptionsControlToVideo")) {
    SwitchOptionsTab("optionsVideo", 0);
    return true;
  }
  // The button of the tab already open is taken without any action. No refill happens, so
  // unapplied choices stay on the page.
  if (is("btnOptionsVideoToVideo") || is("btnOptionsAudioToAudio") || is("btnOptionsControlToControl")) return true;
  return false;
}

bool cMenuScreen::OnVideoPageCommand(cGuiElement* element, int code) {
  if (!element) return false;
  if (code == GUI_CMD_ENUM_CHANGED) {
    if (element->IsNamed("enumOptionsVideoAdapter")) {
      OnVideoAdapterChanged();
    } else if (element->IsNamed("enumOptionsVideoResolution")) {
      OnVideoResolutionChanged();
    } else if (element->IsNamed("enumOptionsVideoBitdepth")) {
      OnVideoBitDepthChanged();
    } else if (element->IsNamed("enumOptionsVideoRefreshRate")) {
      // No other list depends on the rate or the sample level, so the index is noted without a
      // refresh.
      if (auto* list = As<cGuiEnumerator>(element)) m_iVideoRefresh = list->GetIndex();
    } else if (element->IsNamed("enumOptionsVideoMultisampling")) {
      if (auto* list = As<cGuiEnumerator>(element)) m_iVideoMultisampling = list->GetIndex();
    } else {
      // The detail and shadow lists end up here: they have no member of their own and are read
      // from the page on Apply.
      return false;
    }
    return true;
  }
  if (code == GUI_CMD_SLIDER_CHANGED) {
    auto* slider = As<cGuiSlider>(element);
    if (!slider) return false;
    if (element->IsNamed("sldOptionsVideoGamma")) {
      const float v = slider->GetValue();
      // A preview only: g_App keeps the old gamma until Apply, which is what EndVideoPreviews
      // relies on. The same value goes to all three channels.
      VVideo::SetGamma(v, v, v);
      return true;
    }
    if (element->IsNamed("sldOptionsVideoAnisotropicFiltering")) {
      Vision::Renderer.SetMaxAnisotropy(slider->GetValue());
      return true;
    }
  }
  return false;
}
