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

// The file plug-in's third export, "SetNameReporter": where it says which
// names it refused for the kind of thing they lead to (a pipe, a device, a
// folder in place of a file, a link that leads nowhere or round in a loop),
// with the reason ("is not a regular file", "is a folder", ...). The
// reporter answers true when the line reached the log. The host calls it
// with SetNameRoots; without it the plug-in refuses such names silently.
// The input plug-in has the same export for the device library it loads by
// name; the host calls it right after GetInterface, before Init.
using NameReporterFn = bool (*)(const char* path, const char* reason);
using SetNameReporterFn = void (*)(NameReporterFn reporter);
