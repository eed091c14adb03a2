// The audio and control options pages of the menu: the volume preview, the
// working copies of the bindings and use flags, the capture of a new control
// and Apply writing options.dat and controls.map.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/app/settings_store.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_slider.h"
#include "game/screens/menu_screen.h"
#include "game/screens/screen_widgets.h"
#include "game/screens/menu_screen_testing.h"
#include "platform/engine/screen_mask.h"

namespace {

using namespace ScreenWidgets;

// While this is set, Detect returns its answer and leaves the input manager alone; null means the
// real devices are asked.
MenuScreenTesting::DetectSource g_DetectSource = nullptr;

// The keyboard's Escape key, as the keyboard device numbers its buttons.
constexpr int kEscapeKey = 0x01;

// Passes over a page that has no slider of this name, so callers need not check for it first.
void SetSlider(cGuiElement* page, const char* name, float min, float max, float value) {
  if (auto* slider = As<cGuiSlider>(Child(page, name))) {
    slider->SetRange(min, max);
    slider->SetValue(value);
  }
}

// One poll for a control in use. The two name buffers live only for this call, so the names are
// copied into the result's strings, which can then be kept from one poll to the next.
cMenuDetectedControl Detect() {
  if (g_DetectSource) return g_DetectSource();
  cMenuDetectedControl c;
  char deviceName[INPUT_CONTROL_NAME_SIZE] = {}, controlName[INPUT_CONTROL_NAME_SIZE] = {};
  // The mouse's movement is no control to bind: the pointer is hidden
  // during a capture, and any nudge of it would be taken at once.
  c.m_bDetected = g_App.m_Input->DetectControl(&c.m_Id, deviceName, &c.m_iType, controlName, &c.m_iKind, &c.m_iIndex,
                                               &c.m_fValue, false);
  c.m_DeviceName = deviceName;
  c.m_ControlName = controlName;
  return c;
}

// The value must match exactly too, so an axis that has moved from 0.6 to 0.7 counts as another
// control. m_bDetected is not compared: the caller has to know already that something was
// detected.
bool SameControl(const cMenuDetectedControl& a, const cMenuDetectedControl& b) {
  return std::memcmp(a.m_Id.bytes, b.m_Id.bytes, INPUT_DEVICE_ID_SIZE) == 0 && a.m_DeviceName == b.m_DeviceName &&
         a.m_iType == b.m_iType && a.m_ControlName == b.m_ControlName && a.m_iKind == b.m_iKind &&
         a.m_iIndex == b.m_iIndex && a.m_fValue == b.m_fValue;
}

// The row digit at the end of a key-association field's name.
int RowOfField(const cGuiElement* field) {
  // A missing field or name is treated as an empty name and ends in -1, like a name without a
  // closing digit; "iasOptionsControlKeyAssoc3" gives 3.
  const char* name = field && field->GetName() ? field->GetName() : "";
  const std::size_t n = std::strlen(name);
  return n && name[n - 1] >= '0' && name[n - 1] <= '9' ? name[n - 1] - '0' : -1;
}

}  // namespace

namespace MenuScreenTesting {
// Passing null puts Detect back on the input manager.
void SetDetectSource(DetectSource source) { g_DetectSource = source; }
}  // namespace MenuScreenTesting

// The position in the table is the action number and the value its language text, so the order
// matters and the ids need not ascend: action 5 is text 1135. A number outside 0 to 9 gets text
// 1111 instead of reading past the table.
const char* GetControlActionName(int action) {
  static const int kIds[10] = {1086, 1087, 1088, 1089, 1090, 1135, 1133, 1134, 1092, 1091};
  return Text(action >= 0 && action < 10 ? kIds[action] : 1111);
}

// Splits the circle into eight sectors of 45 degrees, each starting at its own angle: 90 / 45 = 2
// gives text 1104, and so does every angle up to just below 135. Full turns drop out first, so 450
// is read as 90.
const char* GetPovDirectionName(float angle) {
  static const int kIds[8] = {1106, 1105, 1104, 1100, 1099, 1098, 1097, 1096};
  const float f = std::fmod(angle, 360.0f) / 45.0f;
  // Has to come before the cast: converting NaN to int is undefined, and fmod also turns an
  // infinite angle into NaN.
  if (!std::isfinite(f)) return Text(1111);
  const int sector = static_cast<int>(f);
  return Text(sector >= 0 && sector < 8 ? kIds[sector] : 1111);
}

// Makes the menu the listener of the page's controls, which brings their events to
// OnOptionsPageMouseDown and OnOptionsPageCommand, and shows the force feedback choice only when a
// device for it is present. Elements the page lacks are skipped.
void cMenuScreen::BuildControlPage(cGuiElement* page) {
  for (const char* name : {"sldOptionsControlControllerSensitivity", "sldOptionsControlMouseSensitivity",
                           "chkOptionsControlForceFeedbackYes", "chkOptionsControlForceFeedbackNo",
                           "chkOptionsControlUseDeviceYes", "chkOptionsControlUseDeviceNo", "enumOptionsControlDevice",
                           "btnOptionsControlKeyAssocUp", "btnOptionsControlKeyAssocDown"})
    if (cGuiElement* e = Child(page, name)) e->SetListener(this);
  // The page shows five actions at a time. The digit closing each field's name is its row, which
  // RowOfField reads back when a capture starts and ends.
  for (int i = 0; i < 5; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "iasOptionsControlKeyAssoc%i", i);
    if (cGuiElement* e = Child(page, name)) e->SetListener(this);
  }
  // Asked once here; a device that appears later does not bring these elements back until this
  // runs again.
  const bool feedback = g_App.m_Input->HasForceFeedbackDevice();
  for (const char* name : {"lblOptionsControlForceFeedback", "lblOptionsControlForceFeedbackYes",
                           "lblOptionsControlForceFeedbackNo", "chkOptionsControlForceFeedbackYes",
                           "chkOptionsControlForceFeedbackNo"})
    if (cGuiElement* e = Child(page, name)) e->SetVisible(feedback);
}

// Sets the sliders from the volumes in g_App. The preview while dragging changes only the sound
// bank, so this brings back the last applied values, not the ones being tried out.
void cMenuScreen::FillAudioOptions() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsAudio") : nullptr;
  if (!page) return;
  SetSlider(page, "sldOptionsAudioVolumeMusic", 0, 1, g_App.m_fMediaMusicVolume);
  SetSlider(page, "sldOptionsAudioVolumeEffects", 0, 1, g_App.m_fMediaEffectVolume);
}

// Each volume goes to three places: g_App, which the page is filled from, the sound bank, where it
// is heard, and the settings, which are saved to the file. Group 2 is music and group 1 effects,
// as in the preview.
void cMenuScreen::ApplyAudioOptions() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsAudio") : nullptr;
  if (!page) return;
  g_App.m_fMediaMusicVolume = SliderValue(page, "sldOptionsAudioVolumeMusic", g_App.m_fMediaMusicVolume);
  g_App.m_SoundBank->SetGroupVolume(2, g_App.m_fMediaMusicVolume);
  g_App.m_fMediaEffectVolume = SliderValue(page, "sldOptionsAudioVolumeEffects", g_App.m_fMediaEffectVolume);
  g_App.m_SoundBank->SetGroupVolume(1, g_App.m_fMediaEffectVolume);
  g_App.m_Settings.SetFloat("MediaMusicVolume", g_App.m_fMediaMusicVolume, false);
  g_App.m_Settings.SetFloat("MediaEffectVolume", g_App.m_fMediaEffectVolume, false);
  // The result of saving only chooses the message, 1060 or 1141; the new volumes stay in force for
  // this run either way.
  ShowApplyMessage(g_App.m_Settings.Save(DataPath("options.dat")) ? 1060 : 1141);
}

// Starts the page afresh from the live input state: a running capture is dropped, the list scrolls
// to the top and edits not yet applied are lost. The selected device is the one thing kept.
void cMenuScreen::FillControlOptions() {
  const int device = m_iControlDevice;
  m_pCaptureField = nullptr;
  m_bKeyCapture = false;
  m_iControlFirstRow = 0;
  for (auto& action : m_ControlBindings)
    for (auto& slot : action) slot = cInputActionSlot{};
  for (bool& use : m_ControlUseDevice) use = false;
  m_HeldControl = cMenuDetectedControl{};
  m_fSavedCursorX = m_fSavedCursorY = 0;
  m_iControlDevice = device;

  cGuiElement* page = m_pGui ? m_pGui->Find("optionsControl") : nullptr;
  if (!page) return;
  cInputManager& input = *g_App.m_Input;
  std::string items;
  // Stops at the first empty record instead of skipping it, so an entry's position in the list
  // equals its device record number. m_iControlDevice is used as both.
  for (int r = 0; r < INPUT_MAX_DEVICES; ++r) {
    cInputDevice* d = input.GetDeviceRecord(r).m_pDevice;
    if (!d) break;
    const std::string item = std::string(d->GetName() ? d->GetName() : "") + ";";
    // Keeps the list text within 1023 characters by leaving out whole names: the first device that
    // does not fit ends the list.
    if (items.size() + item.size() > 1023) break;
    items += item;
  }
  if (auto* list = As<cGuiEnumerator>(Child(page, "enumOptionsControlDevice"))) {
    // The former value is put back afterwards rather than false, so a caller that had already set
    // the guard still has it set.
    const bool guard = s_bMenuEnumGuard;
    s_bMenuEnumGuard = true;
    list->SetItems(items.empty() ? "-" : items.c_str());
    list->SetIndex(m_iControlDevice);
    s_bMenuEnumGuard = guard;
  }
  // From here on captures edit this copy, and the input manager keeps its bindings until
  // ApplyControlOptions writes the copy back. The slots carry device pointers, and later code
  // finds a device's slot by comparing them.
  for (int a = 0; a < kControlActions; ++a)
    for (int s = 0; s < INPUT_MAX_DEVICES; ++s) m_ControlBindings[a][s] = input.GetActionRecord(a).m_Slots[s];
  for (int r = 0; r < INPUT_MAX_DEVICES; ++r) m_ControlUseDevice[r] = input.GetDeviceRecord(r).m_bEnabled != 0;
  // Both sensitivities run from 0.25 to 1.75, which puts the factor 1 in the middle of the slider.
  SetSlider(page, "sldOptionsControlControllerSensitivity", 0.25f, 1.75f, g_App.m_fControlJoystickSensitivity);
  SetSlider(page, "sldOptionsControlMouseSensitivity", 0.25f, 1.75f, g_App.m_fControlMouseSensitivity);
  SetChecked(page, "chkOptionsControlForceFeedbackYes", g_App.m_bControlEnableForceFeedback);
  SetChecked(page, "chkOptionsControlForceFeedbackNo", !g_App.m_bControlEnableForceFeedback);
  RefreshControlRows();
}

// Null when the index is out of range or its record holds no device; callers must check.
cInputDevice* cMenuScreen::SelectedControlDevice() const {
  if (m_iControlDevice < 0 || m_iControlDevice >= INPUT_MAX_DEVICES) return nullptr;
  return g_App.m_Input->GetDeviceRecord(m_iControlDevice).m_pDevice;
}

// Names all bindings the action has on the selected device, taken from the working copy so that
// unapplied changes show. Each one adds its name, a direction for axes and POVs, and text 1109 as
// separator. An empty result means nothing is bound.
std::string cMenuScreen::BindingText(int action) const {
  cInputDevice* device = SelectedControlDevice();
  // Without a device there is nothing to name.
  if (!device || action < 0 || action >= kControlActions) return {};
  const int type = device->GetType();
  // The first four actions cannot be bound on a mouse; StartCapture turns the same ones away.
  if ((type & INPUT_DEVICE_MOUSE) && action <= 3) return "-";
  std::string text;
  for (const cInputActionSlot& slot : m_ControlBindings[action]) {
    if (slot.m_pDevice != device) continue;
    for (const cInputBinding& b : slot.m_Bindings) {
      const char* name = nullptr;
      std::string suffix;
      if (b.m_nKind == INPUT_BINDING_AXIS) {
        name = device->GetAxisName(b.m_nIndex);
        // The upper limit is enough to tell the direction: AssignCapturedControl stores a
        // deflection of -1 as -2 to -0.5 and one of +1 as 0.5 to 2.
        suffix = b.m_fMax >= 0 ? "+" : "-";
      } else if (b.m_nKind == INPUT_BINDING_BUTTON) {
        name = device->GetButtonName(b.m_nIndex);
      } else if (b.m_nKind == INPUT_BINDING_POV) {
        name = device->GetPOVName(b.m_nIndex);
        // The middle of the range is the angle that was captured: 85 to 95 gives 90.
        suffix = GetPovDirectionName((b.m_fMin + b.m_fMax) / 2);
      }
      // Empty binding places end here too, as no kind matched and the name is still null.
      if (!name || !*name) continue;
      text += name;
      text += " ";
      if (!suffix.empty()) text += suffix + " ";
      text += Text(1109);
      text += " ";
    }
  }
  // Takes off the separator after the last name. With "," as text 1109, "A , B , " becomes "A , B
  // " and the loop below removes the remaining space. The size check keeps the subtraction from
  // wrapping below zero.
  if (text.size() > 1) text.resize(text.size() - 2);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > 1023) text.resize(1023);
  return text;
}

// Redraws the use flag and the five rows from the working copies. It has to follow each change of
// device, scroll position or binding, since the elements do not track those by themselves.
void cMenuScreen::RefreshControlRows() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsControl") : nullptr;
  if (!page) return;
  cInputDevice* device = SelectedControlDevice();
  const int type = device ? device->GetType() : 0;
  const bool keyboard = (type & INPUT_DEVICE_KEYBOARD) != 0;
  // The use choice is hidden for a keyboard. With no device selected the type is 0 and the choice
  // stays visible.
  for (const char* name : {"lblOptionsControlUseDevice", "lblOptionsControlUseDeviceYes", "lblOptionsControlUseDeviceNo",
                           "chkOptionsControlUseDeviceYes", "chkOptionsControlUseDeviceNo"})
    if (cGuiElement* e = Child(page, name)) e->SetVisible(!keyboard);
  const bool use = m_iControlDevice >= 0 && m_iControlDevice < INPUT_MAX_DEVICES && m_ControlUseDevice[m_iControlDevice];
  SetChecked(page, "chkOptionsControlUseDeviceYes", use);
  SetChecked(page, "chkOptionsControlUseDeviceNo", !use);
  for (int i = 0; i < 5; ++i) {
    // Row 2 with the list scrolled to 5 shows action 7.
    const int action = i + m_iControlFirstRow;
    char name[64];
    std::snprintf(name, sizeof name, "lblOptionsControlKeyAssoc%i", i);
    if (auto* label = As<cGuiLabel>(Child(page, name))) label->SetText(GetControlActionName(action));
    std::snprintf(name, sizeof name, "iasOptionsControlKeyAssoc%i", i);
    if (auto* field = As<cGuiInputAssoc>(Child(page, name))) {
      const std::string text = BindingText(action);
      // An empty caption is replaced by text 1095, so an unbound action still shows something.
      field->SetCaption(text.empty() ? Text(1095) : text.c_str());
    }
  }
}

// Begins waiting for a control for the clicked row. It returns without changing anything when the
// field has no row, no device is selected, the action is fixed on a mouse or no binding place is
// free. UpdateKeyCapture then does the waiting and EndCapture undoes the state set here.
void cMenuScreen::StartCapture(cGuiElement* field) {
  const int row = RowOfField(field);
  cInputDevice* device = SelectedControlDevice();
  if (row < 0 || !device) return;
  const int action = row + m_iControlFirstRow;
  if (action < 0 || action >= kControlActions) return;
  if ((device->GetType() & INPUT_DEVICE_MOUSE) && action <= 3) return;
  // The selected device needs a slot on this action with at least one empty binding place.
  bool free = false;
  for (const cInputActionSlot& slot : m_ControlBindings[action]) {
    if (slot.m_pDevice != device) continue;
    for (const cInputBinding& b : slot.m_Bindings) free = free || b.m_nKind == INPUT_BINDING_NONE;
  }
  if (!free) return;
  cGuiElement* page = m_pGui->Find("optionsControl");
  for (int i = 0; i < 5; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "iasOptionsControlKeyAssoc%i", i);
    if (auto* f = As<cGuiInputAssoc>(Child(page, name))) f->SetMarked(true);
  }
  m_bKeyCapture = true;
  // Remembers what is already held at this moment, such as the mouse button that clicked the
  // field. Without it the click itself would be captured on the next poll.
  m_HeldControl = Detect();
  if (!m_HeldControl.m_bDetected) m_HeldControl = cMenuDetectedControl{};
  m_pCaptureField = field;
  // Saved before the cursor is moved to -1, -1, off the screen; EndCapture puts it back from here.
  m_fSavedCursorX = m_fCursorX;
  m_fSavedCursorY = m_fCursorY;
  m_fCursorX = m_fCursorY = -1;
  if (m_pCursor) m_pCursor->SetVisible(false);
  if (auto* f = As<cGuiInputAssoc>(field)) f->SetActive(true);
}

// One poll of a running capture, with three outcomes: keep waiting, leave by Escape, or assign the
// control and finish.
void cMenuScreen::UpdateKeyCapture() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsControl") : nullptr;
  if (!page) return;
  const cMenuDetectedControl detected = Detect();
  if (!detected.m_bDetected) {
    // Everything has been released, so the control held at the start may now be pressed again and
    // count.
    m_HeldControl = cMenuDetectedControl{};
    return;
  }
  // Still the control from the start of the capture, not a new press.
  if (SameControl(detected, m_HeldControl)) return;
  m_HeldControl = cMenuDetectedControl{};
  const cInputDeviceRecord* record = m_iControlDevice >= 0 && m_iControlDevice < INPUT_MAX_DEVICES
                                         ? &g_App.m_Input->GetDeviceRecord(m_iControlDevice)
                                         : nullptr;
  // Compared by device id, because detection reports an id and no device pointer.
  const bool fromSelected =
      record && record->m_pDevice && std::memcmp(record->m_Id.bytes, detected.m_Id.bytes, INPUT_DEVICE_ID_SIZE) == 0;
  if (!fromSelected) {
    // A device that never answers would hold the menu in the capture for
    // good: Escape on the keyboard leaves it with the bindings unchanged.
    // On the keyboard's own page Escape is a key like any other.
    if ((detected.m_iType & INPUT_DEVICE_KEYBOARD) && detected.m_iKind == INPUT_BINDING_BUTTON &&
        detected.m_iIndex == kEscapeKey)
      EndCapture(page);
    // A control of any other device is ignored and the capture goes on.
    return;
  }
  // Row 3 with the list scrolled to 2 is action 5. This must run before EndCapture, which clears
  // the field the row is read from.
  AssignCapturedControl(RowOfField(m_pCaptureField) + m_iControlFirstRow, detected.m_Id, detected.m_iKind,
                        detected.m_iIndex, detected.m_fValue);
  RefreshControlRows();
  EndCapture(page);
}

// Takes back what StartCapture set, both after an assignment and after Escape; the bindings are
// not touched here.
void cMenuScreen::EndCapture(cGuiElement* page) {
  for (int i = 0; i < 5; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "iasOptionsControlKeyAssoc%i", i);
    if (auto* f = As<cGuiInputAssoc>(Child(page, name))) f->SetMarked(false);
  }
  // The field is released while the pointer to it is still there; it is cleared just below.
  if (auto* f = As<cGuiInputAssoc>(m_pCaptureField)) f->SetActive(false);
  m_bKeyCapture = false;
  m_pCaptureField = nullptr;
  m_fCursorX = m_fSavedCursorX;
  m_fCursorY = m_fSavedCursorY;
  if (m_pCursor) {
    m_pCursor->SetPos(m_fCursorX, m_fCursorY);
    m_pCursor->SetVisible(true);
  }
}

// Gives the control to the action in the working copy only. The action's former bindings on that
// device are replaced, and other actions lose the same control, so one press does not set off two
// actions. An unknown action or device changes nothing.
void cMenuScreen::AssignCapturedControl(int action, const InputDeviceId& id, int kind, int index, float value) {
  if (action < 0 || action >= kControlActions) return;
  cInputDevice* device = g_App.m_Input->GetDevice(id.bytes);
  if (!device) return;
  for (int r = 0; r < kControlActions; ++r) {
    for (cInputActionSlot& slot : m_ControlBindings[r]) {
      if (slot.m_pDevice != device) continue;
      for (cInputBinding& b : slot.m_Bindings) {
        if (r == action) {
          b = cInputBinding{};
        } else if (b.m_nKind == kind && b.m_nIndex == index && b.m_fMin <= value && value <= b.m_fMax) {
          // The value has to lie in the stored range as well, so binding the positive half of an
          // axis leaves another action's negative half alone.
          b = cInputBinding{};
        }
      }
    }
  }
  for (cInputActionSlot& slot : m_ControlBindings[action]) {
    if (slot.m_pDevice != device) continue;
    for (cInputBinding& b : slot.m_Bindings) {
      if (b.m_nKind != INPUT_BINDING_NONE) continue;
      b.m_nKind = kind;
      b.m_nIndex = index;
      if (kind == INPUT_BINDING_AXIS) {
        // The range runs from half to double the captured deflection: 0.8 gives 0.4 to 1.6. For
        // -0.8 the double, -1.6, is the smaller number, so fmin and fmax are needed to keep the
        // limits in order.
        b.m_fMin = std::fmin(value * 0.5f, value * 2.0f);
        b.m_fMax = std::fmax(value * 0.5f, value * 2.0f);
      } else if (kind == INPUT_BINDING_BUTTON) {
        b.m_fMin = 0;
        b.m_fMax = 1;
      } else if (kind == INPUT_BINDING_POV) {
        // Five degrees either way, so a captured 90 answers from 85 to 95.
        b.m_fMin = value - 5;
        b.m_fMax = value + 5;
      } else {
        b.m_fMin = b.m_fMax = 0;
      }
      // One capture fills one place; going on would write the control into the remaining free
      // places too.
      return;
    }
    return;
  }
}

// Makes the working copies live: all old bindings go first, then the edited ones are bound, then
// use flags and sensitivities follow and the bindings are saved.
void cMenuScreen::ApplyControlOptions() {
  cGuiElement* page = m_pGui ? m_pGui->Find("optionsControl") : nullptr;
  cInputManager& input = *g_App.m_Input;
  for (int a = 0; a < kControlActions; ++a) {
    // Held by value on purpose: UnbindControl changes the live record while these loops are still
    // walking through its bindings.
    const cInputAction live = input.GetActionRecord(a);
    for (const cInputActionSlot& slot : live.m_Slots)
      for (const cInputBinding& b : slot.m_Bindings) {
        if (b.m_nKind == INPUT_BINDING_NONE) continue;
        for (int r = 0; r < INPUT_MAX_DEVICES && input.GetDeviceRecord(r).m_pDevice; ++r)
          input.UnbindControl(input.GetDeviceRecord(r).m_Id.bytes, a, b.m_nKind, b.m_nIndex, b.m_fMin, b.m_fMax);
      }
  }
  // A separate pass after all the unbinding. Done action by action, a control moved from a later
  // action to an earlier one would be bound first and could then be hit by the unbinding of its
  // old place.
  for (int a = 0; a < kControlActions; ++a)
    for (int r = 0; r < INPUT_MAX_DEVICES && input.GetDeviceRecord(r).m_pDevice; ++r) {
      const cInputDeviceRecord& record = input.GetDeviceRecord(r);
      for (const cInputActionSlot& slot : m_ControlBindings[a]) {
        if (slot.m_pDevice != record.m_pDevice) continue;
        for (const cInputBinding& b : slot.m_Bindings)
          if (b.m_nKind != INPUT_BINDING_NONE)
            input.BindControl(record.m_Id.bytes, a, b.m_nKind, b.m_nIndex, b.m_fMin, b.m_fMax);
      }
    }
  for (int r = 0; r < INPUT_MAX_DEVICES; ++r) input.GetDeviceRecord(r).m_bEnabled = m_ControlUseDevice[r] ? 1 : 0;
  if (page) {
    g_App.m_bControlEnableForceFeedback = Checked(page, "chkOptionsControlForceFeedbackYes");
    g_App.m_fControlJoystickSensitivity =
        SliderValue(page, "sldOptionsControlControllerSensitivity", g_App.m_fControlJoystickSensitivity);
    g_App.m_fControlMouseSensitivity = SliderValue(page, "sldOptionsControlMouseSensitivity", g_App.m_fControlMouseSensitivity);
  }
  input.SetSensitivity(1, g_App.m_fControlMouseSensitivity);
  input.SetSensitivity(4, g_App.m_fControlJoystickSensitivity);
  // Saving decides only which message appears; the bindings are already in use by then.
  ShowApplyMessage(input.SaveBindings(DataPath("controls.map")) ? 1060 : 1141);
}

// Picks the reaction by the element's name and returns true once it is handled. Names not known
// here are passed on to the video page.
bool cMenuScreen::OnOptionsPageMouseDown(cGuiElement* element) {
  auto is = [&](const char* n) { return element->IsNamed(n); };
  cGuiElement* control = m_pGui->Find("optionsControl");
  if (is("btnOptionsAudioBack")) {
    // Ends the preview: the sliders may have changed what is heard, while g_App still holds the
    // applied volumes.
    g_App.m_SoundBank->SetGroupVolume(2, g_App.m_fMediaMusicVolume);
    g_App.m_SoundBank->SetGroupVolume(1, g_App.m_fMediaEffectVolume);
    SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
    return true;
  }
  if (is("btnOptionsAudioStandard")) {
    FillAudioOptions();
    return true;
  }
  if (is("btnOptionsAudioApply")) {
    ApplyAudioOptions();
    return true;
  }
  const char* name = element->GetName() ? element->GetName() : "";
  // Compares just the 25 characters before the row digit, so one test covers all five fields.
  if (strncasecmp(name, "iasOptionsControlKeyAssoc", 25) == 0) {
    StartCapture(element);
    return true;
  }
  if (is("btnOptionsControlKeyAssocUp")) {
    if (m_iControlFirstRow > 0) {
      --m_iControlFirstRow;
      RefreshControlRows();
    }
    return true;
  }
  if (is("btnOptionsControlKeyAssocDown")) {
    // Scrolled to 5, the five rows show actions 5 to 9, the last ones with a name.
    if (m_iControlFirstRow < 5) {
      ++m_iControlFirstRow;
      RefreshControlRows();
    }
    return true;
  }
  if (is("chkOptionsControlForceFeedbackYes") || is("chkOptionsControlForceFeedbackNo")) {
    const bool yes = is("chkOptionsControlForceFeedbackYes");
    // The pair of boxes itself holds this choice until ApplyControlOptions reads it.
    SetChecked(control, "chkOptionsControlForceFeedbackYes", yes);
    SetChecked(control, "chkOptionsControlForceFeedbackNo", !yes);
    return true;
  }
  if (is("chkOptionsControlUseDeviceYes") || is("chkOptionsControlUseDeviceNo")) {
    const bool yes = is("chkOptionsControlUseDeviceYes");
    SetChecked(control, "chkOptionsControlUseDeviceYes", yes);
    SetChecked(control, "chkOptionsControlUseDeviceNo", !yes);
    // Unlike force feedback, this flag exists once per device while the page has one pair of
    // boxes, so it is stored at once and survives switching to another device.
    if (m_iControlDevice >= 0 && m_iControlDevice < INPUT_MAX_DEVICES) m_ControlUseDevice[m_iControlDevice] = yes;
    return true;
  }
  if (is("btnOptionsControlBack")) {
    SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
    return true;
  }
  if (is("btnOptionsControlStandard")) {
    // Acts on the live bindings straight away. FillControlOptions must come last, since it copies
    // them into the page; controls.map is not written here.
    g_App.m_Input->ResetBindings();
    BindDefaultControls(*g_App.m_Input, true);
    FillControlOptions();
    return true;
  }
  if (is("btnOptionsControlApply")) {
    ApplyControlOptions();
    return true;
  }
  return OnVideoPageMouseDown(element);
}

// Handles the changes reported by the device list and the volume sliders; other commands go on to
// the video page.
bool cMenuScreen::OnOptionsPageCommand(cGuiElement* element, int code) {
  if (!element) return false;
  if (code == GUI_CMD_ENUM_CHANGED && element->IsNamed("enumOptionsControlDevice")) {
    // The working copies cover all devices, so switching only changes what the rows show and loses
    // no edits.
    if (auto* list = As<cGuiEnumerator>(element)) m_iControlDevice = list->GetIndex();
    RefreshControlRows();
    return true;
  }
  if (code == GUI_CMD_SLIDER_CHANGED) {
    auto* slider = As<cGuiSlider>(element);
    if (slider && element->IsNamed("sldOptionsAudioVolumeMusic")) {
      // A preview that is heard at once. g_App is left alone, so that Back can return to the
      // applied volume.
      g_App.m_SoundBank->SetGroupVolume(2, slider->GetValue());
      return true;
    }
    if (slider && element->IsNamed("sldOptionsAudioVolumeEffects")) {
      g_App.m_SoundBank->SetGroupVolume(1, slider->GetValue());
      return true;
    }
  }
  return OnVideoPageCommand(element, code);
}
