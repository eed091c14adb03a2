/*
 * Start-up, shutdown and the availability query succeed, so callers carry on as if sound worked,
 * while capability queries report zero or false and buffer creation yields null. No state is kept,
 * so calls may come in any order and a value set is not remembered.
 */
#pragma once
// A sound interface that plays nothing: every operation answers "no" or
// none. Test doubles derive from it and override the calls they watch.
#include "plugins/api/sound_interface.h"

class cNullSoundInterface : public cSoundInterface {
 public:
  virtual ~cNullSoundInterface() = default;
  bool IsAvailable() override { return true; }
  const char* GetName() override { return "null"; }
  // Both arguments are ignored, so a test may pass null for the pointer.
  bool Init(void*, bool) override { return true; }
  bool Shutdown() override { return true; }
  int Update() override { return 0; }
  int GetPreferredSampleRate() override { return 0; }
  int GetMaxChannels() override { return 0; }
  int GetMaxBits() override { return 0; }
  bool Has3DListener() override { return false; }
  bool IsHardware() override { return false; }
  bool SetMuteAll(bool) override { return false; }
  bool ToggleMuteAll() override { return false; }
  bool HasCapture() override { return false; }
  int GetMaxHwMixingBuffers() override { return 0; }
  int GetMaxHw3DBuffers() override { return 0; }
  // The three outputs are left unwritten; a caller that ignores the false result reads whatever
  // its variables held before.
  bool GetListenerPosition(float*, float*, float*) override { return false; }
  bool SetListenerPosition(float, float, float) override { return false; }
  bool MoveListenerPosition(float, float, float) override { return false; }
  bool GetListenerOrientation(float*, float*, float*, float*, float*, float*) override { return false; }
  bool SetListenerOrientation(float, float, float, float, float, float) override { return false; }
  bool MoveListenerOrientation(float, float, float, float, float, float) override { return false; }
  // Callers must handle null here, even though Init succeeded.
  cSoundBuffer* CreateBuffer(bool, int, int, int, int) override { return nullptr; }
  cSoundBuffer* CreateReservedBuffer(int, int, int, int, int) override { return nullptr; }
  cSoundBuffer* Create3DBuffer(bool, int, int, int) override { return nullptr; }
  // Frees nothing, so a double that hands out its own buffers must override this too or release
  // them itself.
  bool DestroyBuffer(cSoundBuffer*) override { return false; }
};
