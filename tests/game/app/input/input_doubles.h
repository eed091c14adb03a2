#pragma once
// Test doubles for the input manager: devices whose controls a test sets
// directly and a plug-in that hands them out. The file interface over the host
// file system, with failures on demand, is tests/support/host_files.h.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/api/file_interface.h"
#include "plugins/api/input_interface.h"
#include "tests/support/host_files.h"

// The device names the test plug-in lists, as the real plug-in names them.
inline constexpr const char* kMouse = "SYSMOUSE";
inline constexpr const char* kKeyboard = "SYSKEYBOARD";
inline constexpr const char* kStick = "STICK-1";

class FakeInputDevice final : public cInputDevice {
 public:
  FakeInputDevice(std::string name, int type, int bufferSize) : name_(std::move(name)), type_(type), bufferSize_(bufferSize) {
    // As the plug-in counts them: a key code is a button of the keyboard.
    if (type & INPUT_DEVICE_KEYBOARD) buttonCount = 255;
    if (type & INPUT_DEVICE_JOYSTICK) buttonCount = 12;
  }
  virtual ~FakeInputDevice() = default;

  // Controls, set by the test.
  std::map<int, bool> buttons;
  std::map<int, float> axes;
  std::map<int, float> povs;  // missing = centred (-1)
  int buttonCount = 8, axisCount = 4, povCount = 1;
  bool forceFeedback = false;
  bool updateFails = false;
  int updates = 0;
  struct Force {
    float x, y, z, magnitude, seconds;
  };
  std::vector<Force> forces;

  int BufferSize() const { return bufferSize_; }

  const char* GetName() override { return name_.c_str(); }
  int GetType() override { return type_; }
  bool HasForceFeedback() override { return forceFeedback; }
  int GetButtonCount() override { return buttonCount; }
  int GetAxisCount() override { return axisCount; }
  int GetPOVCount() override { return povCount; }
  bool Update() override {
    ++updates;
    return !updateFails;
  }
  float GetValue(int, int) override { return 0; }
  const char* GetObjectName(int, int) override { return "<unknown>"; }
  bool ReservedA(int32_t, int32_t, int32_t) override { return false; }
  bool ReservedB(int32_t, int32_t, int32_t) override { return false; }
  bool IsButtonDown(int index) override {
    auto it = buttons.find(index);
    return it != buttons.end() && it->second;
  }
  float GetPOV(int index) override {
    auto it = povs.find(index);
    return it == povs.end() ? -1.0f : it->second;
  }
  float GetAxis(int n) override {
    auto it = axes.find(n);
    return it == axes.end() ? 0.0f : it->second;
  }
  const char* GetButtonName(int index) override { return Named("Button", index); }
  const char* GetPOVName(int index) override { return Named("POV", index); }
  const char* GetAxisName(int n) override { return Named("Axis", n); }
  bool SetForce(float x, float y, float z, float magnitude, float seconds) override {
    if (!forceFeedback) return false;
    forces.push_back({x, y, z, magnitude, seconds});
    return true;
  }

 private:
  const char* Named(const char* what, int index) {
    objectName_ = std::string(what) + " " + std::to_string(index);
    return objectName_.c_str();
  }
  std::string name_;
  int type_;
  int bufferSize_;
  std::string objectName_;
};

// A plug-in whose devices are listed by the test. Each id names one listed
// device; CreateDevice makes a new device object each time (the test reaches
// the newest through Current).
class FakeInputInterface final : public cInputInterface {
 public:
  virtual ~FakeInputInterface() = default;

  struct Listed {
    std::string id;
    std::string name;
    int type;
    bool attached = true;
  };
  std::vector<Listed> listed;
  std::vector<std::unique_ptr<FakeInputDevice>> created;  // every device ever made
  int destroyed = 0;
  std::vector<std::string> attachedQueries;

  void List(const std::string& id, const std::string& name, int type) { listed.push_back({id, name, type}); }
  // The live device for an id (the newest created one), or null.
  FakeInputDevice* Current(const std::string& id) {
    for (auto it = created.rbegin(); it != created.rend(); ++it)
      if (ids_[it->get()] == id && live_[it->get()]) return it->get();
    return nullptr;
  }

  bool IsAvailable(HINSTANCE) override { return true; }
  const char* GetName() override { return "Fake"; }
  bool Init(HINSTANCE, HWND) override { return true; }
  bool Shutdown() override { return true; }
  bool EnumerateDevices() override { return true; }
  bool IsDeviceAttached(const InputDeviceId* id) override {
    const std::string text(id->bytes, strnlen(id->bytes, sizeof(id->bytes)));
    attachedQueries.push_back(text);
    const Listed* row = Find(text);
    return row && row->attached;
  }
  bool GetDevice(int n, int filter, InputDeviceId* idOut, char* nameOut) override {
    for (const Listed& row : listed) {
      if (!(row.type & filter)) continue;
      if (n-- > 0) continue;
      std::memcpy(idOut->bytes, row.id.data(), std::min<size_t>(row.id.size() + 1, sizeof(idOut->bytes)));
      std::snprintf(nameOut, INPUT_DEVICE_NAME_SIZE, "%s", row.name.c_str());
      return true;
    }
    return false;
  }
  cInputDevice* CreateDevice(const InputDeviceId* id, int bufferSize) override {
    const std::string text(id->bytes, strnlen(id->bytes, sizeof(id->bytes)));
    const Listed* row = Find(text);
    auto device = std::make_unique<FakeInputDevice>(row ? row->name : "unknown", row ? row->type : 0, bufferSize);
    ids_[device.get()] = text;
    live_[device.get()] = true;
    created.push_back(std::move(device));
    return created.back().get();
  }
  bool DestroyDevice(cInputDevice* device) override {
    auto* fake = static_cast<FakeInputDevice*>(device);
    if (live_[fake]) ++destroyed;
    live_[fake] = false;
    return false;
  }

 private:
  const Listed* Find(const std::string& id) const {
    for (const Listed& row : listed)
      if (row.id == id) return &row;
    return nullptr;
  }
  std::map<FakeInputDevice*, std::string> ids_;
  std::map<FakeInputDevice*, bool> live_;
};

