#pragma once
// The one entry through which the game drives the platform around its frame
// loop. The game never wires the window's events to the input devices nor
// steps the input replay itself; it calls these.
namespace platform_host {

// Connects the input devices to the window: GetAsyncKeyState answers from
// the device layer's keyboard, and the SDL window's events reach the
// devices. Call once the window is open, before the input plug-in starts.
// A second Start before Stop does nothing.
void Start();

// Once per frame before the input manager's update (also for every frame a
// modal loop such as the console runs on its own): the scripted input of
// the fake devices moves on by one frame.
void Step();

// From now on SIGINT and SIGTERM close the window, so the run ends through
// the normal shutdown. Call first thing at start-up.
void CatchStopSignals();

// Disconnects the window's events from the devices. Safe without Start.
void Stop();

// The buttons of the system mouse as they are now: bit 1 left, 2 right,
// 4 middle.
int MouseButtons();

}  // namespace platform_host
