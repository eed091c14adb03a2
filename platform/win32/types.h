#pragma once
// Plain Win32-shaped types and constants used by the game's calls into the
// platform layer. Only what the game uses is here.
#include <cstdint>

using BOOL = int;
using DWORD = uint32_t;
using HMODULE = void*;
using HINSTANCE = void*;
using HWND = void*;
using HANDLE = void*;
using LONG = int32_t;
using ULONG = uint32_t;

// Result codes of the COM-shaped interfaces (device layer, mixer): negative
// values are failures. Defined here once so their headers mix freely.
using HRESULT = int32_t;
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr int MAX_PATH = 260;
