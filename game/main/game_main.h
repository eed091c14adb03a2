#pragma once
// The game program's entry: start-up, the frame loop over the screens, and
// shutdown. Returns the exit code: 0 after a normal run and after a failed
// plug-in start, -1 when the engine or video mode cannot be brought up or
// the language table cannot be made.
int GameMain(const char* commandLine);
