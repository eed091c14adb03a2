/*
 * Defines the callbacks through which GUI elements report refreshes, keys, mouse events and
 * commands. Each default ignores its arguments and answers false, so a receiver overrides just the
 * events it needs. A widget can implement the interface and pass events on to a listener of its
 * own, as the slider does.
 */
#pragma once
// The receiver of GUI element events. Screens and compound widgets implement
// it; every operation answers whether it handled the event.
#include <cstdint>

class cGuiElement;

// Values for the code argument of OnCommand.
constexpr int GUI_CMD_NAVIGATE = 1000;
constexpr int GUI_CMD_ENUM_CHANGED = 2000;
constexpr int GUI_CMD_SLIDER_CHANGED = 3000;

class cGuiListener {
 public:
  // Virtual, so deleting a receiver through this base also runs its own destructor.
  virtual ~cGuiListener() = default;
  virtual bool OnRefresh(cGuiElement* element) { (void)element; return false; }
  virtual bool OnHotKey(cGuiElement* element) { (void)element; return false; }
  virtual bool OnKey(cGuiElement* element, char ch, int keyCode, bool flag1, bool flag2, bool flag3) {
    (void)element; (void)ch; (void)keyCode; (void)flag1; (void)flag2; (void)flag3;
    return false;
  }
  virtual bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) {
    (void)element; (void)x; (void)y; (void)buttons;
    return false;
  }
  virtual bool OnMouseMove(cGuiElement* element, float x, float y, std::uint32_t buttons) {
    (void)element; (void)x; (void)y; (void)buttons;
    return false;
  }
  virtual bool OnMouseLeave(cGuiElement* element, float x, float y, std::uint32_t buttons) {
    (void)element; (void)x; (void)y; (void)buttons;
    return false;
  }
  virtual bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) {
    (void)element; (void)x; (void)y; (void)pressed;
    return false;
  }
  virtual bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) {
    (void)element; (void)x; (void)y; (void)released;
    return false;
  }
  // Check the code before using the text: the slider's change command carries a null text and
  // length 0.
  virtual bool OnCommand(cGuiElement* element, int code, const char* text, int length) {
    (void)element; (void)code; (void)text; (void)length;
    return false;
  }
};
