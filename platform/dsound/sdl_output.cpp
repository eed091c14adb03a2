#include "platform/dsound/sdl_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include "platform/dsound/mixer.h"

namespace dsound_detail {
namespace {

void Callback(void* user, Uint8* stream, int len) {
  int frames = len / static_cast<int>(2 * sizeof(float));
  static_cast<Mixer*>(user)->Render(reinterpret_cast<float*>(stream), frames);
}

// ALSA's library prints every step of a failed device lookup to stderr
// (a dozen lines on a machine without a sound card). While SDL looks for a
// device its messages are dropped; the one reason that matters is logged by
// ReportFallback. The library is only asked when it is installed.
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
 public:
  QuietAlsa() {
    m_Library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (m_Library) m_SetHandler = reinterpret_cast<SetHandlerFn>(dlsym(m_Library, "snd_lib_error_set_handler"));
    if (m_SetHandler) m_SetHandler(&DropAlsaMessage);
  }
  ~QuietAlsa() {
    if (m_SetHandler) m_SetHandler(nullptr);  // the library's own printing again
    if (m_Library) dlclose(m_Library);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  using HandlerFn = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandlerFn = int (*)(HandlerFn);
  void* m_Library = nullptr;
  SetHandlerFn m_SetHandler = nullptr;
};

// One line through SDL's log, which the engine writes into its log file.
void ReportFallback(const char* reason) {
  SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "No audio output (%s): sound plays on the silent mixer",
              reason && *reason ? reason : "no device");
}

}  // namespace

bool SdlOutput::Open(Mixer& mixer, int rate) {
  QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    ReportFallback(SDL_GetError());
    return false;
  }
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
    ReportFallback(SDL_GetError());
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
