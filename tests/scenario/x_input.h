#pragma once
// The tests' own connection to the virtual display and its test extension:
// keys, pointer movement and clicks reach the game's window as a player's
// would, through the X server and SDL. Also waiting on the game, and the
// pictures shot mode leaves.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// The X headers define words as macros (None, Bool, True): they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace x_input {

using Clock = std::chrono::steady_clock;

class Display {
 public:
  Display() {
    display_ = XOpenDisplay(nullptr);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst_) {
      fakeKey_ = reinterpret_cast<FakeKeyFn>(dlsym(xtst_, "XTestFakeKeyEvent"));
      fakeButton_ = reinterpret_cast<FakeButtonFn>(dlsym(xtst_, "XTestFakeButtonEvent"));
      fakeMotion_ = reinterpret_cast<FakeMotionFn>(dlsym(xtst_, "XTestFakeRelativeMotionEvent"));
    }
  }
  ~Display() {
    if (display_) XCloseDisplay(display_);
    if (xtst_) dlclose(xtst_);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  bool Ready() const { return display_ && fakeKey_ && fakeButton_ && fakeMotion_; }

  // The top-level window of the process, once it is shown.
  Window WindowOf(int pid) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data && items == 1 && format == 32 &&
          *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
          found = children[i];
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }
  void Focus(Window window) {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // A press and its release at once: a tap far shorter than a frame.
  void Tap(KeySym key) {
    const unsigned int code = XKeysymToKeycode(display_, key);
    fakeKey_(display_, code, True, 0);
    fakeKey_(display_, code, False, 0);
    XSync(display_, False);
  }
  // A key pressed (down) or let go.
  void Key(KeySym key, bool down) {
    fakeKey_(display_, XKeysymToKeycode(display_, key), down ? True : False, 0);
    XSync(display_, False);
  }
  // The pointing device moved by (dx, dy) counts, as a mouse reports it.
  void Move(int dx, int dy) {
    fakeMotion_(display_, dx, dy, 0);
    XSync(display_, False);
  }
  // The left button pressed and let go.
  void Click() {
    fakeButton_(display_, 1, True, 0);
    fakeButton_(display_, 1, False, 0);
    XSync(display_, False);
  }

 private:
  using FakeKeyFn = int (*)(::Display*, unsigned int, int, unsigned long);
  using FakeButtonFn = int (*)(::Display*, unsigned int, int, unsigned long);
  using FakeMotionFn = int (*)(::Display*, int, int, unsigned long);
  ::Display* display_ = nullptr;
  void* xtst_ = nullptr;
  FakeKeyFn fakeKey_ = nullptr;
  FakeButtonFn fakeButton_ = nullptr;
  FakeMotionFn fakeMotion_ = nullptr;
};

// Waits (polling) until the condition holds or the time is up.
inline bool WaitFor(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// The pictures shot mode saved in the folder, oldest first.
inline std::vector<std::filesystem::path> ShotsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> shots;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error))
    if (e.path().extension() == ".bmp") shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  return shots;
}

}  // namespace x_input
