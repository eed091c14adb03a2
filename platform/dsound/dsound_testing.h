#pragma once
// Test controls of the mixer: failures on demand, the manual clock and what
// it mixed, the current device's state. Product code does not include this.
#include <vector>

#include "platform/dsound/dsound.h"

// Hooks for tests and for the host: the current device is the one created
// last that is still alive.
namespace dsound_test {
enum class Fail {
  Create,          // DirectSoundCreate8
  CaptureCreate,   // DirectSoundCaptureCreate8
  GetCaps,
  CooperativeLevel,
  CreateBuffer,    // CreateSoundBuffer of a secondary buffer
  CreatePrimary,   // CreateSoundBuffer of the primary buffer
  Duplicate,
  QueryBuffer8,
  Query3DBuffer,
  QueryListener,
  Count
};
// Make the next `times` calls of that kind fail.
void FailNext(Fail what, int times = 1);
void ClearFailures();
// Caps the next devices report (default: a software device).
void SetCaps(const DSCAPS& caps);
void ResetCaps();
// The system-wide speaker configuration devices read and change.
DWORD SystemSpeakerConfig();
void SetSystemSpeakerConfig(DWORD config);
// The kind the current device runs, or Default when none.
dsound_backend::Kind CurrentBackend();
int OutputRate();  // 0 without a device
// Manual clock: mix this many output frames; false without a manual device.
bool Advance(int frames);
// Interleaved stereo float frames mixed by Advance since the last call.
std::vector<float> TakeOutput();
// Every secondary buffer of the current device becomes lost: it stops, its
// memory is cleared and Lock and Play answer DSERR_BUFFERLOST until Restore.
void LoseAllBuffers();
int LiveBufferCount();  // secondary buffers of the current device
DWORD CooperativeLevel();
}  // namespace dsound_test
