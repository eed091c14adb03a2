#include "platform/dsound/sdl_output.h"

#include <SDL.h>

#include "platform/dsound/mixer.h"

namespace dsound_detail {
namespace {

void Callback(void* user, Uint8* stream, int len) {
  int frames = len / static_cast<int>(2 * sizeof(float));
  static_cast<Mixer*>(user)->Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

bool SdlOutput::Open(Mixer& mixer, int rate) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &Callback;
  want.userdata = &mixer;
  m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (m_Device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  m_Rate = have.freq > 0 ? have.freq : rate;
  SDL_PauseAudioDevice(m_Device, 0);
  return true;
}

void SdlOutput::Close() {
  if (m_Device == 0) return;
  SDL_CloseAudioDevice(m_Device);  // waits for a running callback
  m_Device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace dsound_detail
