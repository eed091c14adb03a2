// The SDL backend in a real window on a virtual display: the focus moves
// between the game's window and another program's window as a window
// manager moves it, and keys come from the X server's test extension, so SDL
// sees the events it sees on a desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_sdl.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/key_codes.h"
#include "tests/plugins/input/plugin_library.h"

// The X headers define words as macros (None, Bool, True): they come last.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace {

using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);

class SdlWindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    game = SDL_CreateWindow("game", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(game, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(game, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    display = info.info.x11.display;
    gameWindow = info.info.x11.window;
    // The other program: a connection and a window of its own, whose events
    // SDL never sees.
    otherDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(otherDisplay, nullptr);
    other = XCreateSimpleWindow(otherDisplay, DefaultRootWindow(otherDisplay), 400, 0, 320, 240, 0, 0, 0);
    XSelectInput(otherDisplay, other, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    XMapRaised(otherDisplay, other);
    XSync(otherDisplay, False);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    ASSERT_NE(xtst, nullptr) << "the X test extension's library";
    fakeKey = reinterpret_cast<FakeKeyFn>(dlsym(xtst, "XTestFakeKeyEvent"));
    ASSERT_NE(fakeKey, nullptr);

    dinput_host::SelectBackend(dinput_host::Backend::Sdl);
    void* object = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr), DI_OK);
    di = static_cast<IDirectInput8A*>(object);
    ASSERT_TRUE(FocusOnGame());
  }
  void TearDown() override {
    for (auto* device : devices) device->Release();
    if (di) di->Release();
    dinput_fake::Reset();
    if (game) SDL_DestroyWindow(game);
    if (otherDisplay) XCloseDisplay(otherDisplay);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (xtst) dlclose(xtst);
  }

  IDirectInputDevice8A* Open(const GUID& guid, const DIDATAFORMAT& format, DWORD buffer) {
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(di->CreateDevice(guid, &device, nullptr), DI_OK);
    devices.push_back(device);
    device->SetDataFormat(&format);
    device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD property{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, buffer};
    if (buffer) device->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
    EXPECT_EQ(device->Acquire(), DI_OK);
    return device;
  }

  // The window's event pump, as the game runs it each frame, until the
  // condition holds; the X server and SDL's focus handling answer in their
  // own time, so this waits for them (false when they never do).
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      XSync(display, False);
      SDL_Event event;
      while (SDL_PollEvent(&event)) dinput_sdl::HandleEvent(event);
      if (done()) return true;
      SDL_Delay(10);
    }
    return false;
  }
  // The focus moved by the X server, as a window manager moves it.
  bool FocusOnGame() {
    XRaiseWindow(display, gameWindow);
    XSetInputFocus(display, gameWindow, RevertToParent, CurrentTime);
    return PumpUntil([&] { return SDL_GetKeyboardFocus() == game; });
  }
  // A window manager's switcher holds the keyboard while it moves the focus:
  // the game's window then loses the focus under a grab.
  bool FocusOnOther(bool grabbed = false) {
    if (grabbed)
      XGrabKeyboard(otherDisplay, DefaultRootWindow(otherDisplay), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XRaiseWindow(otherDisplay, other);
    XSetInputFocus(otherDisplay, other, RevertToParent, CurrentTime);
    XSync(otherDisplay, False);
    return PumpUntil([&] { return SDL_GetKeyboardFocus() == nullptr; });
  }
  void Ungrab() {
    XUngrabKeyboard(otherDisplay, CurrentTime);
    XSync(otherDisplay, False);
  }
  void PressKey(KeySym key, bool down) {
    fakeKey(display, XKeysymToKeycode(display, key), down ? True : False, 0);
    XSync(display, False);
  }
  // The keyboard as the input plug-in reads it: acquired again when lost.
  static bool KeyDown(IDirectInputDevice8A* keyboard, int code) {
    if (FAILED(keyboard->Poll()) && FAILED(keyboard->Acquire())) return false;
    uint8_t keys[256];
    return keyboard->GetDeviceState(256, keys) == DI_OK && (keys[code] & 0x80);
  }

  SDL_Window* game = nullptr;
  Display* display = nullptr;
  Window gameWindow = 0;
  Display* otherDisplay = nullptr;
  Window other = 0;
  void* xtst = nullptr;
  FakeKeyFn fakeKey = nullptr;
  IDirectInput8A* di = nullptr;
  std::vector<IDirectInputDevice8A*> devices;
};

TEST_F(SdlWindowInputTest, AKeyReleasedInAnotherWindowIsNotHeldWhenTheFocusComesBack) {
  IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, c_dfDIKeyboard, 0);
  IDirectInputDevice8A* buffered = Open(GUID_SysKeyboard, c_dfDIKeyboard, 16);
  for (const bool grabbed : {false, true}) {
    SCOPED_TRACE(grabbed ? "under a grab" : "plain");
    PressKey(XK_Right, true);
    ASSERT_TRUE(PumpUntil([&] { return KeyDown(keyboard, dik::RIGHT); }));
    // Held while another window takes the focus, released there.
    ASSERT_TRUE(FocusOnOther(grabbed));
    PressKey(XK_Right, false);
    ASSERT_TRUE(PumpUntil([] { return true; }));
    if (grabbed) Ungrab();
    ASSERT_TRUE(FocusOnGame());
    // A few frames with the focus back: the key stays released.
    for (int frame = 0; frame < 10; ++frame) {
      ASSERT_TRUE(PumpUntil([] { return true; }));
      EXPECT_FALSE(KeyDown(keyboard, dik::RIGHT)) << frame;
      EXPECT_FALSE(dinput_host::AsyncKeyState(0x27) & 0x8000) << frame;  // VK_RIGHT
    }
    // The buffered reader, acquired again, finds the key up and no stale
    // press in its queue.
    EXPECT_FALSE(KeyDown(buffered, dik::RIGHT));
    DIDEVICEOBJECTDATA records[16];
    DWORD count = 16;
    ASSERT_TRUE(SUCCEEDED(buffered->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0)));
    for (DWORD i = 0; i < count; ++i)
      EXPECT_FALSE(records[i].dwOfs == static_cast<DWORD>(dik::RIGHT) && (records[i].dwData & 0x80)) << i;
    // And a new press in the game's window arrives as ever.
    PressKey(XK_Right, true);
    EXPECT_TRUE(PumpUntil([&] { return KeyDown(keyboard, dik::RIGHT); }));
    PressKey(XK_Right, false);
    EXPECT_TRUE(PumpUntil([&] { return !KeyDown(keyboard, dik::RIGHT); }));
  }
}

// The game's keyboard through the input plug-in, read in immediate mode as
// in flight: a key held when another window takes the focus is let go at the
// next update, not kept until the focus comes back.
TEST_F(SdlWindowInputTest, AKeyHeldWhenTheFocusLeavesIsLetGoAtOnce) {
  InputPluginLibrary library;
  cInputInterface* plugin = library.Interface();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(plugin->Init(nullptr, nullptr));
  InputDeviceId id{};
  std::snprintf(id.bytes, sizeof(id.bytes), "SYSKEYBOARD");
  cInputDevice* keyboard = plugin->CreateDevice(&id, 0);
  PressKey(XK_Return, true);
  ASSERT_TRUE(PumpUntil([&] { return keyboard->Update() && keyboard->IsButtonDown(dik::RETURN); }));
  ASSERT_TRUE(FocusOnOther());
  EXPECT_FALSE(keyboard->Update());
  EXPECT_FALSE(keyboard->IsButtonDown(dik::RETURN));
  EXPECT_FALSE(dinput_host::AsyncKeyState(0x0D) & 0x8000);  // VK_RETURN
  PressKey(XK_Return, false);
  ASSERT_TRUE(FocusOnGame());
  ASSERT_TRUE(PumpUntil([&] { return keyboard->Update(); }));
  EXPECT_FALSE(keyboard->IsButtonDown(dik::RETURN));
  plugin->Shutdown();
}

// A key struck faster than a frame: its press and release reach the window
// in one pump of events, and the immediate read after it still shows the
// key down, once.
TEST_F(SdlWindowInputTest, AKeyStruckWithinOneFrameIsReadDownOnce) {
  IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, c_dfDIKeyboard, 0);
  ASSERT_TRUE(PumpUntil([] { return true; }));
  ASSERT_FALSE(KeyDown(keyboard, dik::ESCAPE));
  // Both go to the window's own connection, in order, before one pump.
  PressKey(XK_Escape, true);
  PressKey(XK_Escape, false);
  ASSERT_TRUE(PumpUntil([] { return true; }));
  EXPECT_TRUE(KeyDown(keyboard, dik::ESCAPE));
  EXPECT_FALSE(KeyDown(keyboard, dik::ESCAPE));
}

TEST_F(SdlWindowInputTest, TheMouseIsTheGamesWhileItsWindowHasTheFocus) {
  Open(GUID_SysMouse, c_dfDIMouse2, 16);
  ASSERT_TRUE(PumpUntil([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }));
  ASSERT_TRUE(FocusOnOther());
  EXPECT_TRUE(PumpUntil([] { return SDL_GetRelativeMouseMode() == SDL_FALSE; }));
  ASSERT_TRUE(FocusOnGame());
  EXPECT_TRUE(PumpUntil([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }));
}

}  // namespace
