#pragma once
// Folders and plain files as the game calls them. Names may use '\' and are
// found without regard to case (path_resolve).
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

BOOL CreateDirectoryA(const char* path, void* securityAttributes);
DWORD GetFileAttributesA(const char* path);
BOOL SetCurrentDirectoryA(const char* path);

HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE templateFile);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL CloseHandle(HANDLE file);

// A folder listing by wildcard: the part of the pattern behind its last
// separator is matched ('*' and '?', any case) against the names directly in
// the folder before it; "." and ".." are not listed. Names come in byte
// order; no match or no folder gives INVALID_HANDLE_VALUE.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[260];
};
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
// 100-nanosecond intervals since 1601-01-01 (UTC) as two 32-bit halves, and
// back to a Unix time.
FILETIME UnixTimeToFileTime(int64_t seconds);
int64_t FileTimeToUnixTime(const FILETIME& time);

// The program's own path (at most size - 1 characters); the length copied,
// 0 on failure. The module argument is ignored: only the program is asked.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// Shell folders.
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
// Negative on failure. The common application-data folder is
// $XDG_DATA_HOME (default ~/.local/share); the pictures folder is
// $XDG_PICTURES_DIR or ~/Pictures. A relative XDG value is ignored.
long SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, char* path);
