#pragma once
// Keeps the display alive while a screen loads inside Enter and the frame
// loop does not run: a bar of 15 segments with a percentage text, or a busy
// spot swinging along the bar. Every Draw services the sound plug-in and
// renders and presents one frame of the screen masks by itself, so callers
// draw only between loading steps.
#include <string>

class cBitmapFont;
class cTextObject;
class cSpriteSheet;

class cLoadingOverlay {
 public:
  static constexpr int kSegments = 15;
  static constexpr int kFullFrame = 1;
  static constexpr int kEmptyFrame = 10;

  cLoadingOverlay() = default;
  ~cLoadingOverlay();
  cLoadingOverlay(const cLoadingOverlay&) = delete;
  cLoadingOverlay& operator=(const cLoadingOverlay&) = delete;

  // progress 0 to 1 fills the bar; a negative progress shows the busy spot
  // instead and hides the text. Always false; callers ignore it.
  bool Draw(float progress);
  // Builds the sheets, the font and the text; the first Draw calls it.
  void CreateResources();

  // What is shown (none before the first Draw, or where a resource could not
  // be made).
  const cSpriteSheet* GetBackground() const { return m_pBackground; }
  const cSpriteSheet* GetSegment(int i) const { return i >= 0 && i < kSegments ? m_pSegments[i] : nullptr; }
  const cTextObject* GetText() const { return m_pText; }
  const cBitmapFont* GetFont() const { return m_pFont; }
  float GetPhase() const { return m_fPhase; }

 private:
  float m_fPhase = 0;
  float m_fLastTime = 0;
  cBitmapFont* m_pFont = nullptr;
  cTextObject* m_pText = nullptr;
  cSpriteSheet* m_pBackground = nullptr;
  cSpriteSheet* m_pSegments[kSegments] = {};
};

// The widest field the progress text may ask for: the formatter pads to it
// at every draw, and the text shows a percentage.
inline constexpr int kMaxLoadingTextWidth = 32;
// Why format (a language text, from a replaceable file that must not steer
// the formatting) cannot be the progress text: none, a conversion other
// than one %i or %d (flags and a width of at most kMaxLoadingTextWidth
// allowed) besides literal text and "%%". Empty when it can.
std::string LoadingTextRefusal(const char* format);
// The progress text: format with one integer, or the built-in
// "Lade [%03i%%]" when LoadingTextRefusal refuses format. Draw names a
// refused text in vision.log, once a run.
std::string FormatLoadingText(const char* format, int percent);
