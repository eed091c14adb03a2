#include "game/app/audio/sound_bank.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/audio/buffer_voice.h"
#include "game/app/audio/memory_voice.h"
#include "game/app/audio/mp3_decoder.h"
#include "game/app/audio/streamed_voice.h"
#include "game/app/audio/wave_decoder.h"
#include "platform/base/load_phases.h"
#include "platform/engine/vision.h"
#include "plugins/api/sound_interface.h"

namespace {
// Why a sound file that is there cannot be played (held to limit bytes), or
// empty when it can (or is not there at all: a missing sound is an
// optional one). The file's header and its first block of sound are read
// as the voices read them.
// A playable file whose samples were cut short says how in *cutShort.
std::string SoundFileRefusal(cFileInterface* files, cAudioDecoder& decoder, const char* path, int64_t limit,
                             std::string* cutShort) {
  if (!files || !path || !*path || !files->FileExists(path)) return {};
  const FileHandle file = files->Open(path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!file) return "it cannot be opened";
  cAudioDecoderState* state = nullptr;
  int channels = 0, bits = 0, rate = 0;
  // A file larger than its kind of sound can be is refused by its size,
  // unread.
  const int size = files->GetSize(file);
  std::string why = size == 0 ? "it is empty" : SoundSizeRefusal(size, limit);
  if (why.empty() && !decoder.Open(&state, files, file, &channels, &bits, &rate)) {
    why = std::string("its header is not one the ") + decoder.GetName() + " reads";
  } else if (why.empty()) {
    const int block = decoder.GetBlockSize() > 0 ? decoder.GetBlockSize() : 1;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>((4096 / block + 1) * block));
    bool stopAtEnd = true;
    int bytes = static_cast<int>(buffer.size());
    uint32_t claimed = 0, held = 0;
    if (!decoder.Decode(&state, files, file, &stopAtEnd, buffer.data(), &bytes) || bytes <= 0)
      why = "it holds no sound data";
    else if (cutShort && WaveCutShort(state, &claimed, &held))
      *cutShort = "its data chunk claims " + std::to_string(claimed) + " bytes, the file holds " +
                  std::to_string(held) + " of them";
    decoder.Close(&state);
  }
  files->Close(file);
  return why;
}

// The file's format as its decoder reads it ("9 channels, 16 bits, 22050
// Hz"), or empty when it does not open.
std::string SoundFormat(cFileInterface* files, cAudioDecoder& decoder, const char* path) {
  if (!files || !path || !*path) return {};
  const FileHandle file = files->Open(path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!file) return {};
  cAudioDecoderState* state = nullptr;
  int channels = 0, bits = 0, rate = 0;
  std::string format;
  if (decoder.Open(&state, files, file, &channels, &bits, &rate))
    format = std::to_string(channels) + (channels == 1 ? " channel, " : " channels, ") + std::to_string(bits) +
             " bits, " + std::to_string(rate) + " Hz";
  decoder.Close(&state);
  files->Close(file);
  return format;
}

// The sound files named in the engine's log as refused (the bank is used
// from the main thread only).
std::set<std::string>& NamedRefusals() {
  static std::set<std::string> files;
  return files;
}

// The sound files named as cut short: they play what they hold.
std::set<std::string>& NamedCutShort() {
  static std::set<std::string> files;
  return files;
}

// The bank's volume scale: anything above 0 is at least -25 dB.
float ToVoice(float v) { return v > 0.0f ? 0.75f + 0.25f * v : 0.0f; }
float FromVoice(float w) { return w > 0.0f ? (w - 0.75f) / 0.25f : 0.0f; }
}  // namespace

cSoundBank::cSoundBank() {
  for (int i = 0; i < kSlots; ++i) m_Order[i] = m_Position[i] = i;
}

cSoundBank::~cSoundBank() { ReleaseAll(); }

template <>
cSoundBank& tServiceRef<cSoundBank>::Instance() {
  static cSoundBank bank;
  return bank;
}

bool cSoundBank::IsUsed(int slot) const { return slot >= 0 && slot < kSlots && m_Position[slot] < m_nUsed; }

uint32_t cSoundBank::GroupMask(int slot) const { return slot >= 0 && slot < kSlots ? m_Slots[slot].groupMask : 0; }

const char* cSoundBank::FileName(int slot) const { return slot >= 0 && slot < kSlots ? m_Slots[slot].fileName : ""; }

cSoundBank::Slot* cSoundBank::Voiced(int slot) {
  if (slot < 0 || slot >= kSlots || !m_Slots[slot].voices) return nullptr;
  return &m_Slots[slot];
}

bool cSoundBank::InGroup(int slot, uint32_t mask) const {
  const uint32_t group = m_Slots[slot].groupMask;
  return group == 0 || (group & mask) != 0;
}

template <class F>
void cSoundBank::ForGroup(uint32_t mask, F f) {
  for (int i = 0; i < m_nUsed; ++i) {
    const int slot = m_Order[i];
    if (InGroup(slot, mask)) f(slot);
  }
}

int cSoundBank::Load(const char* path, int voices, int kind, uint32_t groupMask) {
  if (m_nUsed >= kSlots) return -1;
  const load_phases::Timer timer(load_phases::Phase::Sounds);
  const int slot = m_Order[m_nUsed++];
  Slot& s = m_Slots[slot];
  if (voices < 1) voices = 1;
  std::snprintf(s.fileName, sizeof s.fileName, "%s", path ? path : "");
  if (g_App.m_bNoSound) {
    s.voices = nullptr;
    s.voiceCount = 0;
    s.lastVoice = 0;
    return slot;
  }
  cSoundVoice** array = new (std::nothrow) cSoundVoice*[static_cast<size_t>(voices)];
  cSoundInterface* sound = g_App.m_pSoundInterface;
  if (array) {
    cAudioDecoder* decoder = std::strstr(s.fileName, ".mp3") ? static_cast<cAudioDecoder*>(&Mp3Decoder())
                                                              : static_cast<cAudioDecoder*>(&WaveDecoder());
    // The slot stays (callers hold its number either way), but a file that
    // will never sound is named, once, not each time a screen loads it.
    // A file cut short plays what it holds, and is named once too.
    std::set<std::string>& named = NamedRefusals();
    if (!named.count(s.fileName)) {
      std::string cut;
      const bool sayCut = !NamedCutShort().count(s.fileName);
      const std::string why =
          SoundFileRefusal(g_App.m_pFileInterface, *decoder, s.fileName, kMaxStreamedSoundBytes,
                           sayCut ? &cut : nullptr);
      if (!why.empty()) {
        named.insert(s.fileName);
        Vision::Error.Log(("Sound \"" + std::string(s.fileName) + "\" is refused: " + why).c_str());
      } else if (!cut.empty()) {
        NamedCutShort().insert(s.fileName);
        Vision::Error.Log(
            ("Sound \"" + std::string(s.fileName) + "\" is cut short: " + cut + "; what is there plays").c_str());
      }
    }
    cBufferVoice* first = nullptr;
    for (int i = 0; i < voices; ++i) {
      cBufferVoice* voice = nullptr;
      if (kind == 0)
        voice =
            new (std::nothrow) cStreamedVoice(sound, g_App.m_pFileInterface, decoder, s.fileName, kStreamDecodeBytes);
      else
        voice = new (std::nothrow) cMemoryVoice(sound, g_App.m_pFileInterface, decoder, s.fileName);
      array[i] = voice;
      if (i == 0) first = voice;
      if (sound) sound->Update();
    }
    // Samples too many to be held in memory are named, once.
    if (kind != 0 && first && static_cast<cMemoryVoice*>(first)->TooLong() && !named.count(s.fileName)) {
      named.insert(s.fileName);
      Vision::Error.Log(("Sound \"" + std::string(s.fileName) + "\" is refused: its samples are more than the " +
                         std::to_string(kMaxMemorySoundBytes) + " bytes a sound held in memory may have")
                            .c_str());
    }
    // A file that decodes but for which the sound device makes no buffer (a
    // format it cannot play: more than two channels, samples of another
    // size than 8 or 16 bits, a rate out of its range) would stay silent
    // without a word: it is named too, with its format.
    if (sound && first && !first->Buffer() && !named.count(s.fileName) && g_App.m_pFileInterface &&
        g_App.m_pFileInterface->FileExists(s.fileName)) {
      named.insert(s.fileName);
      const std::string format = SoundFormat(g_App.m_pFileInterface, *decoder, s.fileName);
      Vision::Error.Log(("Sound \"" + std::string(s.fileName) +
                         "\" is refused: the sound device makes no buffer for it" +
                         (format.empty() ? std::string() : " (" + format + ")"))
                            .c_str());
    }
  }
  s.voices = array;
  s.voiceCount = array ? voices : 0;
  s.groupMask = groupMask;
  s.lastVoice = 0;
  return slot;
}

bool cSoundBank::Release(int slot) {
  if (slot < 0 || slot >= kSlots) return false;
  Slot& s = m_Slots[slot];
  const bool had = s.voices != nullptr;
  if (had) {
    for (int i = 0; i < s.voiceCount; ++i) {
      if (!s.voices[i]) continue;
      s.voices[i]->Stop();
      delete s.voices[i];
    }
    delete[] s.voices;
  }
  s.voices = nullptr;
  s.voiceCount = 0;
  const int at = m_Position[slot];
  if (at < m_nUsed) {
    // Swap with the last used entry: the freed slot is the next one taken.
    const int last = m_nUsed - 1;
    const int other = m_Order[last];
    m_Order[last] = slot;
    m_Order[at] = other;
    m_Position[other] = at;
    m_Position[slot] = last;
    --m_nUsed;
  }
  return had;
}

bool cSoundBank::ReleaseGroup(uint32_t mask) {
  std::vector<int> matched;
  ForGroup(mask, [&](int slot) { matched.push_back(slot); });
  for (int slot : matched) Release(slot);
  return !matched.empty();
}

bool cSoundBank::ReleaseAll() { return ReleaseGroup(0xFFFFFFFFu); }

bool cSoundBank::Play(int slot, bool loop) {
  if (g_App.m_bNoSound) return true;
  Slot* s = Voiced(slot);
  if (!s || s->voiceCount <= 0) return false;
  s->lastVoice = (s->lastVoice + 1) % s->voiceCount;
  cSoundVoice* v = s->voices[s->lastVoice];
  return v && v->Play(loop);
}

bool cSoundBank::Stop(int slot) {
  if (g_App.m_bNoSound) return true;
  Slot* s = Voiced(slot);
  if (!s) return false;
  bool any = false;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i] && s->voices[i]->Stop()) any = true;
  return any;
}

float cSoundBank::GetVolume(int slot) {
  Slot* s = Voiced(slot);
  if (!s) return 0.0f;
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) {
      sum += s->voices[i]->GetVolume();
      ++n;
    }
  return n ? FromVoice(sum / static_cast<float>(n)) : 0.0f;
}

void cSoundBank::SetVolume(int slot, float volume) {
  Slot* s = Voiced(slot);
  if (!s) return;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) s->voices[i]->SetVolume(ToVoice(volume));
}

void cSoundBank::ChangeVolume(int slot, float delta) { SetVolume(slot, GetVolume(slot) + delta); }

float cSoundBank::GetPan(int slot) {
  Slot* s = Voiced(slot);
  if (!s) return 0.0f;
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) {
      sum += s->voices[i]->GetPan();
      ++n;
    }
  return n ? sum / static_cast<float>(n) : 0.0f;
}

void cSoundBank::SetPan(int slot, float pan) {
  Slot* s = Voiced(slot);
  if (!s) return;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) s->voices[i]->SetPan(pan);
}

void cSoundBank::ChangePan(int slot, float delta) { SetPan(slot, GetPan(slot) + delta); }

float cSoundBank::GetFrequency(int slot) {
  Slot* s = Voiced(slot);
  if (!s) return 0.0f;
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) {
      sum += static_cast<float>(s->voices[i]->GetFrequency());
      ++n;
    }
  return n ? sum / static_cast<float>(n) : 0.0f;
}

void cSoundBank::SetFrequency(int slot, float hz) {
  Slot* s = Voiced(slot);
  if (!s) return;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) s->voices[i]->SetFrequency(static_cast<int>(hz));
}

void cSoundBank::ChangeFrequency(int slot, float delta) { SetFrequency(slot, GetFrequency(slot) + delta); }

void cSoundBank::SetMute(int slot, bool mute) {
  Slot* s = Voiced(slot);
  if (!s) return;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i]) s->voices[i]->SetMute(mute);
}

bool cSoundBank::IsMuted(int slot) {
  Slot* s = Voiced(slot);
  if (!s) return false;
  for (int i = 0; i < s->voiceCount; ++i)
    if (s->voices[i] && s->voices[i]->IsMuted()) return true;
  return false;
}

void cSoundBank::SetGroupVolume(uint32_t mask, float volume) {
  ForGroup(mask, [&](int slot) { SetVolume(slot, volume); });
}
void cSoundBank::ChangeGroupVolume(uint32_t mask, float delta) {
  ForGroup(mask, [&](int slot) { ChangeVolume(slot, delta); });
}
void cSoundBank::SetGroupPan(uint32_t mask, float pan) {
  ForGroup(mask, [&](int slot) { SetPan(slot, pan); });
}
void cSoundBank::ChangeGroupPan(uint32_t mask, float delta) {
  ForGroup(mask, [&](int slot) { ChangePan(slot, delta); });
}
void cSoundBank::SetGroupFrequency(uint32_t mask, float hz) {
  ForGroup(mask, [&](int slot) { SetFrequency(slot, hz); });
}
void cSoundBank::ChangeGroupFrequency(uint32_t mask, float delta) {
  ForGroup(mask, [&](int slot) { ChangeFrequency(slot, delta); });
}
void cSoundBank::SetGroupMute(uint32_t mask, bool mute) {
  ForGroup(mask, [&](int slot) { SetMute(slot, mute); });
}

int cSoundBank::GetVoiceCount(int slot) { return slot >= 0 && slot < kSlots ? m_Slots[slot].voiceCount : 0; }

cSoundVoice* cSoundBank::GetVoice(int slot, int index) {
  Slot* s = Voiced(slot);
  if (!s || index < 0 || index >= s->voiceCount) return nullptr;
  return s->voices[index];
}
