#pragma once
// Loading the three plug-in libraries from the install folder's bin/,
// fetching and starting their interfaces, and unloading them at the end.
// The interfaces and module handles live in cAppGlobals.

// True when the sound, file and input interfaces are all present. A library
// that is missing, lacks its "GetInterface" export, or whose interface fails
// to start leaves its interface none; the others are still loaded.
bool LoadPlugins();
// Shuts down and unloads what was loaded: input, then file, then sound.
bool UnloadPlugins();
