// Loads arbitrary bytes as controls.map, with a mouse, a keyboard and a game
// device attached, then now and then saves the result again. The seed in
// fuzz/seeds/input_controls_map reaches the device and slot entries:
//   fuzz_input_controls_map corpus/ fuzz/seeds/input_controls_map
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/api/file_interface.h"
#include "game/app/input/input_bindings.h"
#include "game/app/input/input_manager.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cMemoryFiles files;
  static NullPlugin plugin;
  static cInputManager* input = [] {
    auto* manager = new cInputManager;
    manager->SetInterfaces(&plugin, &files);
    return manager;
  }();
  // An odd first byte puts the build stamp in front of the rest and fills
  // the file up to its full size with zeros, so small inputs reach the
  // entries and load whole; an even one gives the bytes as they are (most
  // of them files cut short).
  std::vector<uint8_t>& file = files.files["controls.map"];
  if (size > 0 && (data[0] & 1)) {
    file.assign(CONTROLS_MAP_STAMP_SIZE, 0);
    std::memcpy(file.data(), "Feb 12 2007", 11);
    file.insert(file.end(), data + 1, data + size);
    if (file.size() < static_cast<size_t>(CONTROLS_MAP_SIZE)) file.resize(CONTROLS_MAP_SIZE, 0);
  } else {
    file.assign(data, data + size);
  }
  // The full save lays out more than a megabyte: one input in 64 does it,
  // picked by the sum of its bytes, so that inputs grown from one seed do
  // not all save or all skip it.
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  const bool save = size > 0 && sum % 64 == 0;
  input->Init();
  input->LoadBindings("controls.map");
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d) input->GetDeviceRecord(d).m_bEnabled = 1;
  input->Update(0.02f);
  if (save) {
    input->SaveBindings("controls.map");
    if (files.files["controls.map"].size() != static_cast<size_t>(CONTROLS_MAP_SIZE)) __builtin_trap();
  }
  input->Shutdown();
  plugin.devices.clear();
  return 0;
}
