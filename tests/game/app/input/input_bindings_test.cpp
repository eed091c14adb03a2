#include "game/app/input/input_bindings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/app/file_replace_testing.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "tests/game/app/input/input_doubles.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class BindingsFileTest : public ::testing::Test {
 protected:
  // A folder of the test's own (so runs side by side keep off each other's
  // files), removed with whatever the code under test left beside the file:
  // a copy set aside as damaged, a temporary file of a save.
  TempDir dir{"velmora-controls"};
  std::string path = dir.File("controls.map");

  std::unique_ptr<cInputManager> MakeManager() {
    auto input = std::make_unique<cInputManager>();
    input->SetInterfaces(&plugin, &files);
    input->Init();
    return input;
  }
  // The bindings of an action as (device id, kind, index, min, max) text, for comparison.
  static std::string Describe(cInputManager& input, int action) {
    std::string text;
    for (const cInputActionSlot& slot : input.GetActionRecord(action).m_Slots) {
      if (!slot.m_pDevice) break;
      std::string id = "?";
      for (int d = 0; d < INPUT_MAX_DEVICES; ++d)
        if (input.GetDeviceRecord(d).m_pDevice == slot.m_pDevice) id = input.GetDeviceRecord(d).m_Id.bytes;
      for (const cInputBinding& b : slot.m_Bindings) {
        if (b.m_nKind == INPUT_BINDING_NONE) break;
        text += id + ":" + std::to_string(b.m_nKind) + "/" + std::to_string(b.m_nIndex) + "/" +
                std::to_string(b.m_fMin) + "/" + std::to_string(b.m_fMax) + " ";
      }
    }
    return text;
  }

  FakeInputInterface plugin;
  cHostFiles files;
};

TEST_F(BindingsFileTest, SavedFileHasTheFixedLayout) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  const Bytes file = ReadAll(path);
  ASSERT_EQ(file.size(), 1360000u);

  Bytes stamp(64, 0);
  std::memcpy(stamp.data(), "Feb 12 2007", 11);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 64), stamp);
  Bytes keyboardId(128, 0);
  std::memcpy(keyboardId.data(), "SYSKEYBOARD", 11);
  EXPECT_EQ(Bytes(file.begin() + 64, file.begin() + 192), keyboardId);
  EXPECT_EQ(file[192], 1);                                                    // enabled
  EXPECT_EQ(Bytes(file.begin() + 193, file.begin() + 8320), Bytes(8127, 0));  // free records

  // Slot 0 of action 9 (Escape, key code 1) at 8,320 + 9 x 64 x 384.
  const size_t slot = 229504;
  EXPECT_EQ(Bytes(file.begin() + slot, file.begin() + slot + 128), keyboardId);
  const Bytes escape = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
  EXPECT_EQ(Bytes(file.begin() + slot + 128, file.begin() + slot + 144), escape);
  EXPECT_EQ(Bytes(file.begin() + slot + 144, file.begin() + slot + 384), Bytes(240, 0));
  // Slot 1 of action 9 is free: all zeros.
  EXPECT_EQ(Bytes(file.begin() + slot + 384, file.begin() + slot + 768), Bytes(384, 0));
}

TEST_F(BindingsFileTest, BindingRecordsAreLittleEndian) {
  uint8_t bytes[16];
  EncodeInputBinding(cInputBinding{1, 0x01020304, -0.5f, 2.0f}, bytes);
  const uint8_t expected[16] = {1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0xBF, 0, 0, 0, 0x40};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
  const cInputBinding back = DecodeInputBinding(expected);
  EXPECT_EQ(back.m_nKind, 1);
  EXPECT_EQ(back.m_nIndex, 0x01020304);
  EXPECT_EQ(back.m_fMin, -0.5f);
  EXPECT_EQ(back.m_fMax, 2.0f);
}

TEST_F(BindingsFileTest, SaveAndLoadGiveTheSameBindings) {
  plugin.List(kMouse, "Mouse", INPUT_DEVICE_MOUSE);
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  plugin.List(kStick, "Stick", INPUT_DEVICE_JOYSTICK);
  auto first = MakeManager();
  BindDefaultControls(*first, false);
  ASSERT_TRUE(first->BindControl(kStick, 30, INPUT_BINDING_POV, 0, 80, 100));
  first->GetDeviceRecord(2).m_bEnabled = 1;
  ASSERT_TRUE(first->SaveBindings(path.c_str()));

  auto second = MakeManager();
  ASSERT_TRUE(second->LoadBindings(path.c_str()));
  for (int action = 0; action < INPUT_ACTION_COUNT; ++action)
    EXPECT_EQ(Describe(*second, action), Describe(*first, action)) << "action " << action;
  for (int d = 0; d < 3; ++d) {
    EXPECT_STREQ(second->GetDeviceRecord(d).m_Id.bytes, first->GetDeviceRecord(d).m_Id.bytes);
    EXPECT_EQ(second->GetDeviceRecord(d).m_bEnabled, first->GetDeviceRecord(d).m_bEnabled);
  }
  // Saving again writes the same bytes.
  const Bytes saved = ReadAll(path);
  ASSERT_TRUE(second->SaveBindings(path.c_str()));
  EXPECT_EQ(ReadAll(path), saved);
}

TEST_F(BindingsFileTest, WrongStampOrMissingFileFails) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  Bytes file = ReadAll(path);
  file[10] = '8';  // "Feb 12 2008": a file of another build
  WriteAll(path, file);
  EXPECT_FALSE(input->LoadBindings(path.c_str()));
  EXPECT_EQ(input->GetActionRecord(9).m_Slots[0].m_pDevice, nullptr);  // bindings reset

  std::remove(path.c_str());
  EXPECT_FALSE(input->LoadBindings(path.c_str()));
  EXPECT_EQ(input->GetActionRecord(9).m_Slots[0].m_pDevice, nullptr);
}

// A read that fails partway through the file keeps nothing of it, as a file
// cut short does: the bindings behind the failure would otherwise be lost
// at the next save of what was read.
TEST_F(BindingsFileTest, AFailedReadKeepsNothingOfTheFile) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  for (const long budget : {0L, 100L, static_cast<long>(ControlsMapSlotOffset(20, 0)), CONTROLS_MAP_SIZE - 1L}) {
    SCOPED_TRACE(budget);
    files.readBudget = budget;
    auto later = MakeManager();
    EXPECT_FALSE(later->LoadBindings(path.c_str()));
    for (int action : {0, 9, 54}) EXPECT_EQ(Describe(*later, action), "") << action;
  }
  files.readBudget = -1;
  auto whole = MakeManager();
  EXPECT_TRUE(whole->LoadBindings(path.c_str()));
  EXPECT_EQ(Describe(*whole, 54), Describe(*input, 54));
}

// At start a file that is there but does not load keeps its bytes in
// controls.map.bad, and the log line says what was wrong; a missing file is
// a first start and says nothing. A binding that cannot be one is dropped
// alone and named: every other binding stays.
TEST_F(BindingsFileTest, ADamagedFileIsKeptAsideAtStartAndABadBindingIsDroppedAlone) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  const Bytes good = ReadAll(path);
  Bytes flipped = good;
  flipped[4] ^= 0x01;  // one bit of the build stamp
  const Bytes cut(good.begin(), good.begin() + 5000);
  // The keyboard's Escape binding of action 9: a kind no program writes, a
  // lower limit that is not a number, keys the keyboard does not have.
  const size_t escape = ControlsMapSlotOffset(9, 0) + INPUT_DEVICE_ID_SIZE;
  ASSERT_EQ(good[escape], INPUT_BINDING_BUTTON);
  const auto with = [&good, escape](size_t at, uint32_t word) {
    Bytes bytes = good;
    for (size_t i = 0; i < 4; ++i) bytes[escape + at + i] = static_cast<uint8_t>(word >> (8 * i));
    return bytes;
  };
  const Bytes unknownKind = with(0, 10), nanLimit = with(8, 0x7FC00000u), key4096 = with(4, 4096),
              keyMinus1 = with(4, 0xFFFFFFFFu), infLimit = with(12, 0x7F800000u);
  // A binding in a free slot (no device id) belongs to no device.
  Bytes orphan = good;
  orphan[ControlsMapSlotOffset(9, 1) + INPUT_DEVICE_ID_SIZE] = INPUT_BINDING_BUTTON;
  struct Case {
    const char* name;
    const Bytes* bytes;  // null: no file
    const char* note;
    bool keptAside;
  };
  const std::string kAside = "kept as " + path.substr(path.rfind('/') + 1) + ".bad; the default bindings are used";
  const std::string dropped = "controls.map: action 9, device \"SYSKEYBOARD\": ";
  const std::string notes[] = {
      dropped + "a binding of unknown kind 10; the binding is dropped",
      dropped + "button 1 with a limit that is not a number; the binding is dropped",
      dropped + "button 4096 is not on the device; the binding is dropped",
      dropped + "button -1 does not exist; the binding is dropped",
      dropped + "button 1 with a limit that is not a number; the binding is dropped",
      "controls.map: action 9, a free slot: button 0 bound to no device; the binding is dropped",
      std::string("controls.map does not load as a bindings file of this build: ") + kAside,
      std::string("controls.map is 5000 bytes, not 1360000: ") + kAside,
      "controls.map is 1360010 bytes: only its first 1360000 bytes are bindings, the rest is not read",
  };
  Bytes longer = good;
  longer.resize(good.size() + 10, 0x55);
  const Case cases[] = {
      {"unknown kind", &unknownKind, notes[0].c_str(), false},
      {"NaN limit", &nanLimit, notes[1].c_str(), false},
      {"key 4096", &key4096, notes[2].c_str(), false},
      {"key -1", &keyMinus1, notes[3].c_str(), false},
      {"infinite limit", &infLimit, notes[4].c_str(), false},
      {"binding in a free slot", &orphan, notes[5].c_str(), false},
      {"flipped stamp", &flipped, notes[6].c_str(), true},
      {"cut", &cut, notes[7].c_str(), true},
      {"good", &good, "", false},
      {"longer", &longer, notes[8].c_str(), false},
      {"no file", nullptr, "", false},
  };
  const std::string aside = path + ".bad";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(aside.c_str());
    std::remove(path.c_str());
    if (c.bytes) WriteAll(path, *c.bytes);
    auto later = MakeManager();
    std::string note = "stale";
    EXPECT_EQ(LoadBindingsAtStart(*later, path.c_str(), note), c.bytes == &good);
    EXPECT_EQ(note, c.note);
    if (c.keptAside) {
      EXPECT_EQ(ReadAll(aside), *c.bytes);
      EXPECT_EQ(later->GetActionRecord(9).m_Slots[0].m_pDevice, nullptr) << "bindings reset";
      continue;
    }
    EXPECT_FALSE(std::ifstream(aside).good()) << "nothing kept aside";
    if (!c.bytes) continue;
    // Every other binding of the file stands; the bad one is gone, and the
    // next save does not write it back.
    const bool escapeDropped = c.bytes != &good && c.bytes != &orphan && c.bytes != &longer;
    for (int action = 0; action < INPUT_ACTION_COUNT; ++action) {
      if (action == 9 && escapeDropped) {
        EXPECT_EQ(Describe(*later, 9), "");
      } else {
        EXPECT_EQ(Describe(*later, action), Describe(*input, action)) << action;
      }
    }
    ASSERT_TRUE(later->SaveBindings(path.c_str()));
    auto again = MakeManager();
    EXPECT_TRUE(LoadBindingsAtStart(*again, path.c_str(), note)) << note;
  }
  std::remove(aside.c_str());

  // 3 GiB (sparse): loaded as the bindings file it starts with, the rest
  // named, the file kept as it is.
  WriteAll(path, good);
  ASSERT_EQ(::truncate(path.c_str(), off_t{3} << 30), 0);
  auto huge = MakeManager();
  std::string note;
  EXPECT_FALSE(LoadBindingsAtStart(*huge, path.c_str(), note));
  EXPECT_EQ(note, "controls.map is larger than 2 GiB: only its first 1360000 bytes are bindings, the rest is not read");
  for (int action = 0; action < INPUT_ACTION_COUNT; ++action)
    EXPECT_EQ(Describe(*huge, action), Describe(*input, action)) << action;
  EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t{3} << 30);
  EXPECT_FALSE(std::ifstream(aside).good()) << "nothing kept aside";
  std::remove(path.c_str());
}

// A damaged controls.map that is a link to bindings kept elsewhere keeps
// its link: a copy of the damaged bytes goes aside beside the link, and
// the shutdown's save writes the defaults where the link leads.
TEST_F(BindingsFileTest, ADamagedLinkedFileKeepsItsLinkAndACopyOfItsBytesGoesAside) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  TempDir elsewhere;
  const std::string kept = elsewhere.File("controls.map");
  const Bytes damaged(5000, 0x5a);
  WriteAll(kept, damaged);
  std::filesystem::create_symlink(kept, path);
  auto input = MakeManager();
  std::string note;
  EXPECT_FALSE(LoadBindingsAtStart(*input, path.c_str(), note));
  EXPECT_EQ(note, "controls.map is 5000 bytes, not 1360000: kept as controls.map.bad; the default bindings are used");
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path)));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path + ".bad")));
  EXPECT_EQ(ReadAll(path + ".bad"), damaged);
  BindDefaultControls(*input, false);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path)));
  EXPECT_EQ(std::filesystem::read_symlink(path), kept);
  EXPECT_EQ(ReadAll(kept).size(), 1360000u);
  auto later = MakeManager();
  EXPECT_TRUE(LoadBindingsAtStart(*later, path.c_str(), note)) << note;
  EXPECT_EQ(Describe(*later, 9), Describe(*input, 9));

  // Where no copy can be made, the damaged bytes stay where they are and
  // no save of the run writes over them.
  WriteAll(kept, damaged);
  user_files::SetBeforeTempCreate([](const std::string&) { return EACCES; });
  auto refused = MakeManager();
  EXPECT_FALSE(LoadBindingsAtStart(*refused, path.c_str(), note));
  user_files::SetBeforeTempCreate(nullptr);
  EXPECT_EQ(note,
            "controls.map is 5000 bytes, not 1360000: it could not be kept aside, so it is left as it is and not "
            "saved over this run; the default bindings are used");
  BindDefaultControls(*refused, false);
  EXPECT_FALSE(refused->SaveBindings(path.c_str()));
  EXPECT_EQ(ReadAll(kept), damaged);
  EXPECT_FALSE(std::filesystem::exists(path + ".bad.1"));
  user_files::ResetForTests();
}

// Many bad bindings make a few lines and one that counts the rest.
TEST_F(BindingsFileTest, ManyDroppedBindingsAreCountedNotListed) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  Bytes file = ReadAll(path);
  for (int action = 0; action < 20; ++action) file[ControlsMapSlotOffset(action, 0) + INPUT_DEVICE_ID_SIZE] = 9;
  WriteAll(path, file);
  auto later = MakeManager();
  EXPECT_TRUE(later->LoadBindings(path.c_str()));
  const std::vector<std::string>& lines = later->GetDroppedBindings();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.back(), "controls.map: 12 more bindings like these are dropped");
  EXPECT_EQ(Describe(*later, 30), Describe(*input, 30));
}

// A file cut short, as a crash or a full disk during its save leaves it:
// the load keeps nothing of it, so the defaults come back for every device
// and the next save writes a whole file again.
TEST_F(BindingsFileTest, ACutShortFileBringsTheDefaultsBackForEveryDevice) {
  plugin.List(kMouse, "Mouse", INPUT_DEVICE_MOUSE);
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  plugin.List(kStick, "Stick", INPUT_DEVICE_JOYSTICK);
  auto first = MakeManager();
  BindDefaultControls(*first, false);
  ASSERT_TRUE(first->BindControl(kKeyboard, 20, INPUT_BINDING_BUTTON, 0x44, 0, 1));
  ASSERT_TRUE(first->SaveBindings(path.c_str()));
  const Bytes whole = ReadAll(path);
  ASSERT_EQ(whole.size(), static_cast<size_t>(CONTROLS_MAP_SIZE));
  const std::string keyboardDefaults = Describe(*first, 4);

  const int cuts[] = {0,
                      30,                                       // inside the stamp
                      CONTROLS_MAP_DEVICES_OFFSET + 129 + 40,   // inside the second device entry
                      CONTROLS_MAP_SLOTS_OFFSET,                // after the device entries
                      ControlsMapSlotOffset(5, 0) + 100,        // inside a slot's id
                      ControlsMapSlotOffset(20, 0) + 128 + 20,  // inside a binding
                      CONTROLS_MAP_SIZE - 1};
  for (int cut : cuts) {
    SCOPED_TRACE(cut);
    WriteAll(path, Bytes(whole.begin(), whole.begin() + cut));
    const int destroyedBefore = plugin.destroyed;
    const size_t createdBefore = plugin.created.size();
    auto input = MakeManager();
    EXPECT_FALSE(input->LoadBindings(path.c_str()));
    for (int action = 0; action < INPUT_ACTION_COUNT; ++action)
      EXPECT_EQ(input->GetActionRecord(action).m_Slots[0].m_pDevice, nullptr) << action;
    EXPECT_EQ(input->GetDeviceRecord(0).m_pDevice, nullptr);
    // Every device the load opened is given back.
    EXPECT_EQ(static_cast<size_t>(plugin.destroyed - destroyedBefore), plugin.created.size() - createdBefore);

    // What start-up does next: every device gets its defaults.
    debug_output::Clear();
    BindDefaultControls(*input, false);
    EXPECT_EQ(debug_output::Captured().size(), 3u);
    EXPECT_EQ(Describe(*input, 4), keyboardDefaults);
    EXPECT_EQ(Describe(*input, 0), "SYSKEYBOARD:2/200/0.000000/1.000000 STICK-1:1/1/-2.000000/-0.500000 ");
    EXPECT_EQ(Describe(*input, 20), "SYSKEYBOARD:2/48/0.000000/1.000000 ");
    ASSERT_TRUE(input->SaveBindings(path.c_str()));
    EXPECT_EQ(ReadAll(path).size(), static_cast<size_t>(CONTROLS_MAP_SIZE));
    input->Shutdown();
  }

  // Devices opened before the load keep their records and enabled bytes.
  WriteAll(path, Bytes(whole.begin(), whole.begin() + ControlsMapSlotOffset(3, 0)));
  auto input = MakeManager();
  ASSERT_TRUE(input->BindControl(kStick, 1, INPUT_BINDING_BUTTON, 3, 0, 1));
  input->GetDeviceRecord(0).m_bEnabled = 1;
  FakeInputDevice* stick = plugin.Current(kStick);
  EXPECT_FALSE(input->LoadBindings(path.c_str()));
  EXPECT_EQ(input->GetDeviceRecord(0).m_pDevice, stick);
  EXPECT_EQ(input->GetDeviceRecord(0).m_bEnabled, 1);
  EXPECT_EQ(input->GetDeviceRecord(1).m_pDevice, nullptr);
  EXPECT_EQ(plugin.Current(kStick), stick);
}

// A device that is not plugged in at start does not lose its bindings: they
// stay in the file, behind those of the devices present, with its enabled
// byte, and are live again once the device is back.
TEST_F(BindingsFileTest, AnAbsentDeviceKeepsItsBindingsForWhenItReturns) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  plugin.List(kStick, "Stick", INPUT_DEVICE_JOYSTICK);
  auto input = MakeManager();
  ASSERT_TRUE(input->BindControl(kStick, 2, INPUT_BINDING_AXIS, 0, -2, -0.5f));
  ASSERT_TRUE(input->BindControl(kStick, 2, INPUT_BINDING_BUTTON, 11, 0.5f, 1));
  ASSERT_TRUE(input->BindControl(kKeyboard, 2, INPUT_BINDING_BUTTON, 0xCB, 0, 1));
  ASSERT_TRUE(input->BindControl(kStick, 7, INPUT_BINDING_POV, 0, 85, 95));
  input->GetDeviceRecord(0).m_bEnabled = 1;  // the stick, switched on by the player
  const std::string stickAction2 = Describe(*input, 2), stickAction7 = Describe(*input, 7);
  ASSERT_TRUE(input->SaveBindings(path.c_str()));

  plugin.listed[1].attached = false;
  auto unplugged = MakeManager();
  ASSERT_TRUE(unplugged->LoadBindings(path.c_str()));
  EXPECT_TRUE(unplugged->GetDroppedBindings().empty());
  EXPECT_EQ(Describe(*unplugged, 2), "SYSKEYBOARD:2/203/0.000000/1.000000 ");
  EXPECT_EQ(Describe(*unplugged, 7), "");
  BindDefaultControls(*unplugged, false);
  ASSERT_TRUE(unplugged->SaveBindings(path.c_str()));
  // Saved again (a second run without the stick): the file is the same.
  const Bytes file = ReadAll(path);
  ASSERT_EQ(file.size(), static_cast<size_t>(CONTROLS_MAP_SIZE));
  auto twice = MakeManager();
  ASSERT_TRUE(twice->LoadBindings(path.c_str()));
  ASSERT_TRUE(twice->SaveBindings(path.c_str()));
  EXPECT_EQ(ReadAll(path), file);
  // The keyboard holds record 0 and slot 0 now; the stick follows in the
  // free entry and the free slot.
  const auto text = [&file](size_t at) { return std::string(reinterpret_cast<const char*>(&file[at])); };
  EXPECT_EQ(text(CONTROLS_MAP_DEVICES_OFFSET), kKeyboard);
  EXPECT_EQ(text(CONTROLS_MAP_DEVICES_OFFSET + CONTROLS_MAP_DEVICE_ENTRY_SIZE), kStick);
  EXPECT_EQ(file[CONTROLS_MAP_DEVICES_OFFSET + CONTROLS_MAP_DEVICE_ENTRY_SIZE + INPUT_DEVICE_ID_SIZE], 1);
  EXPECT_EQ(text(ControlsMapSlotOffset(2, 0)), kKeyboard);
  EXPECT_EQ(text(ControlsMapSlotOffset(2, 1)), kStick);
  EXPECT_EQ(text(ControlsMapSlotOffset(7, 0)), kStick);
  EXPECT_EQ(Bytes(file.begin() + ControlsMapSlotOffset(2, 2), file.begin() + ControlsMapSlotOffset(2, 3)),
            Bytes(384, 0));

  // Plugged in again: its bindings and its enabled byte are back, and the
  // defaults do not replace them.
  plugin.listed[1].attached = true;
  auto back = MakeManager();
  ASSERT_TRUE(back->LoadBindings(path.c_str()));
  BindDefaultControls(*back, false);
  EXPECT_EQ(Describe(*back, 2),
            "SYSKEYBOARD:2/203/0.000000/1.000000 STICK-1:1/0/-2.000000/-0.500000 "
            "STICK-1:2/11/0.500000/1.000000 ");
  EXPECT_EQ(Describe(*back, 7), stickAction7);
  EXPECT_EQ(back->GetDeviceRecord(1).m_bEnabled, 1);
  EXPECT_NE(stickAction2, "");

  // The player's command for the standard bindings lets go of them.
  plugin.listed[1].attached = false;
  auto reset = MakeManager();
  ASSERT_TRUE(reset->LoadBindings(path.c_str()));
  reset->ResetBindings();
  BindDefaultControls(*reset, true);
  ASSERT_TRUE(reset->SaveBindings(path.c_str()));
  const Bytes afterReset = ReadAll(path);
  for (int slot = 0; slot < INPUT_MAX_DEVICES; ++slot)
    for (int action : {2, 7})
      EXPECT_NE(std::string(reinterpret_cast<const char*>(&afterReset[ControlsMapSlotOffset(action, slot)])), kStick);
  for (int d = 0; d < INPUT_MAX_DEVICES; ++d)
    EXPECT_NE(std::string(reinterpret_cast<const char*>(
                  &afterReset[CONTROLS_MAP_DEVICES_OFFSET + d * CONTROLS_MAP_DEVICE_ENTRY_SIZE])),
              kStick);
}

// A damaged binding drops itself alone, also with good ones behind it in
// the same slot: those stay, for a device that is plugged in as for one
// that is not (whose bindings are kept for its return).
TEST_F(BindingsFileTest, ADamagedBindingAheadOfGoodOnesInItsSlotDropsAlone) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  plugin.List(kStick, "Stick", INPUT_DEVICE_JOYSTICK);
  auto input = MakeManager();
  const int keys[] = {0x02, 0x03, 0x04}, buttons[] = {1, 2, 3};
  for (int key : keys) ASSERT_TRUE(input->BindControl(kKeyboard, 9, INPUT_BINDING_BUTTON, key, 0, 1));
  for (int button : buttons) ASSERT_TRUE(input->BindControl(kStick, 9, INPUT_BINDING_BUTTON, button, 0.5f, 1));
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  const Bytes good = ReadAll(path);
  // The keyboard's slot of the action first, then the stick's.
  const auto slotId = [&good](int slot) {
    return std::string(reinterpret_cast<const char*>(&good[ControlsMapSlotOffset(9, slot)]));
  };
  ASSERT_EQ(slotId(0), kKeyboard);
  ASSERT_EQ(slotId(1), kStick);
  const auto bindings = [](const char* id, const int* controls, const char* limits, int damaged) {
    std::string text;
    for (int i = 0; i < 3; ++i)
      if (i != damaged) text += std::string(id) + ":2/" + std::to_string(controls[i]) + "/" + limits + " ";
    return text;
  };
  const struct {
    const char* name;
    size_t field;  // byte offset in the 16-byte record
    uint32_t word;
  } damages[] = {
      {"unknown kind", 0, 10},
      {"lower limit not a number", 8, 0x7FC00000u},
      {"control -1", 4, 0xFFFFFFFFu},
  };
  for (const bool plugged : {true, false})
    for (const int damaged : {0, 1})  // ahead of two good ones, or between them
      for (const auto& d : damages) {
        SCOPED_TRACE(std::string(d.name) + (plugged ? ", stick plugged in" : ", stick unplugged") + ", binding " +
                     std::to_string(damaged));
        Bytes file = good;
        for (int slot : {0, 1}) {
          const size_t at =
              ControlsMapSlotOffset(9, slot) + INPUT_DEVICE_ID_SIZE + damaged * INPUT_BINDING_RECORD_SIZE + d.field;
          for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(d.word >> (8 * i));
        }
        WriteAll(path, file);
        plugin.listed[1].attached = plugged;
        auto later = MakeManager();
        ASSERT_TRUE(later->LoadBindings(path.c_str()));
        EXPECT_EQ(later->GetDroppedBindings().size(), 2u);
        const std::string keyboard = bindings(kKeyboard, keys, "0.000000/1.000000", damaged);
        const std::string stick = bindings(kStick, buttons, "0.500000/1.000000", damaged);
        EXPECT_EQ(Describe(*later, 9), plugged ? keyboard + stick : keyboard);
        if (plugged) continue;
        // Saved without the stick and read with it back: its good bindings
        // were kept.
        ASSERT_TRUE(later->SaveBindings(path.c_str()));
        plugin.listed[1].attached = true;
        auto back = MakeManager();
        ASSERT_TRUE(back->LoadBindings(path.c_str()));
        EXPECT_TRUE(back->GetDroppedBindings().empty());
        EXPECT_EQ(Describe(*back, 9), keyboard + stick);
      }
}

TEST_F(BindingsFileTest, UnterminatedIdsAreComparedWithinTheirBytes) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  ASSERT_TRUE(input->BindControl(kKeyboard, 0, INPUT_BINDING_BUTTON, 0xC8, 0, 1));
  ASSERT_TRUE(input->SaveBindings(path.c_str()));
  Bytes file = ReadAll(path);
  // A device entry and a slot entry whose ids fill all 128 bytes.
  std::memset(&file[64 + 129], 'A', 128);
  std::memset(&file[ControlsMapSlotOffset(0, 1)], 'A', 128);
  file[ControlsMapSlotOffset(0, 1) + 128] = 2;  // a button binding for that id
  file[ControlsMapSlotOffset(0, 1) + 128 + 12 + 3] = 0x3F;
  WriteAll(path, file);

  plugin.attachedQueries.clear();
  auto loaded = MakeManager();
  EXPECT_TRUE(loaded->LoadBindings(path.c_str()));
  // The plug-in was asked about the 128-character id, cut at its 128 bytes.
  bool asked = false;
  for (const std::string& query : plugin.attachedQueries) asked = asked || query == std::string(128, 'A');
  EXPECT_TRUE(asked);
  EXPECT_EQ(Describe(*loaded, 0), "SYSKEYBOARD:2/200/0.000000/1.000000 ");

  // Two unterminated ids compare equal within their 128 bytes.
  auto a = std::make_unique<char[]>(128), b = std::make_unique<char[]>(128);
  std::memset(a.get(), 'Z', 128);
  std::memset(b.get(), 'Z', 128);
  EXPECT_TRUE(InputDeviceIdEquals(a.get(), b.get()));
  const InputDeviceId id = MakeInputDeviceId(a.get());
  EXPECT_EQ(std::string(id.bytes, 128), std::string(128, 'Z'));
}

// A bindings file that cannot be opened is not damaged: it stays where it
// is, named with the reason, the defaults serve this run, and the save at
// its end does not replace it.
TEST_F(BindingsFileTest, OneThatCannotBeOpenedStaysAndIsNotSavedOver) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "named pipe");
    user_files::ResetForTests();
    std::remove(path.c_str());
    if (folder)
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    else
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto input = MakeManager();
    std::string note;
    EXPECT_FALSE(LoadBindingsAtStart(*input, path.c_str(), note));
    EXPECT_EQ(note, std::string("controls.map cannot be read (") +
                        (folder ? "it is a folder" : "it is not a regular file") +
                        "): it is left as it is and not saved over this run; the default bindings are used");
    EXPECT_FALSE(std::ifstream(path + ".bad").good());
    BindDefaultControls(*input, false);
    EXPECT_FALSE(input->SaveBindings(path.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(folder ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
    input->Shutdown();
  }
  std::remove(path.c_str());
}

// An open or a read that fails for a moment says nothing about the
// contents, though the file opens again at once: the file keeps its bytes
// and its place, the failure is named with its reason, and the save at the
// end of the run does not replace it.
TEST_F(BindingsFileTest, AFailedOpenOrReadAtStartIsNotDamage) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  {
    auto input = MakeManager();
    ASSERT_TRUE(input->BindControl(kKeyboard, 0, INPUT_BINDING_BUTTON, 0xC8, 0, 1));
    ASSERT_TRUE(input->SaveBindings(path.c_str()));
  }
  const Bytes saved = ReadAll(path);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const struct {
    const char* label;
    void (*fail)(cHostFiles&);
  } cases[] = {
      {"open", [](cHostFiles& f) { f.failReadOpens = 1; }},
      {"first read", [](cHostFiles& f) { f.readBudget = 0; }},
      {"read midway", [](cHostFiles& f) { f.readBudget = ControlsMapSlotOffset(20, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    user_files::ResetForTests();
    c.fail(files);
    auto input = MakeManager();
    std::string note;
    EXPECT_FALSE(LoadBindingsAtStart(*input, path.c_str(), note));
    files.failReadOpens = 0;
    files.readBudget = -1;
    EXPECT_EQ(note,
              "controls.map cannot be read (Input/output error): it is left as it is and not saved over this run; "
              "the default bindings are used");
    EXPECT_FALSE(std::ifstream(path + ".bad").good());
    BindDefaultControls(*input, false);
    EXPECT_FALSE(input->SaveBindings(path.c_str()));
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(ReadAll(path) == saved);
    input->Shutdown();
  }
  // The moment passed: the next start reads the file whole.
  user_files::ResetForTests();
  auto input = MakeManager();
  std::string note;
  EXPECT_TRUE(LoadBindingsAtStart(*input, path.c_str(), note)) << note;
  EXPECT_EQ(Describe(*input, 0), "SYSKEYBOARD:2/200/0.000000/1.000000 ");
}

TEST_F(BindingsFileTest, SaveFailures) {
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  files.failOpen = true;
  EXPECT_FALSE(input->SaveBindings(path.c_str()));
  files.failOpen = false;

  // Short writes at the stamp, in the device entries, at a slot's id and in
  // a binding: each is a failed save.
  const long budgets[] = {10, 100, ControlsMapSlotOffset(3, 0) + 5, ControlsMapSlotOffset(3, 0) + 140};
  for (long budget : budgets) {
    SCOPED_TRACE(budget);
    files.writeBudget = budget;
    EXPECT_FALSE(input->SaveBindings(path.c_str()));
  }
  files.writeBudget = -1;
  // A whole save is one write of the whole file, not one per record.
  const int writesBefore = files.writes;
  EXPECT_TRUE(input->SaveBindings(path.c_str()));
  EXPECT_EQ(files.writes - writesBefore, 1);
  EXPECT_FALSE(input->LoadBindings(nullptr));
}

TEST_F(BindingsFileTest, DefaultBindingsPerDeviceKind) {
  plugin.List(kMouse, "Mouse", INPUT_DEVICE_MOUSE);
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  plugin.List(kStick, "Stick", INPUT_DEVICE_JOYSTICK);
  auto input = MakeManager();
  BindDefaultControls(*input, false);
  const auto& lines = debug_output::Captured();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Initializing MOUSE:Mouse\n");
  EXPECT_EQ(lines[1], "Initializing KEYBOARD:Keyboard\n");
  EXPECT_EQ(lines[2], "Initializing GAMEDEVICE:Stick\n");
  // Records in the order the devices were first bound; only the keyboard is on.
  EXPECT_STREQ(input->GetDeviceRecord(0).m_Id.bytes, kMouse);
  EXPECT_EQ(input->GetDeviceRecord(0).m_bEnabled, 0);
  EXPECT_EQ(input->GetDeviceRecord(1).m_bEnabled, 1);
  EXPECT_EQ(input->GetDeviceRecord(2).m_bEnabled, 0);

  // Through behaviour: Escape fires action 9, the mouse's right button 5
  // once enabled, the stick's X axis at -0.7 action 2 (left), at -0.4 nothing.
  struct Case {
    const char* id;
    int kind, index;
    float reading;
    int action;
    bool fires;
    float value;
  };
  const Case cases[] = {
      {kKeyboard, INPUT_BINDING_BUTTON, 0x01, 1, 9, true, 1},
      {kKeyboard, INPUT_BINDING_BUTTON, 0x2C, 1, 44, true, 1},  // Z
      {kKeyboard, INPUT_BINDING_BUTTON, 0x0B, 1, 45, true, 1},  // 0
      {kMouse, INPUT_BINDING_BUTTON, 1, 1, 5, true, 1},
      {kStick, INPUT_BINDING_AXIS, 0, -0.7f, 2, true, -0.7f},
      {kStick, INPUT_BINDING_AXIS, 0, -0.4f, 2, false, 0},
      {kStick, INPUT_BINDING_AXIS, 1, 0.6f, 1, true, 0.6f},
      {kStick, INPUT_BINDING_BUTTON, 9, 1, 9, true, 1},
  };
  input->GetDeviceRecord(0).m_bEnabled = 1;
  input->GetDeviceRecord(2).m_bEnabled = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.index));
    FakeInputDevice* device = plugin.Current(c.id);
    device->buttons.clear();
    device->axes.clear();
    if (c.kind == INPUT_BINDING_BUTTON)
      device->buttons[c.index] = true;
    else
      device->axes[c.index] = c.reading;
    input->Update(0.02f);
    EXPECT_EQ(input->GetActionRecord(c.action).m_bPressed, c.fires ? 1 : 0);
    EXPECT_FLOAT_EQ(input->GetActionRecord(c.action).m_fValue, c.value);
    device->buttons.clear();
    device->axes.clear();
  }
}

TEST_F(BindingsFileTest, DefaultsAfterLoadAndAfterReset) {
  plugin.List(kMouse, "Mouse", INPUT_DEVICE_MOUSE);
  plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
  auto first = MakeManager();
  BindDefaultControls(*first, false);
  ASSERT_TRUE(first->UnbindControl(kKeyboard, 9, INPUT_BINDING_BUTTON, 0x01, 0, 1));
  first->GetDeviceRecord(1).m_bEnabled = 0;
  ASSERT_TRUE(first->SaveBindings(path.c_str()));

  auto input = MakeManager();
  ASSERT_TRUE(input->LoadBindings(path.c_str()));
  debug_output::Clear();
  BindDefaultControls(*input, false);  // known devices: nothing added
  EXPECT_TRUE(debug_output::Captured().empty());
  EXPECT_EQ(Describe(*input, 9), "");
  EXPECT_EQ(input->GetDeviceRecord(1).m_bEnabled, 1);  // every keyboard enabled on each run

  input->ResetBindings();
  BindDefaultControls(*input, true);
  EXPECT_EQ(debug_output::Captured().size(), 2u);
  EXPECT_EQ(Describe(*input, 9), "SYSKEYBOARD:2/1/0.000000/1.000000 ");
  EXPECT_EQ(Describe(*input, 4), "SYSMOUSE:2/0/0.000000/1.000000 SYSKEYBOARD:2/57/0.000000/1.000000 ");
}

}  // namespace
