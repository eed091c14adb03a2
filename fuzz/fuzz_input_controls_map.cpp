// Loads controls.map files with a mouse, a keyboard and a game device
// attached, then now and then saves the result again. The file is 1,360,000
// bytes, far more than mutations can fill or move through, and every load
// reads it whole: so the input is not the file but a short list of changes
// to a whole, valid file that the bindings' own save wrote at start-up
// (bindings on all three devices). Each change, its first byte the kind:
//   0 <offset:3> <length:2> <bytes>  bytes written at the offset
//   1 <offset:3> <length:2> <byte>   a run of one byte
//   2 <length:3>                     the file cut to that length
//   255                              the result saved again after the load
// (other kind bytes count as their value modulo 3). A save writes the whole
// file again and costs several loads, so only that one byte asks for it.
// Offsets and lengths are little-endian and wrap at the file's size; a
// change cut short by the input's end takes what there is. The seed in
// fuzz/seeds/input_controls_map writes device and slot entries:
//   fuzz_input_controls_map corpus/ fuzz/seeds/input_controls_map
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/api/file_interface.h"
#include "game/app/input/input_bindings.h"
#include "game/app/input/input_manager.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics_testing.h"
#include "tests/support/memory_files.h"

namespace {

class NullDevice final : public cInputDevice {
 public:
  explicit NullDevice(int type) : type_(type) {}
  virtual ~NullDevice() = default;
  const char* GetName() override { return "Device"; }
  int GetType() override { return type_; }
  bool HasForceFeedback() override { return false; }
  int GetButtonCount() override { return 8; }
  int GetAxisCount() override { return 2; }
  int GetPOVCount() override { return 1; }
  bool Update() override { return true; }
  float GetValue(int, int) override { return 0; }
  const char* GetObjectName(int, int) override { return "<unknown>"; }
  bool ReservedA(int32_t, int32_t, int32_t) override { return false; }
  bool ReservedB(int32_t, int32_t, int32_t) override { return false; }
  bool IsButtonDown(int index) override { return index == 1; }
  float GetPOV(int) override { return 90; }
  float GetAxis(int n) override { return n ? 0.75f : -0.25f; }
  const char* GetButtonName(int) override { return "<unknown>"; }
  const char* GetPOVName(int) override { return "<unknown>"; }
  const char* GetAxisName(int) override { return "<unknown>"; }
  bool SetForce(float, float, float, float, float) override { return false; }

 private:
  int type_;
};

// Attached: "SYSMOUSE", "SYSKEYBOARD" and a game device "PAD".
class NullPlugin final : public cInputInterface {
 public:
  virtual ~NullPlugin() = default;
  bool IsAvailable(HINSTANCE) override { return true; }
  const char* GetName() override { return "Null"; }
  bool Init(HINSTANCE, HWND) override { return true; }
  bool Shutdown() override { return true; }
  bool EnumerateDevices() override { return true; }
  bool IsDeviceAttached(const InputDeviceId* id) override { return TypeOf(*id) != 0; }
  bool GetDevice(int, int, InputDeviceId*, char*) override { return false; }
  cInputDevice* CreateDevice(const InputDeviceId* id, int) override {
    devices.push_back(std::make_unique<NullDevice>(TypeOf(*id)));
    return devices.back().get();
  }
  bool DestroyDevice(cInputDevice*) override { return false; }
  std::vector<std::unique_ptr<NullDevice>> devices;

 private:
  static int TypeOf(const InputDeviceId& id) {
    if (InputDeviceIdEquals(id.bytes, "SYSMOUSE")) return INPUT_DEVICE_MOUSE;
    if (InputDeviceIdEquals(id.bytes, "SYSKEYBOARD")) return INPUT_DEVICE_KEYBOARD;
    if (InputDeviceIdEquals(id.bytes, "PAD")) return INPUT_DEVICE_JOYSTICK;
    return 0;
  }
};

constexpr const char* kFile = "controls.map";

uint32_t Little(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Applies the changes to file (the whole base file); true when the input
// asks for a save.
bool ApplyChanges(const uint8_t* data, size_t size, std::vector<uint8_t>& file) {
  bool save = false;
  size_t at = 0;
  while (at < size) {
    if (data[at] == 255) {
      ++at;
      save = true;
      continue;
    }
    const uint8_t kind = data[at++] % 3;
    if (kind == 2) {
      if (size - at < 3) break;
      const size_t length = Little(data + at, 3) % (file.size() + 1);
      at += 3;
      file.resize(length);
      continue;
    }
    if (size - at < 5 || file.empty()) break;
    const size_t offset = Little(data + at, 3) % file.size();
    size_t length = Little(data + at + 3, 2);
    at += 5;
    length = std::min(length, file.size() - offset);
    if (kind == 0) {
      length = std::min(length, size - at);
      std::memcpy(file.data() + offset, data + at, length);
      at += length;
    } else {
      if (at >= size) break;
      std::memset(file.data() + offset, data[at++], length);
    }
  }
  return save;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cMemoryFiles files;
  static NullPlugin plugin;
  static cInputManager* input = [] {
    auto* manager = new cInputManager;
    manager->SetInterfaces(&plugin, &files);
    return manager;
  }();
  // The base: the bindings' own save, with bindings on every device.
  static const std::vector<uint8_t> base = [] {
    input->Init();
    input->BindControl("SYSKEYBOARD", 0, 2, 0xC8, 0.0f, 1.0f);
    input->BindControl("PAD", 0, 1, 1, -2.0f, -0.5f);
    input->BindControl("PAD", 1, 3, 0, 0.0f, 90.0f);
    input->BindControl("SYSMOUSE", 1, 1, 0, 0.5f, 100.0f);
    if (!input->SaveBindings(kFile)) __builtin_trap();
    input->Shutdown();
    plugin.devices.clear();
    std::vector<uint8_t> bytes = files.files[kFile];
    if (bytes.size() != static_cast<size_t>(CONTROLS_MAP_SIZE)) __builtin_trap();
    return bytes;
  }();
  // Copied over the file of the last input, which keeps its storage.
  std::vector<uint8_t>& file = files.files[kFile];
  file.assign(base.begin(), base.end());
  const bool save = ApplyChanges(data, size, file);
  input->Init();
  input->LoadBindings(kFile);
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d) input->GetDeviceRecord(d).m_bEnabled = 1;
  input->Update(0.02f);
  if (save) {
    input->SaveBindings(kFile);
    if (files.files[kFile].size() != static_cast<size_t>(CONTROLS_MAP_SIZE)) __builtin_trap();
  }
  input->Shutdown();
  plugin.devices.clear();
  // The lines naming dropped bindings are let go too (a load of no file
  // clears them): an input that ends with more allocations than frees is
  // run a second time by libFuzzer to look for a leak.
  input->LoadBindings(nullptr);
  // What the load logged (read by nobody here).
  diagnostics::ClearJournal();
  debug_output::Clear();
  return 0;
}
