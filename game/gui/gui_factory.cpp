/*
 * Maps the type name of a GUI element to a newly allocated object of the matching class.
 */
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_slider.h"
#include "game/gui/gui_xml.h"

// The new element has a null name and has loaded nothing yet; filling it from XML is a separate
// step. A type name that is missing or matches none of the comparisons gives null, so the result
// has to be tested before use. A new widget type needs its own line here.
cGuiElement* CreateGuiElement(cGuiManager* manager, cGuiElement* parent, const char* type) {
  if (!type) return nullptr;
  if (GuiSameText(type, "window")) return new cGuiElement(manager, nullptr, parent);
  if (GuiSameText(type, "picture")) return new cGuiPicture(manager, nullptr, parent);
  if (GuiSameText(type, "label")) return new cGuiLabel(manager, nullptr, parent);
  if (GuiSameText(type, "button")) return new cGuiButton(manager, nullptr, parent);
  if (GuiSameText(type, "edit")) return new cGuiEdit(manager, nullptr, parent);
  if (GuiSameText(type, "checkbox")) return new cGuiCheckbox(manager, nullptr, parent);
  if (GuiSameText(type, "enumerator")) return new cGuiEnumerator(manager, nullptr, parent);
  if (GuiSameText(type, "slider")) return new cGuiSlider(manager, nullptr, parent);
  if (GuiSameText(type, "inputassoc")) return new cGuiInputAssoc(manager, nullptr, parent);
  return nullptr;
}
