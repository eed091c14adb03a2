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
// the fake devices moves on by one frame. With VELMORA_HOLD_FRAME_RATE=N
// (a whole number from 1 to 1000) it first waits for its slot, so that
// frames follow each other at most N times a second of real time: tests
// hold the game to the frame rate of a slow machine with it.
void Step();

// From now on SIGINT and SIGTERM close the window, so the run ends through
// the normal shutdown. Call first thing at start-up.
void CatchStopSignals();

// Disconnects the window's events from the devices. Safe without Start.
void Stop();

// The buttons of the system mouse as they are now: bit 1 left, 2 right,
// 4 middle.
int MouseButtons();

// The keyboard's key presses (key codes) since they were last taken, oldest
// first, at most `most` into `codes`; the answer is how many.
int TakeKeyPresses(int* codes, int most);

}  // namespace platform_host
