#pragma once
// The one export every plug-in library has: "GetInterface", returning the
// plug-in's interface object (cSoundInterface, cFileInterface or
// cInputInterface), owned by the plug-in.
using GetInterfaceFn = void* (*)();
