#pragma once
// What the screens share for the widgets they look up by name: every lookup
// is checked, and an element that is missing or of another type is skipped.
#include <string>

#include "game/gui/gui_element.h"
#include "game/gui/gui_listener.h"

namespace ScreenWidgets {

// The language text of an id; "" without a language table.
const char* Text(int id);
// A language text used as the format of `conversions` integers ("%i" or
// "%d", "%%" allowed); the built-in fallback when it holds anything else,
// since the file holding the texts is replaceable. At most 127 characters.
std::string FormatText(int textId, const char* fallback, int conversions, int a, int b = 0);

template <class T>
T* As(cGuiElement* element) {
  return dynamic_cast<T*>(element);
}

inline cGuiElement* Child(cGuiElement* page, const char* name) { return page ? page->FindChild(name) : nullptr; }

// A button's caption, and the listener when one is given.
void Caption(cGuiElement* page, const char* name, const char* text, cGuiListener* listener);
void Caption(cGuiElement* page, const char* name, int textId, cGuiListener* listener);
void LabelText(cGuiElement* page, const char* name, const char* text);
void LabelText(cGuiElement* page, const char* name, int textId);
void Listen(cGuiElement* page, const char* name, cGuiListener* listener);
bool Checked(cGuiElement* page, const char* name);
void SetChecked(cGuiElement* page, const char* name, bool checked);
float SliderValue(cGuiElement* page, const char* name, float fallback);

}  // namespace ScreenWidgets
