// The bindings file "controls.map" and the default bindings per device kind.
#include "game/app/input/input_bindings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/api/file_handle_guard.h"
#include "plugins/api/file_interface.h"
#include "game/app/file_replace.h"
#include "game/app/input/input_manager.h"
#include "platform/base/byte_io.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/files.h"

namespace {

constexpr const char kBuildStamp[] = "Feb 12 2007";

struct DefaultBinding {
  int action;
  int kind;
  int index;
  float min;
  float max;
};

constexpr DefaultBinding Key(int action, int code) { return {action, INPUT_BINDING_BUTTON, code, 0.0f, 1.0f}; }

// Keys by their DirectInput codes (positions on a US layout).
constexpr DefaultBinding kKeyboardDefaults[] = {
    Key(0, 0xC8),  Key(1, 0xD0),  Key(2, 0xCB),  Key(3, 0xCD),  Key(4, 0x39),  Key(5, 0x1C),  Key(6, 0xC9),
    Key(7, 0xD1),  Key(8, 0xCF),  Key(9, 0x01),  Key(10, 0xC7), Key(11, 0xCF), Key(12, 0xD3), Key(13, 0x0E),
    Key(14, 0x39), Key(15, 0xCB), Key(16, 0xCD), Key(17, 0xD0), Key(18, 0xC8), Key(19, 0x1E), Key(20, 0x30),
    Key(21, 0x2E), Key(22, 0x20), Key(23, 0x12), Key(24, 0x21), Key(25, 0x22), Key(26, 0x23), Key(27, 0x17),
    Key(28, 0x24), Key(29, 0x25), Key(30, 0x26), Key(31, 0x32), Key(32, 0x31), Key(33, 0x18), Key(34, 0x19),
    Key(35, 0x10), Key(36, 0x13), Key(37, 0x1F), Key(38, 0x14), Key(39, 0x16), Key(40, 0x2F), Key(41, 0x11),
    Key(42, 0x2D), Key(43, 0x15), Key(44, 0x2C), Key(45, 0x0B), Key(46, 0x02), Key(47, 0x03), Key(48, 0x04),
    Key(49, 0x05), Key(50, 0x06), Key(51, 0x07), Key(52, 0x08), Key(53, 0x09), Key(54, 0x0A),
};

constexpr DefaultBinding kMouseDefaults[] = {
    {4, INPUT_BINDING_BUTTON, 0, 0.0f, 1.0f},
    {5, INPUT_BINDING_BUTTON, 1, 0.0f, 1.0f},
};

constexpr DefaultBinding kGameDeviceDefaults[] = {
    {0, INPUT_BINDING_AXIS, 1, -2.0f, -0.5f}, {1, INPUT_BINDING_AXIS, 1, 0.5f, 2.0f},
    {2, INPUT_BINDING_AXIS, 0, -2.0f, -0.5f}, {3, INPUT_BINDING_AXIS, 0, 0.5f, 2.0f},
    {4, INPUT_BINDING_BUTTON, 0, 0.5f, 1.0f}, {5, INPUT_BINDING_BUTTON, 1, 0.5f, 1.0f},
    {6, INPUT_BINDING_BUTTON, 5, 0.5f, 1.0f}, {7, INPUT_BINDING_BUTTON, 7, 0.5f, 1.0f},
    {8, INPUT_BINDING_BUTTON, 2, 0.5f, 1.0f}, {9, INPUT_BINDING_BUTTON, 9, 0.5f, 1.0f},
};

// One read or write: whether the call succeeded and moved the whole size.
struct Transfer {
  bool succeeded;
  bool complete;
};
Transfer WriteBytes(cFileInterface& files, FileHandle file, const void* data, int size) {
  int count = size;
  const bool ok = files.Write(file, data, &count);
  return {ok, ok && count == size};
}

// Reads a file a block at a time and hands out its records from the block:
// the bindings file is some 60,000 small records, and a read each would be
// as many calls of the file plug-in at every start.
class BlockReader {
 public:
  BlockReader(cFileInterface& files, FileHandle file)
      : files_(files), file_(file), block_(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes)) {}

  // The next size bytes (at most a block), or none when the file ends
  // before them; every record after that one is missing too.
  const uint8_t* Take(size_t size) {
    if (end_ - at_ < size) Fill();
    if (end_ - at_ < size) {
      at_ = end_;
      return nullptr;
    }
    const uint8_t* record = block_.get() + at_;
    at_ += size;
    return record;
  }
  // Copies up to size bytes, as many as the file still holds; how many.
  size_t TakeSome(void* out, size_t size) {
    if (end_ - at_ < size) Fill();
    const size_t n = std::min(size, end_ - at_);
    std::memcpy(out, block_.get() + at_, n);
    at_ += n;
    return n;
  }
  // A read of the file failed (which is not its end).
  bool Failed() const { return failed_; }
  // Why it failed: the system's reason.
  std::string Why() const { return error_ ? std::strerror(error_) : "a read of it failed"; }

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;

  void Fill() {
    if (ended_ || failed_) return;
    std::memmove(block_.get(), block_.get() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (end_ < kBlockBytes) {
      int count = static_cast<int>(kBlockBytes - end_);
      errno = 0;
      if (!files_.Read(file_, block_.get() + end_, &count)) {
        error_ = errno;
        failed_ = true;
        return;
      }
      if (count <= 0) {
        ended_ = true;
        return;
      }
      end_ += std::min(static_cast<size_t>(count), kBlockBytes - end_);
    }
  }

  cFileInterface& files_;
  FileHandle file_;
  std::unique_ptr<uint8_t[]> block_;
  size_t at_ = 0, end_ = 0;
  bool ended_ = false, failed_ = false;
  int error_ = 0;
};

}  // namespace

void EncodeInputBinding(const cInputBinding& binding, uint8_t out[INPUT_BINDING_RECORD_SIZE]) {
  byte_io::StoreU32(out, static_cast<uint32_t>(binding.m_nKind));
  byte_io::StoreU32(out + 4, static_cast<uint32_t>(binding.m_nIndex));
  byte_io::StoreU32(out + 8, byte_io::FloatBits(binding.m_fMin));
  byte_io::StoreU32(out + 12, byte_io::FloatBits(binding.m_fMax));
}

cInputBinding DecodeInputBinding(const uint8_t in[INPUT_BINDING_RECORD_SIZE]) {
  byte_io::ByteReader reader(in, INPUT_BINDING_RECORD_SIZE);
  cInputBinding binding;
  reader.I32(binding.m_nKind);
  reader.I32(binding.m_nIndex);
  reader.F32(binding.m_fMin);
  reader.F32(binding.m_fMax);
  return binding;
}

bool cInputManager::SaveBindings(const char* path) {
  if (!path) return false;
  // The whole file is laid out in memory and handed over in one write: it is
  // more than a megabyte of small records, written at every exit. Its size
  // is fixed, so each record is copied into its place.
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(CONTROLS_MAP_SIZE);
  size_t at = 0;
  const auto append = [&out, &at](const void* data, size_t size) {
    std::memcpy(out.get() + at, data, size);
    at += size;
  };

  uint8_t stamp[CONTROLS_MAP_STAMP_SIZE] = {};
  std::memcpy(stamp, kBuildStamp, sizeof(kBuildStamp) - 1);
  append(stamp, sizeof(stamp));

  // Devices that are not attached now fill the free entries behind the
  // records, and their bindings the free slots behind each action's own, so
  // unplugging a device does not cost its bindings.
  std::vector<const cKeptDevice*> keptDevices;
  for (const cKeptDevice& kept : m_KeptDevices)
    if (!IsLive(kept.m_Id.bytes)) keptDevices.push_back(&kept);
  size_t nextDevice = 0;
  for (const cInputDeviceRecord& record : m_Devices) {
    if (!record.m_pDevice && nextDevice < keptDevices.size()) {
      append(keptDevices[nextDevice]->m_Id.bytes, INPUT_DEVICE_ID_SIZE);
      append(&keptDevices[nextDevice]->m_bEnabled, 1);
      ++nextDevice;
      continue;
    }
    append(record.m_Id.bytes, INPUT_DEVICE_ID_SIZE);
    append(&record.m_bEnabled, 1);
  }

  const auto appendBindings = [&out, &at](const cInputBinding* bindings) {
    for (int b = 0; b < INPUT_MAX_BINDINGS; ++b, at += INPUT_BINDING_RECORD_SIZE)
      EncodeInputBinding(bindings[b], out.get() + at);
  };
  for (int a = 0; a < INPUT_ACTION_COUNT; ++a) {
    std::vector<const cKeptSlot*> keptSlots;
    for (const cKeptSlot& kept : m_KeptSlots)
      if (kept.m_nAction == a && !IsLive(kept.m_Id.bytes)) keptSlots.push_back(&kept);
    size_t nextSlot = 0;
    for (const cInputActionSlot& slot : m_Actions[a].m_Slots) {
      if (!slot.m_pDevice && nextSlot < keptSlots.size()) {
        append(keptSlots[nextSlot]->m_Id.bytes, INPUT_DEVICE_ID_SIZE);
        appendBindings(keptSlots[nextSlot]->m_Bindings);
        ++nextSlot;
        continue;
      }
      char id[INPUT_DEVICE_ID_SIZE] = {};
      for (const cInputDeviceRecord& record : m_Devices)
        if (record.m_pDevice == slot.m_pDevice) std::memcpy(id, record.m_Id.bytes, sizeof(id));
      append(id, sizeof(id));
      appendBindings(slot.m_Bindings);
    }
  }
  // A file short of the size every reader expects is a failed save, and
  // the old file stays. Bindings kept elsewhere and linked here are written
  // where they are kept.
  return ReplaceUserFile(
      m_pFileInterface, path,
      [&out](cFileInterface& files, FileHandle file) {
        return WriteBytes(files, file, out.get(), CONTROLS_MAP_SIZE).complete;
      },
      nullptr, LinkAtName::kWrittenThrough);
}

bool cInputManager::LoadBindings(const char* path) {
  ResetBindings();
  m_DroppedBindings.clear();
  m_nDroppedCount = 0;
  m_LoadNotRead.clear();
  if (!path) return false;
  if (!m_pFileInterface) {
    m_LoadNotRead = "there is no file plug-in to read it";
    return false;
  }
  cFileInterface& files = *m_pFileInterface;
  errno = 0;
  const cFileHandleGuard guard(files, path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  const FileHandle file = guard.Get();
  if (!file) {
    m_LoadNotRead = errno ? std::strerror(errno) : "it cannot be opened";
    return false;
  }

  // The records as they were, so that a failed load can be undone.
  struct Before {
    cInputDevice* device;
    uint8_t enabled;
  } before[INPUT_MAX_DEVICES];
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d) before[d] = {m_Devices[d].m_pDevice, m_Devices[d].m_bEnabled};

  const bool ok = ReadBindings(files, file);
  files.Close(file);
  if (ok) return true;

  // A file cut short (a crash or a full disk during its save) keeps no half
  // of its bindings, and no device record that would make the defaults pass
  // its device by: the devices this load opened are let go again, so the
  // defaults come back for every device.
  ResetBindings();
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d) {
    cInputDeviceRecord& record = m_Devices[d];
    if (record.m_pDevice && record.m_pDevice != before[d].device) {
      if (m_pMouseDevice == record.m_pDevice) m_pMouseDevice = nullptr;
      if (m_pInputInterface) m_pInputInterface->DestroyDevice(record.m_pDevice);
      record.Reset();
    } else {
      record.m_bEnabled = before[d].enabled;
    }
  }
  return false;
}

bool cInputManager::IsLive(const char* id) const { return FindBoundDevice(id) != nullptr; }

namespace {
constexpr int kNamedDrops = 8;  // lines naming dropped bindings; the rest are counted

// A device id as the log shows it: the text up to its first zero byte,
// printable, short.
std::string ShownId(const char* id) {
  std::string shown;
  for (int i = 0; i < INPUT_DEVICE_ID_SIZE && id[i] && shown.size() < 48; ++i)
    shown += (static_cast<unsigned char>(id[i]) < 0x20 || static_cast<unsigned char>(id[i]) >= 0x7f) ? '?' : id[i];
  return shown;
}

const char* KindName(int kind) {
  switch (kind) {
    case INPUT_BINDING_AXIS: return "axis";
    case INPUT_BINDING_BUTTON: return "button";
    case INPUT_BINDING_POV: return "POV";
    default: return "control";
  }
}

// Why a binding from the file cannot be one; empty when it can. device is
// the attached device of the entry, none when it is absent (its controls
// are not known then).
std::string BindingFault(const cInputBinding& b, cInputDevice* device) {
  if (b.m_nKind < INPUT_BINDING_AXIS || b.m_nKind > INPUT_BINDING_POV)
    return "a binding of unknown kind " + std::to_string(b.m_nKind);
  const std::string control = std::string(KindName(b.m_nKind)) + " " + std::to_string(b.m_nIndex);
  if (!std::isfinite(b.m_fMin) || !std::isfinite(b.m_fMax)) return control + " with a limit that is not a number";
  if (b.m_nIndex < 0) return control + " does not exist";
  if (device) {
    const int count = b.m_nKind == INPUT_BINDING_AXIS     ? device->GetAxisCount()
                      : b.m_nKind == INPUT_BINDING_BUTTON ? device->GetButtonCount()
                                                          : device->GetPOVCount();
    if (b.m_nIndex >= count) return control + " is not on the device";
  }
  return {};
}
}  // namespace

void cInputManager::DropBinding(int action, const char* id, const std::string& why) {
  ++m_nDroppedCount;
  if (m_nDroppedCount > kNamedDrops) return;
  const std::string device = id[0] ? "device \"" + ShownId(id) + "\"" : "a free slot";
  m_DroppedBindings.push_back("controls.map: action " + std::to_string(action) + ", " + device + ": " + why +
                              "; the binding is dropped");
}

void cInputManager::TakeSlotEntry(int action, const char* id, const cInputBinding* bindings, int count) {
  bool used = false;
  for (int b = 0; b < count; ++b) used = used || bindings[b].m_nKind != INPUT_BINDING_NONE;
  if (!used) return;
  // A free slot's bindings belong to no device; an absent device's are
  // kept as they are, for when it returns.
  cInputDevice* device = id[0] ? GetDevice(id) : nullptr;
  cKeptSlot* kept = nullptr;
  for (int b = 0; b < count; ++b) {
    const cInputBinding& binding = bindings[b];
    if (binding.m_nKind == INPUT_BINDING_NONE) continue;
    if (!id[0]) {
      DropBinding(
          action, id,
          std::string(KindName(binding.m_nKind)) + " " + std::to_string(binding.m_nIndex) + " bound to no device");
      continue;
    }
    if (const std::string why = BindingFault(binding, device); !why.empty()) {
      DropBinding(action, id, why);
      continue;
    }
    if (device) {
      BindControl(id, action, binding.m_nKind, binding.m_nIndex, binding.m_fMin, binding.m_fMax);
      continue;
    }
    if (!kept) {
      for (cKeptSlot& k : m_KeptSlots)
        if (k.m_nAction == action && InputDeviceIdEquals(k.m_Id.bytes, id)) kept = &k;
      if (!kept) {
        m_KeptSlots.emplace_back();
        kept = &m_KeptSlots.back();
        kept->m_nAction = action;
        std::memcpy(kept->m_Id.bytes, id, INPUT_DEVICE_ID_SIZE);
      }
    }
    for (cInputBinding& slot : kept->m_Bindings)
      if (slot.m_nKind == INPUT_BINDING_NONE) {
        slot = binding;
        break;
      }
  }
}

bool cInputManager::ReadBindings(cFileInterface& files, FileHandle file) {
  BlockReader reader(files, file);
  // The stamp is compared as far as the file holds it.
  char stamp[CONTROLS_MAP_STAMP_SIZE] = {};
  // A failed read is no verdict on the contents: it is told apart from them.
  const auto notRead = [&] {
    m_LoadNotRead = reader.Why();
    return false;
  };
  const size_t stampBytes = reader.TakeSome(stamp, sizeof(stamp));
  if (reader.Failed()) return notRead();
  if (std::string_view(stamp, strnlen(stamp, sizeof(stamp))) != kBuildStamp) return false;
  bool ok = stampBytes == sizeof(stamp);

  for (int entry = 0; entry < INPUT_MAX_DEVICES; ++entry) {
    const uint8_t* entryBytes = reader.Take(CONTROLS_MAP_DEVICE_ENTRY_SIZE);
    if (!entryBytes) {
      ok = false;
      continue;
    }
    char id[INPUT_DEVICE_ID_SIZE];
    std::memcpy(id, entryBytes, sizeof(id));
    const uint8_t enabled = entryBytes[INPUT_DEVICE_ID_SIZE];
    // The id is 128 bytes that need not end in a zero; every use of it is
    // bounded by that size.
    cInputDevice* device = GetDevice(id);
    for (cInputDeviceRecord& record : m_Devices)
      if (record.m_pDevice == device) record.m_bEnabled = enabled;
    if (!device && id[0]) {
      bool known = false;
      for (const cKeptDevice& kept : m_KeptDevices) known = known || InputDeviceIdEquals(kept.m_Id.bytes, id);
      if (!known) {
        cKeptDevice kept;
        std::memcpy(kept.m_Id.bytes, id, INPUT_DEVICE_ID_SIZE);
        kept.m_bEnabled = enabled;
        m_KeptDevices.push_back(kept);
      }
    }
  }

  for (int action = 0; action < INPUT_ACTION_COUNT; ++action) {
    for (int slot = 0; slot < INPUT_MAX_DEVICES; ++slot) {
      // An entry cut short by the end of the file fails the load, which
      // then keeps nothing of it: it is not taken apart.
      const uint8_t* entry = reader.Take(CONTROLS_MAP_SLOT_ENTRY_SIZE);
      if (!entry) {
        ok = false;
        continue;
      }
      // Most entries are free slots, all zeros: nothing to take.
      static constexpr uint8_t kFree[CONTROLS_MAP_SLOT_ENTRY_SIZE] = {};
      if (std::memcmp(entry, kFree, sizeof(kFree)) == 0) continue;
      char id[INPUT_DEVICE_ID_SIZE];
      std::memcpy(id, entry, sizeof(id));
      cInputBinding bindings[INPUT_MAX_BINDINGS];
      for (int b = 0; b < INPUT_MAX_BINDINGS; ++b)
        bindings[b] = DecodeInputBinding(entry + INPUT_DEVICE_ID_SIZE + b * INPUT_BINDING_RECORD_SIZE);
      // The program never writes a kind it does not know, a limit that is
      // not a number or a control its device lacks: such a binding is
      // damage, dropped alone (a NaN limit would match nothing yet be saved
      // again at every shutdown).
      TakeSlotEntry(action, id, bindings, INPUT_MAX_BINDINGS);
    }
  }
  if (m_nDroppedCount > kNamedDrops)
    m_DroppedBindings.push_back("controls.map: " + std::to_string(m_nDroppedCount - kNamedDrops) +
                                " more bindings like these are dropped");
  // A read that failed keeps nothing of the file, as one cut short does:
  // taking the entries before the failure as the whole file would lose the
  // rest of the bindings at the next save.
  if (reader.Failed()) return notRead();
  // A longer file loads as the bindings file it starts with; the rest is
  // named rather than dropped without a word.
  const int size = files.GetSize(file);  // -1 beyond 2 GiB
  if (ok && (size < 0 || size > CONTROLS_MAP_SIZE))
    m_DroppedBindings.push_back("controls.map is " +
                                (size < 0 ? std::string("larger than 2 GiB") : std::to_string(size) + " bytes") +
                                ": only its first " + std::to_string(CONTROLS_MAP_SIZE) +
                                " bytes are bindings, the rest is not read");
  return ok;
}

void BindDefaultControls(cInputManager& input, bool resetAll) {
  cInputInterface* plugin = input.GetInputInterface();
  if (!plugin) return;
  struct Kind {
    int filter;
    const char* label;
    const DefaultBinding* table;
    size_t size;
  };
  const Kind kinds[] = {
      {INPUT_DEVICE_MOUSE, "MOUSE", kMouseDefaults, std::size(kMouseDefaults)},
      {INPUT_DEVICE_KEYBOARD, "KEYBOARD", kKeyboardDefaults, std::size(kKeyboardDefaults)},
      {INPUT_DEVICE_JOYSTICK, "GAMEDEVICE", kGameDeviceDefaults, std::size(kGameDeviceDefaults)},
  };
  // Zeroed once: for a device without a system id the plug-in writes only
  // the first 16 bytes.
  InputDeviceId id{};
  char name[INPUT_DEVICE_NAME_SIZE] = {};
  for (const Kind& kind : kinds) {
    for (int n = 0; plugin->GetDevice(n, kind.filter, &id, name); ++n) {
      name[INPUT_DEVICE_NAME_SIZE - 1] = 0;
      bool known = false;
      if (!resetAll)
        for (int d = 0; d < INPUT_MAX_DEVICES && !known; ++d)
          known = InputDeviceIdEquals(input.GetDeviceRecord(d).m_Id.bytes, id.bytes);
      if (!known) {
        OutputDebugStringA((std::string("Initializing ") + kind.label + ":" + name + "\n").c_str());
        for (size_t i = 0; i < kind.size; ++i) {
          const DefaultBinding& binding = kind.table[i];
          input.BindControl(id.bytes, binding.action, binding.kind, binding.index, binding.min, binding.max);
        }
        if (kind.filter != INPUT_DEVICE_KEYBOARD)
          for (int d = 0; d < INPUT_MAX_DEVICES; ++d)
            if (InputDeviceIdEquals(input.GetDeviceRecord(d).m_Id.bytes, id.bytes))
              input.GetDeviceRecord(d).m_bEnabled = 0;
      }
      if (kind.filter == INPUT_DEVICE_KEYBOARD)
        for (int d = 0; d < INPUT_MAX_DEVICES; ++d)
          if (InputDeviceIdEquals(input.GetDeviceRecord(d).m_Id.bytes, id.bytes))
            input.GetDeviceRecord(d).m_bEnabled = 1;
    }
  }
}

bool LoadBindingsAtStart(cInputManager& input, const char* path, std::string& note) {
  note.clear();
  if (input.LoadBindings(path)) {
    // The rest of the file stands; what was dropped is named.
    for (const std::string& line : input.GetDroppedBindings()) note += (note.empty() ? "" : "\n") + line;
    return note.empty();
  }
  input.ResetBindings();
  // No file is a first start, not a damaged one. One that cannot be opened
  // or read whole is not damaged either: it stays, and is not saved over
  // this run.
  const FailedLoad found = JudgeFailedLoad(path, input.GetLoadNotRead());
  if (found.kind == FailedLoad::kMissing) return false;
  if (found.kind == FailedLoad::kUnread) {
    LeaveUnread(path);
    note = "controls.map cannot be read (" + found.why +
           "): it is left as it is and not saved over this run; the default bindings are used";
    return false;
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  note = "controls.map ";
  if (error)
    note += "cannot be read";
  else if (size != static_cast<std::uintmax_t>(CONTROLS_MAP_SIZE))
    note += "is " + std::to_string(size) + " bytes, not " + std::to_string(CONTROLS_MAP_SIZE);
  else
    note += "does not load as a bindings file of this build";
  // The damaged bytes go aside before a save can write the defaults over
  // them; where they cannot, no save of this run does.
  const std::string aside = KeepAside(path);
  if (aside.empty()) LeaveUnread(path, "it is damaged and could not be kept aside");
  note += aside.empty() ? ": it could not be kept aside, so it is left as it is and not saved over this run"
                        : ": kept as " + std::filesystem::path(aside).filename().string();
  note += "; the default bindings are used";
  return false;
}
