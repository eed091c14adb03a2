#pragma once
// Test doubles for the input manager: devices whose controls a test sets
// directly, a plug-in that hands them out, and a file interface over the host
// file system with failures on demand.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/api/file_interface.h"
#include "plugins/api/input_interface.h"

class FakeInputDevice final : public cInputDevice {
 public:
  FakeInputDevice(std::string name, int type, int bufferSize) : name_(std::move(name)), type_(type), bufferSize_(bufferSize) {}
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

// cFileInterface over the host file system, enough for whole-file reads and
// writes. failOpen makes Open fail; writeBudget (>= 0) lets that many bytes
// through and then makes writes short.
class HostFileInterface final : public cFileInterface {
 public:
  virtual ~HostFileInterface() = default;
  bool failOpen = false;
  long writeBudget = -1;
  long readCalls = 0, writeCalls = 0;

  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override {
    FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  }
  bool DeleteFile(const char* path) override { return std::remove(path) == 0; }
  bool RenameFile(const char* from, const char* to) override { return std::rename(from, to) == 0; }
  int GetFileSize(const char* path) override {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const int size = static_cast<int>(std::ftell(f));
    std::fclose(f);
    return size;
  }
  int GetSize(FileHandle) override { return -1; }
  bool IsEndOfFile(FileHandle file) override { return std::feof(F(file)) != 0; }
  FileHandle Open(const char* path, int access, int disposition) override {
    if (failOpen) return 0;
    const char* mode = (access & FILE_ACCESS_WRITE) ? ((disposition & FILE_CREATE) ? "wb" : "r+b") : "rb";
    return reinterpret_cast<FileHandle>(std::fopen(path, mode));
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    ++readCalls;
    *count = static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(*count), F(file)));
    return std::ferror(F(file)) == 0;
  }
  bool Write(FileHandle file, const void* buffer, int* count) override {
    ++writeCalls;
    int allowed = *count;
    if (writeBudget >= 0) {
      allowed = static_cast<int>(std::min<long>(allowed, writeBudget));
      writeBudget -= allowed;
    }
    *count = static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(allowed), F(file)));
    return true;
  }
  int Tell(FileHandle file) override { return static_cast<int>(std::ftell(F(file))); }
  bool Seek(FileHandle file, int origin, int offset) override {
    return std::fseek(F(file), offset, origin == FILE_SEEK_BEGIN ? SEEK_SET : SEEK_CUR) == 0;
  }
  void Close(FileHandle file) override { std::fclose(F(file)); }

 private:
  static FILE* F(FileHandle file) { return reinterpret_cast<FILE*>(file); }
};
