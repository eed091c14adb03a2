#pragma once
// The one export every plug-in library has: "GetInterface", returning the
// plug-in's interface object (cSoundInterface, cFileInterface or
// cInputInterface), owned by the plug-in.
using GetInterfaceFn = void* (*)();

// The file plug-in's second export, "SetNameRoots": the folders (absolute,
// '/'-separated) that every name handed to its interface must stay inside;
// a name leading elsewhere is refused before the host is asked about it.
// The host calls it right after GetInterface, before any other call; with
// no roots (count 0) names are taken as they stand. A file plug-in without
// it is not used: its names would not be held.
using SetNameRootsFn = void (*)(const char* const* roots, int count);
