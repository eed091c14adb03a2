#pragma once
// One pass of the frame loop at a time, so that the entry function runs it
// until no screen is left and tests can drive it pass by pass.

class cScreen;

class cFrameLoop {
 public:
  // Runs one frame; false once the current screen is none after the pass.
  bool RunPass();
  cScreen* GetCurrentScreen() const { return m_pCurrent; }
  cScreen** GetCurrentScreenVariable() { return &m_pCurrent; }
  bool IsCapturingSequence() const { return m_bSequence; }

  // The 3-D part of a rendered frame: open, one render per active context
  // in visiting order, close.
  static void RenderActiveContexts();
  // The scene's per-frame work before a 3-D frame is drawn.
  static void UpdateScene();
  // The particle groups' per-frame work, after the frame that shows them.
  static void TickParticles();

 private:
  void HandleShotKeys();
  cScreen* m_pCurrent = nullptr;
  bool m_bSequence = false;
};

// Shot-mode key latches; cleared when a loop starts.
extern bool g_bF11Latch;
extern bool g_bF10Latch;
