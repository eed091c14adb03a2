#include "game/screens/loading_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/paths.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "platform/engine/vision.h"
#include "plugins/api/sound_interface.h"

namespace {
constexpr const char* kSheetName = "gfx/screens/load/loadbar";
constexpr const char* kFontName = "gfx/fonts/VisitorTT213";
constexpr int kTextCapacity = 256;
constexpr int kProgressTextId = 1107;
constexpr const char* kProgressText = "Lade [%03i%%]";
constexpr int kBaseOrder = -1000000;
constexpr unsigned kAlignVCenter = 4;
// The shared green of the HUD and overlay texts.
constexpr VColorRef kGreen = VColorRef::FromPacked(0xFF00FF00u);

// A text refused once is named once a run, not at every draw.
std::string g_LastRefusedFormat;

// The text as the log shows it: printable, and short enough for one line.
std::string Shown(const char* text) {
  std::string shown;
  const char* c = text;
  for (; *c && shown.size() < 64; ++c) shown += (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) ? '?' : *c;
  if (*c) shown += "...";
  return shown;
}
}  // namespace

std::string LoadingTextRefusal(const char* format) {
  if (!format) return "there is no text";
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    // The width is read without overflow however many digits follow: the
    // formatter pads to it at every draw.
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if ((width = width * 10 + (*p - '0')) > kMaxLoadingTextWidth)
        return "its field width is above " + std::to_string(kMaxLoadingTextWidth);
    if (*p != 'i' && *p != 'd') return "it holds a conversion other than %i or %d";
    ++conversions;
  }
  if (conversions != 1) return conversions ? "it holds more than one conversion" : "it holds no %i or %d";
  return {};
}

std::string FormatLoadingText(const char* format, int percent) {
  if (!LoadingTextRefusal(format).empty()) format = kProgressText;
  char text[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format, percent);
#pragma GCC diagnostic pop
  return text;
}

cLoadingOverlay::~cLoadingOverlay() {
  // The font takes its text objects with it.
  delete m_pFont;
  m_pFont = nullptr;
  m_pText = nullptr;
  delete m_pBackground;
  for (cSpriteSheet*& s : m_pSegments) {
    delete s;
    s = nullptr;
  }
}

void cLoadingOverlay::CreateResources() {
  const float w = static_cast<float>(Vision::Video.GetScreenWidth());
  const float h = static_cast<float>(Vision::Video.GetScreenHeight());

  m_pBackground = new cSpriteSheet(kSheetName);
  m_pBackground->SetPosition(0, 0);
  m_pBackground->SetFrame(0, true);
  m_pBackground->SetSize(w, h);
  m_pBackground->SetVisible(true);
  m_pBackground->SetOrder(kBaseOrder);

  const float step = w * 0.013671875f;
  const float x0 = w / 2 - step * 16 * 0.5f;
  for (int i = 0; i < kSegments; ++i) {
    cSpriteSheet* s = new cSpriteSheet(kSheetName);
    s->SetPosition(x0 + step * static_cast<float>(i), h * 0.5520833f);
    s->SetFrame(static_cast<float>(kEmptyFrame), true);
    s->SetVisible(true);
    s->SetOrder(kBaseOrder - i);
    m_pSegments[i] = s;
  }

  m_pFont = new cBitmapFont();
  bool failed = false;
  if (!m_pFont->Load(InstallPath(kFontName), failed, kTextCapacity) || failed) {
    GuiToolkit::Log("Font \"%s.def\" is refused: %s; the loading overlay shows no text",
                InstallPath(kFontName), m_pFont->GetLoadError().c_str());
    delete m_pFont;
    m_pFont = nullptr;
    return;
  }
  m_pText = m_pFont->CreateText("", w * 0.392578125f, h * 0.5989583f, kAlignVCenter, kGreen, nullptr, 0, 0);
  if (m_pText) {
    m_pText->SetOwnerSlot(&m_pText);
    m_pText->SetOrder(kBaseOrder - 1);
  }
}

bool cLoadingOverlay::Draw(float progress) {
  if (!m_pBackground) CreateResources();
  // Past the end the bar is simply full; this also keeps the whole-number
  // conversions below in range for a huge or infinite progress.
  if (progress > 1) progress = 1;

  if (m_pText) {
    if (progress >= 0) {
      const char* format = g_App.m_pLanguage ? g_App.m_pLanguage->GetString(kProgressTextId) : nullptr;
      if (format) {
        const std::string why = LoadingTextRefusal(format);
        if (!why.empty() && g_LastRefusedFormat != format) {
          g_LastRefusedFormat = format;
          Vision::Error.Log(("Language text 1107 \"" + Shown(format) + "\" is refused: " + why + "; \"" +
                             kProgressText + "\" is used")
                                .c_str());
        }
      }
      const std::string text = FormatLoadingText(format, static_cast<int>(progress * 100));
      m_pText->SetText(text.c_str(), false);
      m_pText->SetVisible(true, true);
    } else {
      m_pText->SetVisible(false, true);
    }
  }

  if (progress >= 0) {
    // Segments before the filling one are full, those after it empty; the
    // filling one shows its fraction (the sheet takes the whole frame).
    const float p = progress * kSegments;
    const int k = static_cast<int>(p);
    for (int i = 0; i < kSegments; ++i) {
      if (!m_pSegments[i]) continue;
      const float f = i < k ? 1.0f : i > k ? 0.0f : p - static_cast<float>(k);
      m_pSegments[i]->SetFrame(static_cast<float>(kEmptyFrame) - 9 * f, true);
    }
  } else {
    // The spot advances by 0.05 to 0.25 radians per Draw, however long the
    // loading step in between took.
    const float now = static_cast<float>(g_App.m_Timer.GetTime());
    const float dt = now - m_fLastTime;
    m_fLastTime = now;
    const float c = std::min(dt, 0.25f);
    m_fPhase += c <= 0.05f ? 0.05f : c;
    const int k = static_cast<int>(std::sin(m_fPhase) * 7 + 8);
    for (int i = 0; i < kSegments; ++i) {
      if (!m_pSegments[i]) continue;
      m_pSegments[i]->SetFrame(static_cast<float>(std::min(2 * std::abs(k - i), 9) + 1), true);
    }
  }

  if (!g_App.m_bSoundMultithread && g_App.m_pSoundInterface) g_App.m_pSoundInterface->Update();

  Vision::RenderScreenMasks();
  Vision::Video.UpdateScreen();
  return false;
}
