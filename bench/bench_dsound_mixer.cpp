// The software mixer: many playing buffers mixed into one audio period.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"

namespace {

// Times one device mixing looping mono buffers, 512 frames a pass. The buffers are made, given
// volume and pan and started before the loop, so the passes pay only for Advance and for taking
// the output. One item is one frame of one buffer, so runs with different buffer counts can be
// compared.
void BM_MixPeriod(benchmark::State& state) {
  dsound_backend::Set(dsound_backend::Kind::Manual);
  IDirectSound8* device = nullptr;
  DirectSoundCreate8(nullptr, &device, nullptr);
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.wBitsPerSample = 16;
  f.nSamplesPerSec = 22050;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 44100;
  DSBUFFERDESC d;
  d.dwFlags = 0xE0;
  d.dwBufferBytes = 88200;
  d.lpwfxFormat = &f;
  std::vector<IDirectSoundBuffer*> buffers(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < buffers.size(); ++i) {
    device->CreateSoundBuffer(&d, &buffers[i], nullptr);
    buffers[i]->SetVolume(-600);
    // Pan is in hundredths of a decibel: 64 buffers reach 6300, inside DirectSound's limit of
    // 10000.
    buffers[i]->SetPan(static_cast<LONG>(i * 100));
    buffers[i]->Play(0, 0, DSBPLAY_LOOPING);
  }
  for (auto _ : state) {
    dsound_test::Advance(512);
    benchmark::DoNotOptimize(dsound_test::TakeOutput());
  }
  state.SetItemsProcessed(state.iterations() * 512 * state.range(0));
  for (auto* b : buffers) b->Release();
  device->Release();
}
BENCHMARK(BM_MixPeriod)->Arg(1)->Arg(16)->Arg(64);

}  // namespace
