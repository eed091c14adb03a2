/*
 * Gives the screens null-tolerant access to language texts and to named widgets on a page. Each
 * widget helper finds the child by name, casts it to the expected type where it needs one, and
 * does nothing or returns a default when either step fails.
 */
#include "game/screens/screen_widgets.h"

#include <cstdio>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_slider.h"

namespace ScreenWidgets {

const char* Text(int id) {
  const char* text = g_App.m_pLanguage ? g_App.m_pLanguage->GetString(id) : nullptr;
  return text ? text : "";
}

// The text is scanned before it reaches snprintf, where a wrong conversion would read arguments
// that are not there. With two conversions expected, "%i of %d" passes, while "%s", "%5d", a lone
// "%" at the end or a single "%i" selects the fallback. The fallback itself is not checked, so it
// must fit the integers passed.
std::string FormatText(int textId, const char* fallback, int conversions, int a, int b) {
  const char* format = Text(textId);
  int found = 0;
  bool safe = true;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
    } else if (p[1] == 'i' || p[1] == 'd') {
      ++found;
      ++p;
    } else {
      safe = false;
    }
  }
  if (!safe || found != conversions) format = fallback;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

void Caption(cGuiElement* page, const char* name, const char* text, cGuiListener* listener) {
  auto* button = As<cGuiButton>(Child(page, name));
  if (!button) return;
  button->SetCaption(text);
  // A null listener leaves the button's present one in place.
  if (listener) button->SetListener(listener);
}

void Caption(cGuiElement* page, const char* name, int textId, cGuiListener* listener) {
  Caption(page, name, Text(textId), listener);
}

void LabelText(cGuiElement* page, const char* name, const char* text) {
  if (auto* label = As<cGuiLabel>(Child(page, name))) label->SetText(text);
}

void LabelText(cGuiElement* page, const char* name, int textId) { LabelText(page, name, Text(textId)); }

void Listen(cGuiElement* page, const char* name, cGuiListener* listener) {
  if (cGuiElement* e = Child(page, name)) e->SetListener(listener);
}

bool Checked(cGuiElement* page, const char* name) {
  auto* box = As<cGuiCheckbox>(Child(page, name));
  return box && box->IsChecked();
}

void SetChecked(cGuiElement* page, const char* name, bool checked) {
  if (auto* box = As<cGuiCheckbox>(Child(page, name))) box->SetChecked(checked);
}

float SliderValue(cGuiElement* page, const char* name, float fallback) {
  auto* slider = As<cGuiSlider>(Child(page, name));
  return slider ? slider->GetValue() : fallback;
}

}  // namespace ScreenWidgets
