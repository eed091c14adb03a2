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

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr int MAX_PATH = 260;
