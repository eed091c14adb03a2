// The pages the in-game screen lays over the frozen scene: the briefing of
// the second submission, the pause menu and its options panel.
#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/constants.h"
#include "game/app/file_replace.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/actors/playfield.h"
#include "game/entities/decoration_entity.h"
#include "game/entities/terrain_object_instance.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_slider.h"
#include "game/gui/sprite_sheet.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/ingame_world.h"
#include "game/screens/menu_screen.h"
#include "game/screens/mission_description.h"
#include "platform/engine/game.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/services.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"

namespace {

// The mission's own sounds, silent while a page is open.
constexpr unsigned kMissionSoundGroup = 4;

// Never returns null: without a language table, or when the table has no string for the id, the
// caller gets an empty text and can pass it on unchecked.
const char* Text(int id) {
  const char* text = g_App.m_pLanguage ? g_App.m_pLanguage->GetString(id) : nullptr;
  return text ? text : "";
}

// Accepts a null page, so a lookup of a page and then of its child can be chained without a check
// in between.
cGuiElement* Child(cGuiElement* page, const char* name) { return page ? page->FindChild(name) : nullptr; }

// Looks only inside the options page. A missing page, a missing child and an element of another
// class all come back as null, since dynamic_cast passes null through.
cGuiCheckbox* Checkbox(cGuiManager* gui, const char* name) {
  return dynamic_cast<cGuiCheckbox*>(Child(gui ? gui->Find("options") : nullptr, name));
}
cGuiSlider* Slider(cGuiManager* gui, const char* name) {
  return dynamic_cast<cGuiSlider*>(Child(gui ? gui->Find("options") : nullptr, name));
}
// A missing box counts as unchecked.
bool Checked(cGuiManager* gui, const char* name) {
  cGuiCheckbox* box = Checkbox(gui, name);
  return box && box->IsChecked();
}
void Check(cGuiManager* gui, const char* name, bool checked) {
  if (cGuiCheckbox* box = Checkbox(gui, name)) box->SetChecked(checked);
}
// Gives the slider its bounds before its value, so the value is set against the new range. Does
// nothing when the slider is missing.
void SetSlider(cGuiManager* gui, const char* name, float min, float max, float value) {
  if (cGuiSlider* slider = Slider(gui, name)) {
    slider->SetRange(min, max);
    slider->SetValue(value);
  }
}
// The fallback covers a missing slider; StoreOptions passes the present setting, so such an option
// keeps its value.
float SliderValue(cGuiManager* gui, const char* name, float fallback) {
  cGuiSlider* slider = Slider(gui, name);
  return slider ? slider->GetValue() : fallback;
}

void Gamma(float g) { VVideo::SetGamma(g, g, g); }

bool Is(cGuiElement* element, const char* name) { return element && element->IsNamed(name); }

// The panel's line under its rows: empty, or a text of the language table.
void SayOnPanel(cGuiManager* gui, int textId) {
  // Id 0 stands for no message and clears the line, so a table text with id 0 can't be shown here.
  if (auto* label = dynamic_cast<cGuiLabel*>(Child(gui ? gui->Find("options") : nullptr, "lblOptionsApplyText")))
    label->SetText(textId ? Text(textId) : "");
}

}  // namespace

// Fills in the three pages once the GUI is loaded: centres each page, sets its texts from the
// language table and registers this screen as listener. Elements are bound by name, so a name here
// must match the GUI's data; one that isn't found is skipped without a message, because the
// lambdas below accept null.
void cGameScreen::SetupPages() {
  if (!m_pGui) return;
  auto caption = [](cGuiElement* e, int id) {
    if (auto* button = dynamic_cast<cGuiButton*>(e)) button->SetCaption(Text(id));
  };
  auto text = [](cGuiElement* e, int id) {
    if (auto* label = dynamic_cast<cGuiLabel*>(e)) label->SetText(Text(id));
  };
  // Without this registration a click or slider change on the element would not reach OnMouseDown
  // or OnCommand.
  auto listen = [this](cGuiElement* e) {
    if (e) e->SetListener(this);
  };

  cGuiElement* briefing = m_pGui->Find("missionBriefing");
  CenterOnScreen(briefing, 0, 0);
  for (auto [name, id] : {std::pair{"btnMissionBriefingBack", 1115}, std::pair{"btnMissionBriefingAccept", 1114}}) {
    caption(Child(briefing, name), id);
    listen(Child(briefing, name));
  }

  cGuiElement* menu = m_pGui->Find("menu");
  CenterOnScreen(menu, 0, 0);
  for (auto [name, id] :
       {std::pair{"btnMenuContinue", 1119}, std::pair{"btnMenuOptions", 1120}, std::pair{"btnMenuCancel", 1121}}) {
    caption(Child(menu, name), id);
    listen(Child(menu, name));
  }

  cGuiElement* options = m_pGui->Find("options");
  CenterOnScreen(options, 0, 0);
  // Pairs of label name and language id. A new label on the options page needs a row here to get
  // its text in the player's language.
  static const std::pair<const char*, int> kLabels[] = {
      {"lblOptions", 1024},
      {"lblOptionsAudioVolumeEffects", 1077},
      {"lblOptionsAudioVolumeEffectsMax", 1078},
      {"lblOptionsAudioVolumeEffectsMin", 1080},
      {"lblOptionsAudioVolumeMusic", 1075},
      {"lblOptionsAudioVolumeMusicMax", 1076},
      {"lblOptionsAudioVolumeMusicMin", 1079},
      {"lblOptionsControlControllerSensitivity", 1081},
      {"lblOptionsControlMouseSensitivity", 1082},
      {"lblOptionsControlForceFeedback", 1083},
      {"lblOptionsControlForceFeedbackNo", 1085},
      {"lblOptionsControlForceFeedbackYes", 1084},
      {"lblOptionsVideoAnisotropicFiltering", 1056},
      {"lblOptionsVideoFullScreenEffects", 1050},
      {"lblOptionsVideoFullScreenEffectsNo", 1055},
      {"lblOptionsVideoFullScreenEffectsYes", 1054},
      {"lblOptionsVideoGamma", 1057},
  };
  for (const auto& [name, id] : kLabels) text(Child(options, name), id);
  for (auto [name, id] :
       {std::pair{"btnOptionsBack", 1023}, std::pair{"btnOptionsStandard", 1025}, std::pair{"btnOptionsApply", 1026}}) {
    caption(Child(options, name), id);
    listen(Child(options, name));
  }
  // The inputs have no caption of their own but must report here: the checkboxes for their yes/no
  // pairing, the sliders for the live preview in OnCommand.
  for (const char* name :
       {"chkOptionsControlForceFeedbackNo", "chkOptionsControlForceFeedbackYes", "chkOptionsVideoFullScreenEffectsNo",
        "chkOptionsVideoFullScreenEffectsYes", "sldOptionsAudioVolumeEffects", "sldOptionsAudioVolumeMusic",
        "sldOptionsControlControllerSensitivity", "sldOptionsControlMouseSensitivity", "sldOptionsVideoGamma",
        "sldOptionsVideoAnisotropicFiltering"})
    listen(Child(options, name));
  // The force-feedback row only where there is a device to drive.
  const bool forceFeedback = g_App.m_Input->HasForceFeedbackDevice();
  for (const char* name :
       {"lblOptionsControlForceFeedback", "lblOptionsControlForceFeedbackNo", "lblOptionsControlForceFeedbackYes",
        "chkOptionsControlForceFeedbackNo", "chkOptionsControlForceFeedbackYes"})
    if (cGuiElement* e = Child(options, name)) e->SetVisible(forceFeedback);
}

// Freezes the mission and shows the named page over a picture of the scene. CloseMenu undoes it:
// the timer, the mission sounds, the cursor and the background all have their counterpart there,
// so a change to one side usually needs one on the other.
void cGameScreen::OpenMenu(const char* page) {
  // A second call while a page is open must not get through: it would pause the timer again, with
  // only one Resume to follow in CloseMenu.
  if (m_bMenuOpen || !m_bEntered || !m_pGui || !page) return;
  g_App.m_Timer.Pause();
  m_bMenuOpen = true;

  // A dark, green-tinted copy of the frozen scene behind the page.
  ReleaseMenuBackground();
  const int W = Vision::Video.GetScreenWidth();
  const int H = Vision::Video.GetScreenHeight();
  // Rejects empty or absurd sizes before any memory is requested. At the upper limit the screen
  // copy alone takes 16384 * 16384 * 3 bytes, about 805 million. When the size, an allocation or
  // the capture fails, the page still opens, only without the tinted picture.
  if (W > 0 && H > 0 && W <= 16384 && H <= 16384) {
    std::unique_ptr<std::uint8_t[]> screen(new (std::nothrow) std::uint8_t[static_cast<size_t>(W) * H * 3]);
    if (screen && Vision::Game.WriteScreenToBuffer(0, 0, W, H, screen.get())) {
      // The mask image gets power-of-two sides, so it is usually larger than the screen: 1920 by
      // 1080 becomes 2048 by 2048. The trailing parentheses of the allocation below zero the
      // buffer, which leaves the unused right and lower margins black.
      const int pw = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(W)));
      const int ph = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(H)));
      std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[static_cast<size_t>(pw) * ph * 3]());
      if (image) {
        // Both buffers run top row first, so rows keep their order.
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const std::uint8_t* in = &screen[(static_cast<size_t>(y) * W + x) * 3];
            // The target steps by pw per row and the source by W. With the sizes above, the pixel
            // at x 0, y 1 is read from pixel 1920 and written to pixel 2048.
            std::uint8_t* out = &image[(static_cast<size_t>(y) * pw + x) * 3];
            // Squaring the 0 to 1 channel darkens the middle tones more than the bright ones, and
            // the factors cap red and blue at 15 and green at 63. White becomes 15, 63, 15; a grey
            // of 128 becomes 3, 15, 3 after the fraction is cut off.
            const float r = in[0] / 255.0f, g = in[1] / 255.0f, b = in[2] / 255.0f;
            out[0] = static_cast<std::uint8_t>(static_cast<int>(r * r * 15));
            out[1] = static_cast<std::uint8_t>(static_cast<int>(g * g * 63));
            out[2] = static_cast<std::uint8_t>(static_cast<int>(b * b * 15));
          }
        m_pMenuBackground = new VisScreenMask_cl(image.get(), pw, ph, 3);
        m_pMenuBackground->SetOrder(0);
      }
    }
  }

  // The focus may still be on an element of the page being left, so it is dropped before the
  // switch. The draw order counter starts again at 0 as well.
  g_guiFocusedElement = nullptr;
  g_guiDrawOrder = 0;
  m_pGui->SwitchTo(page, GUI_FADE_NONE, GUI_FADE_HIDE);
  // The comparison ignores case, so the page name missionBriefing used in SetupPages matches too.
  // The active page is asked for only after the switch, when it is the briefing.
  if (strcasecmp(page, "missionbriefing") == 0)
    if (cGuiElement* active = m_pGui->GetActive())
      if (cGuiElement* background = active->FindChild("background")) background->SetVisible(true);

  // Only the mission's group is muted; the effects group stays audible, so the page's own click
  // and hover sounds can still be heard.
  g_App.m_SoundBank->SetGroupVolume(kMissionSoundGroup, 0.0f);
  WriteStateLine((std::string("open:") + page).c_str());
  for (cSpriteSheet* sprite : m_pRadarSprites)
    if (sprite) sprite->SetVisible(false);

  m_bCursorActive = false;
  // A press belongs to the page it was made on: the buttons held as the
  // page opens are where its mouse starts, and the frame's keys and clicks
  // are not its own.
  m_iMenuButtons = static_cast<std::uint32_t>(g_App.m_Input->GetMouseButtons());
  m_bMenuOpenedThisFrame = true;
  m_PageKeys.Open();
  m_fPointerX = static_cast<float>(W / 2);
  m_fPointerY = static_cast<float>(H / 2);
  if (m_pCursor) {
    // Shown where the pointer is: a click before the mouse moves acts in
    // the middle, and a page opened after another was closed would else
    // show the cursor where the close parked it, off the screen.
    m_pCursor->SetPos(m_fPointerX, m_fPointerY);
    m_pCursor->SetVisible(true);
    m_pCursor->SetOrder(-100000);
  }
}

// Returns to the running mission. Calling it with no page open does nothing, so the timer is
// resumed only for a pause made by OpenMenu.
void cGameScreen::CloseMenu() {
  if (!m_bMenuOpen) return;
  // Takes the stored effects volume, not the one from before the menu, so a volume changed with
  // Apply holds for the mission sounds as well.
  g_App.m_SoundBank->SetGroupVolume(kMissionSoundGroup, g_App.m_fMediaEffectVolume);
  m_fInputDelay = 1.0f;
  g_App.m_Timer.Resume();
  m_bMenuOpen = false;
  if (m_pGui && m_pGui->GetActive()) {
    m_pGui->SwitchTo("hud", GUI_FADE_ALPHA, GUI_FADE_HIDE);
    // Hands each radar sprite its own order after the switch to the HUD and counts the shared
    // counter down. Starting from 5, three sprites would get 5, 4 and 3, and the counter would be
    // left at 2.
    for (cSpriteSheet* sprite : m_pRadarSprites)
      if (sprite) sprite->SetOrder(g_guiDrawOrder--);
  }
  if (m_pCursor) {
    m_pCursor->SetPos(-100, 0);
    m_pCursor->SetVisible(false);
  }
  m_fPointerX = m_fPointerY = 0.0f;
  ReleaseMenuBackground();
  WriteStateLine("close");
}

// The screen owns the mask and frees it here. Clearing the pointer makes a repeated call harmless,
// which matters because OpenMenu calls this before building a new mask and CloseMenu calls it
// whether or not one was made.
void cGameScreen::ReleaseMenuBackground() {
  delete m_pMenuBackground;
  m_pMenuBackground = nullptr;
}

bool cGameScreen::OnMouseEnter(cGuiElement*, float, float, std::uint32_t) {
  // A negative slot means no sound is assigned to the event.
  if (GetSoundSlot(SND_MOUSEOVER) >= 0) g_App.m_SoundBank->Play(GetSoundSlot(SND_MOUSEOVER), false);
  return false;
}

bool cGameScreen::OnMouseUp(cGuiElement*, float, float, std::uint32_t) { return false; }

// Carries out the page buttons by comparing element names. The first match returns true; an
// element not named here, a slider for instance, gets the click sound and returns false, and its
// changes come in through OnCommand.
bool cGameScreen::OnMouseDown(cGuiElement* element, float, float, std::uint32_t) {
  if (GetSoundSlot(SND_MOUSEDOWN) >= 0) g_App.m_SoundBank->Play(GetSoundSlot(SND_MOUSEDOWN), false);
  m_bCursorActive = false;
  if (Is(element, "btnOptionsBack")) {
    // Sliders act at once while they are moved. Leaving by Back without Apply therefore has to
    // push the stored settings out again, or the previewed gamma, filtering and volumes would stay
    // in force.
    ApplyStoredOptions();
    if (m_pGui) m_pGui->SwitchTo("menu", GUI_FADE_NONE, GUI_FADE_HIDE);
    return true;
  }
  if (Is(element, "btnOptionsStandard")) {
    FillOptions();
    ApplyStoredOptions();
    FillOptions();
    return true;
  }
  if (Is(element, "btnOptionsApply")) {
    // Storing comes first because ApplyOptions reads the settings from g_App and never looks at
    // the panel.
    StoreOptions();
    ApplyOptions();
    // The panel's values reach options.dat when the program shuts down. A
    // file that could not be read at start is not saved over this run, so
    // the change will be lost: the player is told here, where it was made,
    // in the words the Options page uses for a save that failed.
    SayOnPanel(m_pGui, IsLeftUnread(DataPath("options.dat")) ? 1141 : 0);
    return true;
  }
  if (Is(element, "btnMissionBriefingAccept")) {
    // The second submission is set up while the timer is still paused; CloseMenu then lets the
    // mission run on with the new borders, targets and icons in place.
    StartSecondSubmission();
    CloseMenu();
    return true;
  }
  if (Is(element, "btnMissionBriefingBack") || Is(element, "btnMenuCancel")) {
    SetNext(new cMenuScreen(true));
    return true;
  }
  if (Is(element, "btnMenuContinue")) {
    CloseMenu();
    return true;
  }
  if (Is(element, "btnMenuOptions")) {
    if (m_pGui) m_pGui->SwitchTo("options", GUI_FADE_NONE, GUI_FADE_HIDE);
    // Clears a message left from an earlier Apply, then loads the stored settings, so the panel
    // doesn't show values from a visit that was left without applying.
    SayOnPanel(m_pGui, 0);
    FillOptions();
    return true;
  }
  // Makes two checkboxes behave like one yes/no choice. Each row names the clicked box, the Yes
  // and No boxes of its pair, and the state Yes should take; No gets the opposite. Clicking the No
  // box of the force feedback row unchecks Yes and checks No. Nothing is stored before Apply.
  static const struct {
    const char* name;
    const char* yes;
    const char* no;
    bool checked;
  } kPairs[] = {
      {"chkOptionsVideoFullScreenEffectsYes", "chkOptionsVideoFullScreenEffectsYes",
       "chkOptionsVideoFullScreenEffectsNo", true},
      {"chkOptionsVideoFullScreenEffectsNo", "chkOptionsVideoFullScreenEffectsYes",
       "chkOptionsVideoFullScreenEffectsNo", false},
      {"chkOptionsControlForceFeedbackYes", "chkOptionsControlForceFeedbackYes", "chkOptionsControlForceFeedbackNo",
       true},
      {"chkOptionsControlForceFeedbackNo", "chkOptionsControlForceFeedbackYes", "chkOptionsControlForceFeedbackNo",
       false},
  };
  for (const auto& pair : kPairs)
    if (Is(element, pair.name)) {
      Check(m_pGui, pair.yes, pair.checked);
      Check(m_pGui, pair.no, !pair.checked);
      return true;
    }
  return false;
}

// Previews a moved slider straight on the renderer or sound bank without touching the stored
// settings; StoreOptions does that on Apply. The two sensitivity sliders match no branch and take
// effect only when applied. Returns false in every case.
bool cGameScreen::OnCommand(cGuiElement* element, int code, const char*, int) {
  if (code != GUI_CMD_SLIDER_CHANGED) return false;
  auto* slider = dynamic_cast<cGuiSlider*>(element);
  if (!slider) return false;
  const float value = slider->GetValue();
  if (Is(element, "sldOptionsVideoGamma")) {
    Gamma(value);
  } else if (Is(element, "sldOptionsVideoAnisotropicFiltering")) {
    Vision::Renderer.SetMaxAnisotropy(value);
  } else if (Is(element, "sldOptionsAudioVolumeMusic")) {
    g_App.m_SoundBank->SetGroupVolume(2, value);
  } else if (Is(element, "sldOptionsAudioVolumeEffects")) {
    g_App.m_SoundBank->SetGroupVolume(1, value);
    // The effects slider also governs the mission sounds once the menu closes, but they must stay
    // silent as long as a page is open.
    g_App.m_SoundBank->SetGroupVolume(kMissionSoundGroup, 0.0f);
  }
  return false;
}

// Loads the panel from the stored settings. Both boxes of a pair are set from the same flag, so
// exactly one of them is checked. The ranges given here also bound what StoreOptions can read
// back, for example 0.25 to 1.75 for the sensitivities.
void cGameScreen::FillOptions() {
  Check(m_pGui, "chkOptionsControlForceFeedbackNo", !g_App.m_bControlEnableForceFeedback);
  Check(m_pGui, "chkOptionsControlForceFeedbackYes", g_App.m_bControlEnableForceFeedback);
  Check(m_pGui, "chkOptionsVideoFullScreenEffectsNo", !g_App.m_bGraphicUseBloom);
  Check(m_pGui, "chkOptionsVideoFullScreenEffectsYes", g_App.m_bGraphicUseBloom);
  SetSlider(m_pGui, "sldOptionsAudioVolumeEffects", 0.0f, 1.0f, g_App.m_fMediaEffectVolume);
  SetSlider(m_pGui, "sldOptionsAudioVolumeMusic", 0.0f, 1.0f, g_App.m_fMediaMusicVolume);
  SetSlider(m_pGui, "sldOptionsControlControllerSensitivity", 0.25f, 1.75f, g_App.m_fControlJoystickSensitivity);
  SetSlider(m_pGui, "sldOptionsControlMouseSensitivity", 0.25f, 1.75f, g_App.m_fControlMouseSensitivity);
  // Gamma runs backwards: the left end is the brightest setting.
  SetSlider(m_pGui, "sldOptionsVideoGamma", 1.75f, 0.25f, g_App.m_fGraphicGamma);
  SetSlider(m_pGui, "sldOptionsVideoAnisotropicFiltering", 1.0f, 256.0f, g_App.m_fGraphicMaxAnisotropy);
}

// Puts the stored settings back in force after a preview. Bloom and force feedback are left out
// because OnCommand never previews them, so there is nothing to take back. The mission group is
// kept at zero for the open page; CloseMenu raises it.
void cGameScreen::ApplyStoredOptions() {
  g_App.m_SoundBank->SetGroupVolume(2, g_App.m_fMediaMusicVolume);
  g_App.m_SoundBank->SetGroupVolume(1, g_App.m_fMediaEffectVolume);
  g_App.m_SoundBank->SetGroupVolume(kMissionSoundGroup, 0.0f);
  g_App.m_Input->SetSensitivity(1, g_App.m_fControlMouseSensitivity);
  g_App.m_Input->SetSensitivity(4, g_App.m_fControlJoystickSensitivity);
  Vision::Renderer.SetMaxAnisotropy(g_App.m_fGraphicMaxAnisotropy);
  Gamma(g_App.m_fGraphicGamma);
}

// Copies the panel into g_App without putting anything into effect. For each pair only the Yes box
// is read, which is enough because the No box always mirrors it.
void cGameScreen::StoreOptions() {
  g_App.m_bControlEnableForceFeedback = Checked(m_pGui, "chkOptionsControlForceFeedbackYes");
  g_App.m_bGraphicUseBloom = Checked(m_pGui, "chkOptionsVideoFullScreenEffectsYes");
  g_App.m_fMediaEffectVolume = SliderValue(m_pGui, "sldOptionsAudioVolumeEffects", g_App.m_fMediaEffectVolume);
  g_App.m_fMediaMusicVolume = SliderValue(m_pGui, "sldOptionsAudioVolumeMusic", g_App.m_fMediaMusicVolume);
  g_App.m_fControlJoystickSensitivity =
      SliderValue(m_pGui, "sldOptionsControlControllerSensitivity", g_App.m_fControlJoystickSensitivity);
  g_App.m_fControlMouseSensitivity =
      SliderValue(m_pGui, "sldOptionsControlMouseSensitivity", g_App.m_fControlMouseSensitivity);
  g_App.m_fGraphicGamma = SliderValue(m_pGui, "sldOptionsVideoGamma", g_App.m_fGraphicGamma);
  g_App.m_fGraphicMaxAnisotropy =
      SliderValue(m_pGui, "sldOptionsVideoAnisotropicFiltering", g_App.m_fGraphicMaxAnisotropy);
}

// Puts the newly stored settings into effect, including the bloom choice that has no preview.
void cGameScreen::ApplyOptions() {
  g_App.m_SoundBank->SetGroupVolume(2, g_App.m_fMediaMusicVolume);
  g_App.m_SoundBank->SetGroupVolume(1, g_App.m_fMediaEffectVolume);
  g_App.m_SoundBank->SetGroupVolume(kMissionSoundGroup, 0.0f);
  g_App.m_Input->SetSensitivity(1, g_App.m_fControlMouseSensitivity);
  g_App.m_Input->SetSensitivity(4, g_App.m_fControlJoystickSensitivity);
  Vision::Renderer.SetMaxAnisotropy(g_App.m_fGraphicMaxAnisotropy);
  // The scene view exists only while bloom is on. It is created when there is none and deleted
  // when there is one, so pressing Apply repeatedly neither builds a second view nor frees one
  // twice. The pointer is cleared because its being null is what the next call tests.
  if (!g_App.m_bGraphicUseBloom) {
    if (g_App.m_pSceneView) {
      IngameWorld::DeleteSceneView(g_App.m_pSceneView);
      g_App.m_pSceneView = nullptr;
    }
  } else if (!g_App.m_pSceneView) {
    g_App.m_pSceneView = IngameWorld::CreateSceneView(4, 0.3f, 0.25f, 5.0f, 4.0f);
  }
}

// Moves the companion list, which holds the second submission's records, into the main list. With
// keep the records already there remain and the new ones join them; without it the old ones are
// dropped. The companion ends up empty, so this may run only once per pair: a second call without
// keep would leave the main list empty too.
void cGameScreen::MergeEntityLists(cEntityListPair& pair, bool keep) {
  if (keep) {
    for (cTerrainObjectInstance* record : pair.m_Companion.Items()) pair.m_List.Add(record);
  } else {
    // Dropped records lose their two lowest flag bits and keep the rest, so flags of 7 become 4.
    // This has to happen before Clear, after which the list no longer leads to them.
    for (cTerrainObjectInstance* record : pair.m_List.Items()) record->SetFlags(record->GetFlags() & ~3u);
    pair.m_List.Clear();
    for (cTerrainObjectInstance* record : pair.m_Companion.Items()) pair.m_List.Add(record);
  }
  pair.m_Companion.Clear();
}

// Takes the record out if it is listed and does nothing otherwise. The search ends with the first
// match, so the loop never goes on over a list that has just changed, and a second entry of the
// same record would stay.
void cGameScreen::RemoveFromEntityList(cEntityList& list, cTerrainObjectInstance* record) {
  const std::vector<cTerrainObjectInstance*>& items = list.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == record) {
      // A match in a list of one entry leaves nothing behind, so the whole list is cleared.
      if (items.size() < 2)
        list.Clear();
      else
        list.RemoveFirst(record);
      return;
    }
}

// Switches the mission over to its second part: borders first, then the entity lists, then the
// goals and counts derived from those lists. The current submission must already be set to 1 by
// the caller; with any other number only the HUD icons are set up again.
void cGameScreen::StartSecondSubmission() {
  SetupHudIcons();
  if (g_App.m_GameState->m_iCurrentSubMission != 1) return;
  cEntityLists& lists = g_App.m_EntityLists;
  // The second submission plays between its own borders: without this the
  // first submission's limits would hold the helicopter out of its part of
  // the strip.
  cBorderEntity::ClearBorders();
  for (cTerrainObjectInstance* record : lists.m_BorderList.Items()) {
    // A border's limits can be read only from a live entity. Records that have none are realized
    // for the moment and released again below, while those already live are left as they were. A
    // record that can't be realized adds no border.
    const bool live = record->GetEntity() != nullptr;
    if (!live && !record->Realize()) continue;
    cEntityInterface* entity = record->GetEntity();
    cBorderEntity::AddBorder(entity ? dynamic_cast<cBorderEntity*>(entity->GetEngineEntity()) : nullptr);
    if (!live) record->Release();
  }
  // Targets, bridges and friends belong to one submission, so the new ones replace the old. The
  // lists in the next loop are added to, so convoys, enemies, platforms, hostages, power-ups and
  // destroyables left over from the first part stay in play.
  for (cEntityListPair* pair :
       {&lists.m_BridgeList, &lists.m_PrimaryTargetList, &lists.m_SecondaryTargetList, &lists.m_FriendList})
    MergeEntityLists(*pair, false);
  for (cEntityListPair* pair : {&lists.m_ConvoyList, &lists.m_EnemyList, &lists.m_PlatformList, &lists.m_HostageList,
                                &lists.m_PowerUpList, &lists.m_DestroyableList})
    MergeEntityLists(*pair, true);

  // Counted only after the merge, when the lists hold the new targets. Having no targets isn't
  // enough for the primary goal: with an empty list and 2 hostages required it is still open. The
  // secondary goal depends on its list alone.
  m_bPrimaryDone = lists.m_PrimaryTargetList.m_List.GetSize() == 0 && m_iHostagesRequired[1] == 0;
  m_bSecondaryDone = lists.m_SecondaryTargetList.m_List.GetSize() == 0;
  Counters().m_bPrimaryFailed = Counters().m_bSecondaryFailed = false;
  m_bObjectivesPending = !(m_bPrimaryDone && m_bSecondaryDone);
  // Primary and secondary targets share one count: 3 and 2 give 5.
  m_iTargetCount = lists.m_PrimaryTargetList.m_List.GetSize() + lists.m_SecondaryTargetList.m_List.GetSize();
  m_iFriendCount = lists.m_FriendList.m_List.GetSize();

  // The two crew icons exclude each other. The warning one shows when hostages must be rescued,
  // the plain one when there are some but none are required; with neither, both are hidden.
  if (m_pCrewIcon) m_pCrewIcon->SetVisible(m_iHostagesRequired[1] == 0 && lists.m_HostageList.m_List.GetSize() > 0);
  if (m_pCrewWarnIcon) m_pCrewWarnIcon->SetVisible(m_iHostagesRequired[1] > 0);
  // A power-up still running from the first part ends here and is not carried over.
  Counters().m_fPowerUpTimeLeft = 0.0f;
  Counters().m_iPowerUpKind = 0;
}
