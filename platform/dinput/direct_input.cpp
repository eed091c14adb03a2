// The root object, effects, the entry point and the host and fake controls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/whole_file.h"
#include "platform/dinput/device_world.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_sdl.h"
#include "platform/dinput/input_replay.h"
#include "platform/dinput/sdl_backend.h"
#include "platform/win32/environment.h"

namespace dinput_internal {
namespace {

// Keeps no parameters of its own: they go into the EffectLog of the device model, where tests and
// the backend's hook can read them. Effects made on the same device therefore share one log, and
// the log outlives the effect object.
class Effect final : public IDirectInputEffect {
 public:
  explicit Effect(std::shared_ptr<DeviceModel> model) : model_(std::move(model)) {}

  // Works on a copy of the log and stores it only at the end, so a call refused halfway changes
  // nothing. Only the members selected by the flags are taken, apart from dwFlags, which is
  // recorded on each successful call.
  HRESULT SetParameters(const DIEFFECT* params, DWORD flags) override {
    if (!params || params->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
    dinput_fake::EffectLog log = model_->effect;
    if (flags & DIEP_TYPESPECIFICPARAMS) {
      // The block arrives as an untyped pointer. Its size is the only sign that it holds a
      // DICONSTANTFORCE, so both are checked before the cast.
      if (params->cbTypeSpecificParams != sizeof(DICONSTANTFORCE) || !params->lpvTypeSpecificParams)
        return DIERR_INVALIDPARAM;
      log.magnitude = static_cast<const DICONSTANTFORCE*>(params->lpvTypeSpecificParams)->lMagnitude;
    }
    if (flags & (DIEP_DIRECTION | DIEP_AXES)) {
      // The log has room for three axes, so this bound keeps the copies below inside the arrays.
      // It applies when either axes or direction is selected, because both use cAxes as their
      // length.
      if (params->cAxes < 1 || params->cAxes > 3) return DIERR_INVALIDPARAM;
      log.axisCount = params->cAxes;
      if ((flags & DIEP_AXES) && params->rgdwAxes)
        for (DWORD i = 0; i < params->cAxes; ++i) log.axes[i] = params->rgdwAxes[i];
      if (flags & DIEP_DIRECTION) {
        if (!params->rglDirection) return DIERR_INVALIDPARAM;
        // Entries beyond cAxes become zero: two axes with direction {1, 0} are stored as {1, 0,
        // 0}. The axes array is not padded like this, so readers should go no further than
        // axisCount.
        for (int i = 0; i < 3; ++i) log.direction[i] = i < static_cast<int>(params->cAxes) ? params->rglDirection[i] : 0;
      }
    }
    if (flags & DIEP_DURATION) log.duration = params->dwDuration;
    if (flags & DIEP_GAIN) log.gain = params->dwGain;
    if (flags & DIEP_TRIGGERBUTTON) log.triggerButton = params->dwTriggerButton;
    log.flags = params->dwFlags;
    log.changeFlags = flags;
    ++log.setCount;
    if (flags & DIEP_START) ++log.starts;
    // Must come before the hook, which receives the model and would otherwise see the previous
    // force.
    model_->effect = log;
    // The hook may be unset; a start is then only counted in the log.
    if ((flags & DIEP_START) && World::Get().effectHook) World::Get().effectHook(*model_);
    return DI_OK;
  }
  // Iterations and flags are ignored. The parameters already in the model are passed to the hook
  // again, so a force set earlier without DIEP_START takes effect here.
  HRESULT Start(DWORD, DWORD) override {
    ++model_->effect.starts;
    if (World::Get().effectHook) World::Get().effectHook(*model_);
    return DI_OK;
  }
  HRESULT Stop() override { return DI_OK; }
  // There is no reference count, so the first Release destroys the object and the pointer must not
  // be used afterwards.
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  // Shared ownership keeps the model alive for as long as an effect refers to it, whatever happens
  // to the device object that created it.
  std::shared_ptr<DeviceModel> model_;
};

// Holds no state: each call goes to the one World. Several root objects therefore see the same
// devices, and releasing one leaves the devices alone.
class Root final : public IDirectInput8A {
 public:
  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** out, void*) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // The output is already null at this point, so an unknown identity leaves the caller with a
    // null pointer as well as the error.
    auto model = World::Get().Find(instance);
    if (!model) return DIERR_DEVICENOTREG;
    *out = new DeviceObject(std::move(model));
    return DI_OK;
  }
  // The class and flags arguments are not used as filters. Detached devices are listed too;
  // callers learn about those from GetDeviceStatus.
  HRESULT EnumDevices(DWORD, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // A copy: the callback may not change the list under us.
    auto models = World::Get().Models();
    for (const auto& model : models)
      if (callback(&model->instance, context) == DIENUM_STOP) break;
    return DI_OK;
  }
  HRESULT GetDeviceStatus(const GUID& instance) override {
    auto model = World::Get().Find(instance);
    if (!model || IsNullGuid(instance)) return DIERR_DEVICENOTREG;
    // DI_NOTATTACHED is a positive success code, so a caller has to compare with DI_OK rather than
    // rely on FAILED().
    return model->attached ? DI_OK : DI_NOTATTACHED;
  }
  uint32_t Release() override {
    delete this;
    return 0;
  }
};

// State for the whole process. `requested` may be Automatic, while `backend` holds the choice made
// from it, Fake or Sdl, and means something only once `started` is true. nextEvent indexes the
// first replay event not yet applied.
struct Host {
  bool started = false;
  dinput_host::Backend requested = dinput_host::Backend::Automatic;
  dinput_host::Backend backend = dinput_host::Backend::Fake;
  ReplayScript replay;
  size_t nextEvent = 0;
  int64_t frame = 0;
};
// Built on first use and never deleted, so it stays usable for code that runs while the process is
// shutting down.
Host& H() {
  static Host* host = new Host;
  return *host;
}

// Adds the script's devices to those already present, then replaces the running replay and starts
// again at frame 0. The devices are read before the script is moved away.
void ApplyScript(ReplayScript script) {
  Host& host = H();
  World& world = World::Get();
  for (size_t i = 0; i < script.devices.size(); ++i) {
    // The position keeps two devices of the same name apart, as in "replay:0:Pad" and
    // "replay:1:Pad", and the prefix separates them from devices added by a test. The text is the
    // same on each run of the same script.
    std::string seed = "replay:" + std::to_string(i) + ":" + script.devices[i].name;
    world.AddGameDevice(script.devices[i], reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  }
  host.replay = std::move(script);
  host.nextEvent = 0;
  host.frame = 0;
}

// Called at the start of the public host functions and of DirectInput8Create, so whichever comes
// first makes the choice. After that it returns at once until SelectBackend clears the flag.
void EnsureStarted() {
  Host& host = H();
  if (host.started) return;
  // Set before the work below, so a nested call during startup returns instead of starting a
  // second time.
  host.started = true;
  if (host.requested == dinput_host::Backend::Automatic) {
    // Automatic picks SDL only if three things hold: video is not the null one, no replay file is
    // named, and SDL's video is running. An open window with a replay file thus still gets the
    // fake devices.
    const bool headless = platform_env::VideoRequest() == platform_env::Backend::Null;
    // A replay file drives the devices in a window too, so a windowed run
    // can be scripted like a headless one.
    const bool replay = platform_env::ReplayFile() != nullptr;
    host.backend = !headless && !replay && sdl_backend::VideoRunning() ? dinput_host::Backend::Sdl
                                                                       : dinput_host::Backend::Fake;
  } else {
    host.backend = host.requested;
  }
  // SDL returns here without reading a replay file, even if one is named. That matters when SDL
  // was requested outright, since Automatic never combines the two.
  if (host.backend == dinput_host::Backend::Sdl) {
    sdl_backend::Start(World::Get());
    return;
  }
  if (const char* path = platform_env::ReplayFile()) {
    std::string error;
    // A script that fails to load is reported but does not stop startup: the fake backend carries
    // on without replayed input.
    if (!dinput_fake::LoadReplayFile(path, &error))
      std::fprintf(stderr, "VELMORA_INPUT %s: %s (no input is replayed)\n", path, error.c_str());
  }
}

void Apply(const ReplayEvent& event) {
  World& world = World::Get();
  using Kind = ReplayEvent::Kind;
  // Only joystick events name a game device. If the script refers to one that does not exist, the
  // pointer stays null and the event is dropped.
  DeviceModel* device = event.kind == Kind::JoyAxis || event.kind == Kind::JoyButton || event.kind == Kind::JoyPov
                            ? world.GameDevice(event.device)
                            : nullptr;
  switch (event.kind) {
    case Kind::Key: world.SetKey(event.index, event.value != 0); break;
    case Kind::MouseAxis: world.MoveMouse(event.index, static_cast<int32_t>(event.value)); break;
    case Kind::MouseButton: world.SetMouseButton(event.index, event.value != 0); break;
    case Kind::Focus: world.SetFocus(event.value != 0); break;
    case Kind::JoyAxis: if (device) world.SetJoyAxis(*device, event.index, static_cast<int32_t>(event.value)); break;
    case Kind::JoyButton: if (device) world.SetJoyButton(*device, event.index, event.value != 0); break;
    case Kind::JoyPov:
      // A negative script value stands for a centred hat; others are hundredths of degrees, so
      // 9000 points right.
      if (device) world.SetJoyPov(*device, event.index, event.value < 0 ? 0xFFFFFFFF : static_cast<DWORD>(event.value));
      break;
  }
}

}  // namespace
}  // namespace dinput_internal

using dinput_internal::World;

// Starts the backend before checking most arguments. A failure requested by a test is reported
// ahead of a wrong version or interface, and because the output is nulled first, each later
// failure leaves null there. On success the caller owns the object and ends it with Release.
extern "C" DINPUT_API HRESULT DirectInput8Create(HINSTANCE, DWORD version, const GUID* riid, void** out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  dinput_internal::EnsureStarted();
  if (World::Get().failCreate) return DIERR_NOTINITIALIZED;
  if (version != DIRECTINPUT_VERSION || !riid || !(*riid == IID_IDirectInput8A) || outer) return DIERR_INVALIDPARAM;
  *out = static_cast<IDirectInput8A*>(new dinput_internal::Root);
  return DI_OK;
}

namespace dinput_host {

// The order matters: SDL is stopped while host.backend still says it is running and before the
// world is reset. Clearing `started` then lets EnsureStarted choose again, which also reloads a
// named replay file when the result is Fake.
void SelectBackend(Backend backend) {
  auto& host = dinput_internal::H();
  if (host.started && host.backend == Backend::Sdl) dinput_internal::sdl_backend::Stop(World::Get());
  World::Get().Reset();
  host.replay = {};
  host.nextEvent = 0;
  host.frame = 0;
  host.requested = backend;
  host.started = false;
  dinput_internal::EnsureStarted();
}

// Asking starts the layer, so under Automatic this call can itself settle the choice. Open the
// window first if SDL is wanted.
Backend ActiveBackend() {
  dinput_internal::EnsureStarted();
  return dinput_internal::H().backend;
}

void NextFrame() {
  dinput_internal::EnsureStarted();
  auto& host = dinput_internal::H();
  // With SDL, input arrives through HandleEvent, so the frame counter stays where it is.
  if (host.backend == Backend::Sdl) return;
  auto& events = host.replay.events;
  // Applies everything due up to this frame. With events at frames 0, 0 and 3, the first call
  // applies two, the next two calls none and the fourth the last. The events must be in frame
  // order, because one for a later frame holds back those behind it.
  while (host.nextEvent < events.size() && events[host.nextEvent].frame <= host.frame)
    dinput_internal::Apply(events[host.nextEvent++]);
  ++host.frame;
}

int MouseButtons() {
  dinput_internal::EnsureStarted();
  return World::Get().MouseButtons();
}

int16_t AsyncKeyState(int vk) {
  dinput_internal::EnsureStarted();
  return World::Get().AsyncKeyState(vk);
}

int TakeKeyPresses(int* codes, int most) {
  dinput_internal::EnsureStarted();
  return World::Get().TakeKeyPresses(codes, most);
}

}  // namespace dinput_host

extern "C" DINPUT_API const dinput_host::HostCalls* DeviceHostCalls() {
  // Filled by position, so the entries must follow the member order of HostCalls. The table is
  // static: the caller does not free it, and it is valid only while the library stays loaded.
  static constexpr dinput_host::HostCalls calls{&dinput_host::NextFrame, &dinput_host::AsyncKeyState,
                                                &dinput_host::MouseButtons, &dinput_host::TakeKeyPresses,
                                                &dinput_sdl::HandleEvent};
  return &calls;
}

namespace dinput_fake {
namespace {
// Gives null for an index with no game device; the setters below then do nothing.
dinput_internal::DeviceModel* Game(int device) { return World::Get().GameDevice(device); }
}  // namespace

// Sets the host fields directly instead of calling EnsureStarted, so neither the video setting nor
// a replay file from the environment can affect a test. Marking it started also keeps the next use
// from choosing again.
void Reset() {
  auto& host = dinput_internal::H();
  if (host.started && host.backend == dinput_host::Backend::Sdl) dinput_internal::sdl_backend::Stop(World::Get());
  World::Get().Reset();
  host.started = true;
  host.requested = dinput_host::Backend::Fake;
  host.backend = dinput_host::Backend::Fake;
  host.replay = {};
  host.nextEvent = 0;
  host.frame = 0;
}

int AddGameDevice(const GameDeviceSpec& device) {
  World& world = World::Get();
  // The first two models are the system mouse and keyboard, so with three models present the new
  // device gets index 1. It is computed before the device is added.
  const int index = static_cast<int>(world.Models().size()) - 2;
  std::string seed = "fake:" + std::to_string(index) + ":" + device.name;
  world.AddGameDevice(device, reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  return index;
}

GUID GameDeviceGuid(int device) {
  auto* model = Game(device);
  return model ? model->instance.guidInstance : GUID{};
}

void SetAttached(int device, bool attached) {
  // Changes only the reported status; the model stays in the list and can still be found and
  // enumerated.
  if (auto* model = Game(device)) model->attached = attached;
}

void SetKey(int dik, bool down) { World::Get().SetKey(dik, down); }
void MoveMouse(int axis, int32_t delta) { World::Get().MoveMouse(axis, delta); }
void SetMouseButton(int button, bool down) { World::Get().SetMouseButton(button, down); }
void SetJoyAxis(int device, int axis, int32_t value) {
  if (auto* model = Game(device)) World::Get().SetJoyAxis(*model, axis, value);
}
void SetJoyButton(int device, int button, bool down) {
  if (auto* model = Game(device)) World::Get().SetJoyButton(*model, button, down);
}
void SetJoyPov(int device, int pov, DWORD value) {
  if (auto* model = Game(device)) World::Get().SetJoyPov(*model, pov, value);
}
void SetFocus(bool focus) { World::Get().SetFocus(focus); }
void SetCreateFails(bool fail) { World::Get().failCreate = fail; }
void SetBufferSizeFails(bool fail) { World::Get().failBufferSize = fail; }

// Returns a copy, a snapshot that later effect calls do not change. An unknown device gives a
// default log with `created` false.
EffectLog Effect(const GUID& device) {
  auto model = World::Get().Find(device);
  return model ? model->effect : EffectLog{};
}

std::vector<DWORD> OpenBufferSizes(const GUID& device) {
  std::vector<DWORD> sizes;
  auto model = World::Get().Find(device);
  // Matches on the address of the model, so only objects opened on this very device count. An
  // unknown device gives an empty list.
  for (auto* object : World::Get().Live())
    if (model && &object->Model() == model.get()) sizes.push_back(object->BufferSize());
  return sizes;
}

bool LoadReplayText(const std::string& text, std::string* error) {
  dinput_internal::ReplayScript script;
  // Parsing fills a local script, so bad text leaves the present devices and replay untouched.
  if (!dinput_internal::ParseReplay(text, &script, error)) return false;
  dinput_internal::ApplyScript(std::move(script));
  return true;
}

bool LoadReplayFile(const char* path, std::string* error) {
  // Only a regular file, opened without waiting, read whole up to a size no
  // script of key presses comes near.
  constexpr int64_t kMaxReplayBytes = 16 << 20;
  int fd = -1;
  do {
    fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  // The check is made on the open descriptor rather than the path, so it concerns the same file
  // that is read afterwards. Directories, pipes and devices are refused here.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (error) *error = "cannot open the file";
    return false;
  }
  std::string text;
  const whole_file::Result read = whole_file::ReadDescriptor(fd, st.st_size, kMaxReplayBytes, text);
  ::close(fd);
  // A partly read file is refused outright, since a script cut short could still parse and replay
  // only some of its events.
  if (!read.Whole()) {
    if (error) *error = "cannot read the file: " + read.Reason();
    return false;
  }
  return LoadReplayText(text, error);
}

int ReplayFrame() { return static_cast<int>(dinput_internal::H().frame); }

}  // namespace dinput_fake

// Effects are created by the device object, which lives in device_world.cpp.
namespace dinput_internal {
// Only constant force is offered, and only on a device that reports force feedback. Without params
// the effect is created with the log's earlier values left in place.
HRESULT DeviceObject::CreateEffect(const GUID& effect, const DIEFFECT* params, IDirectInputEffect** out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (!(effect == GUID_ConstantForce) || !(model_->caps.dwFlags & DIDC_FORCEFEEDBACK)) return DIERR_UNSUPPORTED;
  auto* created = new Effect(model_);
  if (params) {
    // Clears what an earlier effect left behind, so the new log holds only these parameters. If
    // they are refused, the log stays empty.
    model_->effect = {};
    // Selects the members the log records but leaves out DIEP_START, so creating an effect does
    // not start it.
    HRESULT hr = created->SetParameters(params, DIEP_DURATION | DIEP_GAIN | DIEP_TRIGGERBUTTON | DIEP_AXES |
                                                    DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS);
    if (FAILED(hr)) {
      created->Release();
      return hr;
    }
    // The call above counted itself; going back to zero makes setCount cover only later calls by
    // the user of the effect.
    model_->effect.setCount = 0;
  }
  // Has to follow the clearing above, which would wipe the mark.
  model_->effect.created = true;
  *out = created;
  return DI_OK;
}
}  // namespace dinput_internal
