/*
 * Tests cInputManager against a plug-in double whose device readings the tests set by hand. A test
 * binds controls to action numbers, sets readings on the device object, calls Update, and then
 * reads the outcome through GetAction, HasActionChanged or the action and device records. A device
 * object exists only once the manager has asked for it, by a bind, a lookup or a mouse selection,
 * and its record starts disabled, so binding and enabling come before the first Update that should
 * fire. Two clocks are at work: the frame time passed to Update drives the ramps and the idle
 * time, and the faked tick drives the repeat delay.
 */
#include "game/app/input/input_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/dinput/dinput_testing.h"
#include "platform/win32/time.h"
#include "platform/win32/time_testing.h"
#include "tests/game/app/input/input_doubles.h"

namespace {

constexpr const char* kStick2 = "STICK-2";

// The plug-in is declared before the manager because members are destroyed in reverse order: the
// manager, which was handed a pointer to the plug-in, goes first.
class InputManagerTest : public ::testing::Test {
 protected:
  // Listing a device creates nothing. The order of first use, not the order here, decides which
  // record a device gets, so tests that check record numbers or mask bits depend on the order of
  // their own binds.
  void SetUp() override {
    plugin.List(kMouse, "Mouse", INPUT_DEVICE_MOUSE);
    plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
    plugin.List(kStick, "Stick", INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_FORCEFEEDBACK);
    plugin.List(kStick2, "Stick Two", INPUT_DEVICE_JOYSTICK);
    input = std::make_unique<cInputManager>();
    input->SetInterfaces(&plugin, nullptr);
    input->Init();
    // The source reads the member at each call, so a test moves time just by assigning tick.
    win32_time::SetTickSource([this] { return tick; });
  }
  // The tick source holds a pointer to this fixture, so it has to be taken out before the fixture
  // is destroyed.
  void TearDown() override { win32_time::ResetSources(); }

  // Binds and enables a device; answers its current device object.
  FakeInputDevice* Bound(const char* id, int action, int kind, int index, float a, float b) {
    // The bind comes first because it creates the device and its record. Before it, Enable would
    // find no record to switch on and Current would answer null.
    EXPECT_TRUE(input->BindControl(id, action, kind, index, a, b));
    Enable(id);
    return plugin.Current(id);
  }
  // The flag belongs to the device's record and so covers every action bound to that device. An id
  // without a record changes nothing and reports nothing.
  void Enable(const char* id) {
    for (int d = 0; d < INPUT_MAX_DEVICES; ++d)
      if (InputDeviceIdEquals(input->GetDeviceRecord(d).m_Id.bytes, id)) input->GetDeviceRecord(d).m_bEnabled = 1;
  }

  FakeInputInterface plugin;
  std::unique_ptr<cInputManager> input;
  uint32_t tick = 1000;
};

// One rule serves buttons, axes and POVs: a binding fires when the reading is above the lower
// limit and not above the upper one. A released button reads 0, which is not above 0. A centred
// POV reads -1, which lies inside (-2, 360] but outside (0, 360].
TEST_F(InputManagerTest, BindingFiresOnlyInsideItsWindow) {
  struct Case {
    const char* what;
    int kind;
    float min, max, reading;
    bool fires;
  };
  const Case cases[] = {
      {"button at 1", INPUT_BINDING_BUTTON, 0, 1, 1, true},
      {"button at 0", INPUT_BINDING_BUTTON, 0, 1, 0, false},
      {"axis above the lower limit", INPUT_BINDING_AXIS, 0.5f, 2, 0.6f, true},
      {"axis exactly at the lower limit", INPUT_BINDING_AXIS, 0.5f, 2, 0.5f, false},
      {"axis exactly at the upper limit", INPUT_BINDING_AXIS, 0.5f, 2, 2.0f, true},
      {"axis at rest inside (-1, 1]", INPUT_BINDING_AXIS, -1, 1, 0, true},
      {"axis below a negative window", INPUT_BINDING_AXIS, -2, -0.5f, -0.4f, false},
      {"POV inside", INPUT_BINDING_POV, 80, 100, 90, true},
      {"POV centred", INPUT_BINDING_POV, -2, 360, -1, true},
      {"POV centred outside", INPUT_BINDING_POV, 0, 360, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the binding of the previous case. Binds add up, so without this an earlier window on
    // action 3 could fire in place of the one under test.
    input->Shutdown();
    FakeInputDevice* stick = Bound(kStick2, 3, c.kind, 0, c.min, c.max);
    ASSERT_NE(stick, nullptr);
    // The same reading goes to button, axis and POV 0, and the kind of the binding decides which
    // one counts. For -1 the POV entry stays absent, which the double reports as centred.
    stick->buttons[0] = c.reading != 0;
    stick->axes[0] = c.reading;
    if (c.reading != -1) stick->povs[0] = c.reading;
    input->Update(0.02f);
    // GetAction with true as its third argument answers a plain 1 or 0, while the record keeps the
    // reading: 0.6 gives 1 here and 0.6 below. An axis at rest inside its window has the value 0
    // either way, so there only this line tells firing from not firing.
    EXPECT_EQ(input->GetAction(3, false, true, 0), c.fires ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(input->GetActionRecord(3).m_fValue, c.fires ? c.reading : 0.0f);
  }
}

// Order decides, not size: the device slots are searched in the order they were bound, and the
// bindings of a slot in the order they were added. That is why 0.3 beats both 0.8 and 0.9.
TEST_F(InputManagerTest, FirstFiringBindingWinsAndLaterOnesAreNotRead) {
  FakeInputDevice* first = Bound(kStick, 0, INPUT_BINDING_AXIS, 0, 0.2f, 1);
  ASSERT_TRUE(input->BindControl(kStick, 0, INPUT_BINDING_AXIS, 1, 0.2f, 1));
  FakeInputDevice* second = Bound(kStick2, 0, INPUT_BINDING_AXIS, 0, 0.2f, 1);
  first->axes[0] = 0.3f;
  first->axes[1] = 0.8f;
  second->axes[0] = 0.9f;
  input->Update(0.02f);
  EXPECT_FLOAT_EQ(input->GetActionRecord(0).m_fValue, 0.3f);
  // Only the first device's record fired.
  EXPECT_EQ(input->GetDeviceMask(), 1u);

  first->axes[0] = 0;  // the second binding of the first slot now wins
  input->Update(0.02f);
  EXPECT_FLOAT_EQ(input->GetActionRecord(0).m_fValue, 0.8f);
  first->axes[1] = 0;
  input->Update(0.02f);
  EXPECT_FLOAT_EQ(input->GetActionRecord(0).m_fValue, 0.9f);
  // Bit 0 is still set from the two updates before, although the first stick no longer fires. The
  // second stick adds bit 1, and 1 + 2 = 3.
  EXPECT_EQ(input->GetDeviceMask(), 3u);
}

TEST_F(InputManagerTest, DisabledDeviceDoesNotFire) {
  ASSERT_TRUE(input->BindControl(kKeyboard, 9, INPUT_BINDING_BUTTON, 1, 0, 1));
  // The button stays down from here on, so the only difference between the two updates is the
  // record's enabled flag.
  plugin.Current(kKeyboard)->buttons[1] = true;
  input->Update(0.02f);
  EXPECT_EQ(input->GetAction(9, false, true, 0), 0.0f);
  Enable(kKeyboard);
  input->Update(0.02f);
  EXPECT_EQ(input->GetAction(9, false, true, 0), 1.0f);
}

// With false as its third argument GetAction answers the ramp, which moves by the frame time at
// each update: 10 updates of 0.05 give 0.5. Another 30 would reach 2.0 but stop at 1. After the
// release, 10 updates bring it back to 0.5 and 10 more to 0.
TEST_F(InputManagerTest, RampRisesAndFallsWithFrameTime) {
  FakeInputDevice* keys = Bound(kKeyboard, 4, INPUT_BINDING_BUTTON, 0x39, 0, 1);
  keys->buttons[0x39] = true;
  for (int i = 0; i < 10; ++i) input->Update(0.05f);
  EXPECT_NEAR(input->GetAction(4, false, false, 0), 0.5f, 1e-5f);
  for (int i = 0; i < 30; ++i) input->Update(0.05f);
  EXPECT_FLOAT_EQ(input->GetAction(4, false, false, 0), 1.0f);  // capped
  keys->buttons[0x39] = false;
  for (int i = 0; i < 10; ++i) input->Update(0.05f);
  EXPECT_NEAR(input->GetAction(4, false, false, 0), 0.5f, 1e-5f);
  for (int i = 0; i < 10; ++i) input->Update(0.05f);
  EXPECT_FLOAT_EQ(input->GetAction(4, false, false, 0), 0.0f);
  // A frame time of 0 still moves the ramp by the minimum step.
  keys->buttons[0x39] = true;
  input->Update(0.0f);
  EXPECT_NEAR(input->GetActionRecord(4).m_fRamp, 0.0001f, 1e-7f);
}

TEST_F(InputManagerTest, RepeatDelayAndSkipWhileHeld) {
  FakeInputDevice* keys = Bound(kKeyboard, 5, INPUT_BINDING_BUTTON, 0x1C, 0, 1);
  keys->buttons[0x1C] = true;
  // Called every 50 ms while held with a 200 ms delay: 1 at most every 200 ms.
  std::string answers;
  // The tick starts at 1000 and the delay counts from the last call that answered 1. The answers
  // therefore fall at ticks 1000, 1200 and 1400, frames 0, 4 and 8; a difference of exactly 200 is
  // enough.
  for (int frame = 0; frame < 9; ++frame, tick += 50) {
    input->Update(0.05f);
    answers += input->GetAction(5, false, true, 200) == 1.0f ? '1' : '0';
  }
  EXPECT_EQ(answers, "100010001");

  // Skip-while-held answers only on the first frame of a press.
  keys->buttons[0x1C] = false;
  // The manager has to see the button up in an update of its own. Without this one the next press
  // would be a continuation of the old hold, and skip-while-held would answer 0 from the start.
  input->Update(0.05f);
  keys->buttons[0x1C] = true;
  answers.clear();
  for (int frame = 0; frame < 4; ++frame, tick += 50) {
    input->Update(0.05f);
    answers += input->GetAction(5, true, true, 0) == 1.0f ? '1' : '0';
  }
  EXPECT_EQ(answers, "1000");
}

TEST_F(InputManagerTest, RepeatDelaySurvivesTheTickWrap) {
  FakeInputDevice* keys = Bound(kKeyboard, 5, INPUT_BINDING_BUTTON, 0x1C, 0, 1);
  keys->buttons[0x1C] = true;
  // One update is enough for the whole test, since GetAction works on the state the last update
  // left and only the tick moves between the calls.
  input->Update(0.05f);
  tick = 0xFFFFFFC0u;  // 64 ms before the wrap
  EXPECT_EQ(input->GetAction(5, false, true, 200), 1.0f);
  tick = 0x00000010u;  // 80 ms later, past the wrap
  // The elapsed time is a 32-bit unsigned difference: 0x10 - 0xFFFFFFC0 = 0x50, or 80, which is
  // under 200. This refused call must not restart the delay: counted from here, the next call
  // would be only 128 ms later and would be refused too.
  EXPECT_EQ(input->GetAction(5, false, true, 200), 0.0f);
  tick = 0x00000090u;  // 208 ms later
  EXPECT_EQ(input->GetAction(5, false, true, 200), 1.0f);
  // Without a delay every call answers, wrap or not.
  tick = 0xFFFFFFFFu;
  EXPECT_EQ(input->GetAction(5, false, true, 0), 1.0f);
  tick = 0;
  EXPECT_EQ(input->GetAction(5, false, true, 0), 1.0f);
}

TEST_F(InputManagerTest, HasActionChangedSeesRisingEdges) {
  FakeInputDevice* keys = Bound(kKeyboard, 9, INPUT_BINDING_BUTTON, 1, 0, 1);
  const bool pressed[] = {false, true, true, true, false, true};
  const bool edge[] = {false, true, false, false, false, true};
  for (int frame = 0; frame < 6; ++frame) {
    keys->buttons[1] = pressed[frame];
    input->Update(0.02f);
    EXPECT_EQ(input->HasActionChanged(9), edge[frame]) << "button frame " << frame;
  }

  // An analog action: true when it crosses into a higher tenth after a
  // frame without rise.
  FakeInputDevice* stick = Bound(kStick, 1, INPUT_BINDING_AXIS, 1, 0, 2);
  // Traced: 0.15 rises from rest and then holds. 0.35 rises. 0.55 enters a higher tenth too, but
  // right after a rise, so it does not count. 0.58 stays in the same tenth as 0.55, and 0.75 rises
  // again because the frame before it did not.
  const float value[] = {0.15f, 0.15f, 0.35f, 0.55f, 0.55f, 0.58f, 0.75f};
  const bool rise[] = {true, false, true, false, false, false, true};
  for (int frame = 0; frame < 7; ++frame) {
    stick->axes[1] = value[frame];
    input->Update(0.02f);
    EXPECT_EQ(input->HasActionChanged(1), rise[frame]) << "axis frame " << frame;
  }
}

TEST_F(InputManagerTest, BindControlOrdersLimitsAndAddsOnce) {
  ASSERT_TRUE(input->BindControl(kKeyboard, 4, INPUT_BINDING_BUTTON, 0, 1, 0));
  // The first bind gave its limits as 1, 0 and they are stored as 0, 1, so this call names the
  // same binding. It answers true but adds nothing, which leaves the second entry at the kind that
  // marks an unused one.
  ASSERT_TRUE(input->BindControl(kKeyboard, 4, INPUT_BINDING_BUTTON, 0, 0, 1));
  const cInputActionSlot& slot = input->GetActionRecord(4).m_Slots[0];
  EXPECT_EQ(slot.m_Bindings[0].m_nKind, INPUT_BINDING_BUTTON);
  EXPECT_EQ(slot.m_Bindings[0].m_fMin, 0.0f);
  EXPECT_EQ(slot.m_Bindings[0].m_fMax, 1.0f);
  EXPECT_EQ(slot.m_Bindings[1].m_nKind, INPUT_BINDING_NONE);
  EXPECT_EQ(input->GetActionRecord(4).m_Slots[1].m_pDevice, nullptr);
  // The kind that marks an unused entry cannot itself be bound.
  EXPECT_FALSE(input->BindControl(kKeyboard, 4, INPUT_BINDING_NONE, 3, 0, 1));
}

TEST_F(InputManagerTest, BindControlLimits) {
  // 16 bindings per device and action; the 17th is refused.
  for (int i = 0; i < INPUT_MAX_BINDINGS; ++i)
    EXPECT_TRUE(input->BindControl(kKeyboard, 7, INPUT_BINDING_BUTTON, i, 0, 1));
  EXPECT_FALSE(input->BindControl(kKeyboard, 7, INPUT_BINDING_BUTTON, 99, 0, 1));

  // A device the plug-in does not report attached gets no record.
  EXPECT_FALSE(input->BindControl("ABSENT", 7, INPUT_BINDING_BUTTON, 0, 0, 1));
  EXPECT_EQ(input->GetDevice("ABSENT"), nullptr);

  // 64 device records; the 65th device is refused.
  input->Shutdown();
  // The shutdown has given back the keyboard's record, so PAD0 to PAD63 fill all 64. They share
  // action 2, which shows that one action has room for every device as well.
  for (int d = 0; d < 65; ++d) plugin.List("PAD" + std::to_string(d), "Pad", INPUT_DEVICE_JOYSTICK);
  for (int d = 0; d < 64; ++d) EXPECT_TRUE(input->BindControl(("PAD" + std::to_string(d)).c_str(), 2, 2, 0, 0, 1));
  EXPECT_FALSE(input->BindControl("PAD64", 2, 2, 0, 0, 1));
  // Action ids outside 0..54 are refused rather than written past the table.
  EXPECT_FALSE(input->BindControl(kMouse, 55, INPUT_BINDING_BUTTON, 0, 0, 1));
  EXPECT_FALSE(input->BindControl(kMouse, -1, INPUT_BINDING_BUTTON, 0, 0, 1));
  // Queries with an id outside the table answer as for an idle action, 0 or false.
  EXPECT_EQ(input->GetAction(55, false, true, 0), 0.0f);
  EXPECT_FALSE(input->HasActionChanged(-3));
}

TEST_F(InputManagerTest, UnbindLeavesAHoleUntilTheNextBind) {
  FakeInputDevice* keys = Bound(kKeyboard, 6, INPUT_BINDING_BUTTON, 10, 0, 1);
  ASSERT_TRUE(input->BindControl(kKeyboard, 6, INPUT_BINDING_BUTTON, 11, 0, 1));
  // Unbinding answers false when no binding matches, and likewise for a device that has no record.
  EXPECT_FALSE(input->UnbindControl(kKeyboard, 6, INPUT_BINDING_BUTTON, 12, 0, 1));
  EXPECT_FALSE(input->UnbindControl("ABSENT", 6, INPUT_BINDING_BUTTON, 10, 0, 1));
  // The limits are given in reverse and still match, as they are ordered the same way as in a
  // bind. Key 10 held the first entry, which is now empty, and the update stops at the first empty
  // entry, so key 11 in the second is no longer reached.
  EXPECT_TRUE(input->UnbindControl(kKeyboard, 6, INPUT_BINDING_BUTTON, 10, 1, 0));
  keys->buttons[11] = true;
  input->Update(0.02f);
  EXPECT_EQ(input->GetAction(6, false, true, 0), 0.0f);  // behind the hole
  // The new binding goes into the empty entry. Key 12 is not down, but the search now gets past it
  // to key 11, which still is.
  ASSERT_TRUE(input->BindControl(kKeyboard, 6, INPUT_BINDING_BUTTON, 12, 0, 1));
  input->Update(0.02f);
  EXPECT_EQ(input->GetAction(6, false, true, 0), 1.0f);
}

TEST_F(InputManagerTest, GetDeviceCreatesBufferedDevicesInTheFirstFreeRecord) {
  cInputDevice* mouse = input->GetDevice(kMouse);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(plugin.Current(kMouse)->BufferSize(), 16);
  // A second lookup must hand back the same object. The double makes a new one at each
  // CreateDevice, so the count below would show a needless creation.
  EXPECT_EQ(input->GetDevice(kMouse), mouse);
  EXPECT_EQ(plugin.created.size(), 1u);
  EXPECT_STREQ(input->GetDeviceRecord(0).m_Id.bytes, kMouse);
  EXPECT_EQ(input->GetDeviceRecord(0).m_bEnabled, 0);
  input->GetDevice(kKeyboard);
  EXPECT_STREQ(input->GetDeviceRecord(1).m_Id.bytes, kKeyboard);
}

TEST_F(InputManagerTest, DeviceMaskAndPlayForce) {
  // The order of these binds gives the mouse record 0, the keyboard record 1 and the stick record
  // 2, and the mask has one bit for each record number.
  FakeInputDevice* mouse = Bound(kMouse, 5, INPUT_BINDING_BUTTON, 1, 0, 1);
  FakeInputDevice* keys = Bound(kKeyboard, 4, INPUT_BINDING_BUTTON, 0x39, 0, 1);
  FakeInputDevice* stick = Bound(kStick, 4, INPUT_BINDING_BUTTON, 0, 0.5f, 1);
  // The mouse is made capable of force as well, so that its empty list at the end shows that
  // capability alone is not enough: a device must also have fired lately.
  stick->forceFeedback = mouse->forceFeedback = true;
  keys->buttons[0x39] = true;
  input->Update(0.02f);
  EXPECT_EQ(input->GetDeviceMask(), 2u);  // record 1, the keyboard

  // The stick has never fired: no force.
  EXPECT_FALSE(input->PlayForce(1, 0, 0, 0.5f, 0.2f));
  EXPECT_TRUE(stick->forces.empty());

  // The key has to go up first. Its slot comes before the stick's in action 4, so while it is held
  // the stick's binding is not read and the stick would not count as having fired.
  keys->buttons[0x39] = false;
  stick->buttons[0] = true;
  input->Update(0.02f);
  // No update follows, and the force still goes out: what counts is that the stick fired a short
  // while ago, not that its button is down now.
  stick->buttons[0] = false;
  EXPECT_TRUE(input->PlayForce(1, 0, 0, 0.5f, 0.2f));
  ASSERT_EQ(stick->forces.size(), 1u);
  EXPECT_EQ(stick->forces[0].magnitude, 0.5f);
  EXPECT_TRUE(mouse->forces.empty());
  EXPECT_TRUE(input->HasForceFeedbackDevice());

  // Ten idle seconds later the stick gets no force any more.
  for (int i = 0; i < 11; ++i) input->Update(1.0f);
  EXPECT_FALSE(input->PlayForce(1, 0, 0, 0.5f, 0.2f));
  EXPECT_EQ(stick->forces.size(), 1u);
}

TEST_F(InputManagerTest, DetectControlLooksAtButtonsThenPovsThenAxes) {
  // Neither device is enabled here and the manager's Update is never called: detection takes
  // disabled devices too and updates the devices itself.
  input->GetDevice(kKeyboard);
  FakeInputDevice* keys = plugin.Current(kKeyboard);
  input->GetDevice(kStick);
  FakeInputDevice* stick = plugin.Current(kStick);
  InputDeviceId id{};
  char deviceName[INPUT_CONTROL_NAME_SIZE], controlName[INPUT_CONTROL_NAME_SIZE];
  int type = 0, kind = 0, index = 0;
  float value = 0;
  auto detect = [&] { return input->DetectControl(&id, deviceName, &type, controlName, &kind, &index, &value); };

  EXPECT_FALSE(detect());
  // Axis 2 is found before axis 3 although its deflection is smaller, because the lowest index
  // wins. The value reported is only the direction, so -0.7 comes out as -1.
  stick->axes[2] = -0.7f;
  stick->axes[3] = 0.9f;
  stick->povs[0] = 90;
  stick->buttons[3] = true;
  stick->buttons[5] = true;
  struct Step {
    int kind, index;
    float value;
    const char* name;
  };
  const Step steps[] = {{INPUT_BINDING_BUTTON, 3, 1, "Button 3"},
                        {INPUT_BINDING_POV, 0, 90, "POV 0"},
                        {INPUT_BINDING_AXIS, 2, -1, "Axis 2"}};
  for (const Step& step : steps) {
    ASSERT_TRUE(detect());
    EXPECT_STREQ(id.bytes, kStick);
    EXPECT_STREQ(deviceName, "Stick");
    EXPECT_EQ(type, INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_FORCEFEEDBACK);
    EXPECT_EQ(kind, step.kind);
    EXPECT_EQ(index, step.index);
    EXPECT_EQ(value, step.value);
    EXPECT_STREQ(controlName, step.name);
    // Clearing what was found lets the next kind of control show: the buttons go after the first
    // step, the POV after the second, and then the axes are left.
    stick->buttons.clear();
    if (step.kind == INPUT_BINDING_POV) stick->povs.clear();
  }
  // The keyboard comes first when it has something; a failed update skips it.
  keys->buttons[3] = true;
  ASSERT_TRUE(detect());
  EXPECT_STREQ(id.bytes, kKeyboard);
  // The key is still down, so only the failed update can keep the keyboard from being found. The
  // stick's axes are still deflected, which gives the detection something to go on to.
  keys->updateFails = true;
  ASSERT_TRUE(detect());
  EXPECT_STREQ(id.bytes, kStick);
  EXPECT_GT(keys->updates, 0);
}

// A mouse's movement of the frame is a deflected axis to the detection, as
// the intro asks, unless the caller leaves mouse axes out, as the control
// page's capture does: then a key behind the moving mouse is found.
TEST_F(InputManagerTest, DetectControlTakesTheMouseMovementUnlessLeftOut) {
  // The mouse is fetched first so that its record precedes the keyboard's. Detection finishes one
  // device before it turns to the next, so a moving mouse hides a held key.
  input->GetDevice(kMouse);
  FakeInputDevice* mouse = plugin.Current(kMouse);
  mouse->axisCount = 3;
  input->GetDevice(kKeyboard);
  FakeInputDevice* keys = plugin.Current(kKeyboard);
  struct Case {
    const char* what;
    float x, y;
    bool mouseButton, key;
    const char* found;         // device:control:value, or "-"
    const char* foundWithout;  // with mouse axes left out
  };
  // A movement of 3 or -2 is reported as 1 or -1, and half a unit is too little to count. Buttons
  // come before axes within a device, so the held mouse button is found with or without the mouse
  // axes.
  const Case cases[] = {
      {"moved right", 3, 0, false, false, "SYSMOUSE:Axis 0:1", "-"},
      {"moved up", 0, -2, false, false, "SYSMOUSE:Axis 1:-1", "-"},
      {"moved by half a unit", 0.5f, 0, false, false, "-", "-"},
      {"moved while a key is down", 3, 0, false, true, "SYSMOUSE:Axis 0:1", "SYSKEYBOARD:Button 5:1"},
      {"moved with a button down", -4, 0, true, false, "SYSMOUSE:Button 2:1", "SYSMOUSE:Button 2:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mouse->axes = {{0, c.x}, {1, c.y}};
    mouse->buttons = {{2, c.mouseButton}};
    keys->buttons = {{5, c.key}};
    for (const bool mouseAxes : {true, false}) {
      InputDeviceId id{};
      char deviceName[INPUT_CONTROL_NAME_SIZE], controlName[INPUT_CONTROL_NAME_SIZE];
      int type = 0, kind = 0, index = 0;
      float value = 0;
      std::string found = "-";
      if (input->DetectControl(&id, deviceName, &type, controlName, &kind, &index, &value, mouseAxes))
        found = std::string(id.bytes) + ":" + controlName + ":" + std::to_string(static_cast<int>(value));
      EXPECT_EQ(found, mouseAxes ? c.found : c.foundWithout);
    }
  }
}

TEST_F(InputManagerTest, RecreateDevicesReplacesEveryPointer) {
  Bound(kMouse, 4, INPUT_BINDING_BUTTON, 0, 0, 1);
  Bound(kKeyboard, 4, INPUT_BINDING_BUTTON, 0x39, 0, 1);
  input->SelectMouseDevice(kMouse);
  FakeInputDevice* oldMouse = plugin.Current(kMouse);
  // Everything that holds a device pointer must move to the new object: the records, the selected
  // mouse and the slots of the actions. The new devices have a buffer size of 0, whereas those
  // made by GetDevice have 16.
  input->RecreateDevices();
  EXPECT_EQ(plugin.destroyed, 2);
  FakeInputDevice* newMouse = plugin.Current(kMouse);
  ASSERT_NE(newMouse, oldMouse);
  EXPECT_EQ(newMouse->BufferSize(), 0);
  EXPECT_EQ(input->GetSelectedMouseDevice(), newMouse);
  EXPECT_EQ(input->GetActionRecord(4).m_Slots[0].m_pDevice, newMouse);
  EXPECT_EQ(input->GetActionRecord(4).m_Slots[1].m_pDevice, plugin.Current(kKeyboard));
  newMouse->axes[0] = 7;
  EXPECT_EQ(input->GetMouseDeltaX(), 7.0f);
  // Nothing is bound or enabled again before this press, so the answer of 1 below shows that
  // bindings and enabled flags outlive the exchange.
  newMouse->buttons[0] = true;
  input->Update(0.02f);
  EXPECT_EQ(input->GetAction(4, false, true, 0), 1.0f);
}

TEST_F(InputManagerTest, MouseQueriesAndSensitivity) {
  EXPECT_EQ(input->GetMouseDeltaX(), 0.0f);
  EXPECT_EQ(input->GetMouseWheel(), 0);
  input->SelectMouseDevice(kMouse);
  FakeInputDevice* mouse = plugin.Current(kMouse);
  mouse->axes = {{0, 4}, {1, -3}, {2, -240}};
  input->SetSensitivity(INPUT_DEVICE_MOUSE, 0.5f);
  // An unknown kind is ignored: the mouse keeps its factor of 0.5, and asking for kind 8 answers
  // 0.
  input->SetSensitivity(8, 9.0f);  // no such kind
  EXPECT_EQ(input->GetMouseDeltaX(), 2.0f);
  EXPECT_EQ(input->GetMouseDeltaY(), -1.5f);
  EXPECT_EQ(input->GetMouseWheel(), -120);
  input->SetSensitivity(INPUT_DEVICE_MOUSE, 0.0051f);
  EXPECT_EQ(input->GetMouseWheel(), -1);  // -1.224 truncated toward zero
  EXPECT_EQ(input->GetSensitivity(INPUT_DEVICE_MOUSE), 0.0051f);
  EXPECT_EQ(input->GetSensitivity(8), 0.0f);

  // Axis bindings scale by the sensitivity of the device's kind.
  input->SetSensitivity(INPUT_DEVICE_JOYSTICK, 2.0f);
  FakeInputDevice* stick = Bound(kStick, 2, INPUT_BINDING_AXIS, 0, -2, -0.5f);
  // The reading is scaled before it is compared: -0.4 lies outside (-2, -0.5], but -0.4 * 2 = -0.8
  // lies inside and fires.
  stick->axes[0] = -0.4f;
  input->Update(0.02f);
  EXPECT_FLOAT_EQ(input->GetActionRecord(2).m_fValue, -0.8f);

  // The buttons are the system mouse's, as the device layer reported them
  // to the frame's update.
  EXPECT_EQ(input->GetMouseButtons(), 0);
  dinput_fake::SetMouseButton(0, true);
  dinput_fake::SetMouseButton(2, true);
  EXPECT_EQ(input->GetMouseButtons(), 0) << "seen from the next update on";
  input->Update(0.02f);
  // Each button is one bit: button 0 gives 1 and button 2 gives 4, together 5.
  EXPECT_EQ(input->GetMouseButtons(), 5);
  dinput_fake::SetMouseButton(0, false);
  dinput_fake::SetMouseButton(2, false);
  input->Update(0.02f);
  EXPECT_EQ(input->GetMouseButtons(), 0);

  // A click within one frame shows down for that frame and up for the
  // next, whether or not anyone asked in between: a click made where no
  // page looked (in flight) is over when a page opens frames later.
  dinput_fake::SetMouseButton(0, true);
  dinput_fake::SetMouseButton(0, false);
  // The first update shows the click and the second lets it go with nobody asking in between. A
  // click kept until someone read it would still show after the third.
  input->Update(0.02f);
  input->Update(0.02f);
  input->Update(0.02f);
  EXPECT_EQ(input->GetMouseButtons(), 0);
  dinput_fake::SetMouseButton(0, true);
  dinput_fake::SetMouseButton(0, false);
  input->Update(0.02f);
  EXPECT_EQ(input->GetMouseButtons(), 1);
  input->Update(0.02f);
  EXPECT_EQ(input->GetMouseButtons(), 0);
}

TEST_F(InputManagerTest, ShutdownDestroysEveryDevice) {
  Bound(kMouse, 4, INPUT_BINDING_BUTTON, 0, 0, 1);
  Bound(kStick, 4, INPUT_BINDING_BUTTON, 0, 0, 1);
  input->SelectMouseDevice(kMouse);
  input->Shutdown();
  EXPECT_EQ(plugin.destroyed, 2);
  // The devices are destroyed by now, so a pointer left in the mouse selection, a device record or
  // an action slot would lead to a dead object.
  EXPECT_EQ(input->GetSelectedMouseDevice(), nullptr);
  EXPECT_EQ(input->GetDeviceRecord(0).m_pDevice, nullptr);
  EXPECT_EQ(input->GetActionRecord(4).m_Slots[0].m_pDevice, nullptr);
}

}  // namespace
