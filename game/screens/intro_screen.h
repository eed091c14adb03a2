#pragma once
// The first screen of the game: two movies one after the other, the logo
// over the whole screen and then the intro filling the width, through the
// video texture into a screen mask. Any pressed control skips the running
// movie; after the second the main menu follows.
#include <memory>

#include "game/app/screen.h"

class VisScreenMask_cl;
class cVideoTexture;

class cIntroScreen : public cScreen {
 public:
  cIntroScreen();
  ~cIntroScreen() override;

  bool Enter() override;
  bool Leave() override;
  bool Update(float frameTime) override;

  // What is shown (tests).
  VisScreenMask_cl* GetMask() const { return m_pMask.get(); }
  cVideoTexture* GetVideo() const { return m_pVideo.get(); }
  bool IsFirstMovie() const { return m_bFirstMovie; }

 private:
  // The second movie in a new video texture and mask.
  void StartSecondMovie();

  std::unique_ptr<VisScreenMask_cl> m_pMask;
  std::unique_ptr<cVideoTexture> m_pVideo;
  bool m_bFirstMovie = false;
};
