#pragma once
// The base of every top-level screen, and the screen the frame loop runs.

class cScreen {
 public:
  // A new screen names itself as its successor: stay.
  cScreen() : m_pNext(this) {}
  // Screens are freed through this base by the frame loop.
  virtual ~cScreen();
  cScreen(const cScreen&) = delete;
  cScreen& operator=(const cScreen&) = delete;

  // Loading progress forwarded by the application object.
  virtual void OnEngineEvent(int status, float percentage);
  virtual bool Enter() = 0;
  // Releases everything the screen holds.
  virtual bool Leave() = 0;
  // True: render the 3-D scene this frame; false: only the 2-D overlays.
  virtual bool Update(float frameTime) = 0;

  // Names the successor: this screen to stay, another to switch, none to
  // quit. A successor named earlier and not yet taken is discarded.
  void SetNext(cScreen* next);
  cScreen* GetNext() const { return m_pNext; }

 private:
  cScreen* m_pNext;
};

// The screen the frame loop is to run.
extern cScreen* ActiveScreen;
