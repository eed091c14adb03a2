/*
 * Turns a suffix into a full path below one of three base folders, each held in its own builder.
 * The first call on a builder works out its base, and a non-empty base marks it as built; later
 * calls only join base and suffix in the next ring buffer. The data and images bases fall back on
 * the install folder, so building one of them can build the install base first and with it change
 * the current folder.
 */
#include "game/app/paths.h"

#include <cstdio>
#include <cstring>

#include "platform/base/path_text.h"
#include "platform/win32/files.h"
#include "platform/win32/types.h"

namespace {
constexpr int kRingSize = 16;
constexpr size_t kPathSize = MAX_PATH;

struct PathBuilder {
  char base[kPathSize] = {};
  char ring[kRingSize][kPathSize] = {};
  int index = 0;

  // The limit leaves room for the terminator: lengths adding up to 259 fit, 260 gives the empty
  // text. A ring slot is used up either way.
  const char* Result(const char* suffix) {
    index = (index + 1) % kRingSize;
    char* out = ring[index];
    size_t baseLen = std::strlen(base);
    size_t suffixLen = suffix ? std::strlen(suffix) : 0;
    if (baseLen + suffixLen >= kPathSize) {
      out[0] = '\0';
      return out;
    }
    std::memcpy(out, base, baseLen);
    if (suffixLen) std::memcpy(out + baseLen, suffix, suffixLen);
    out[baseLen + suffixLen] = '\0';
    path_text::ToSlashesInPlace(out);
    return out;
  }
};

PathBuilder g_install, g_data, g_images;

// Cuts text at its last '\', or its last '/' when it has no backslash.
void CutAtLastSeparator(char* text) {
  char* cut = std::strrchr(text, '\\');
  if (!cut) cut = std::strrchr(text, '/');
  if (cut)
    *cut = '\0';
  else
    text[0] = '\0';
}

bool Append(char* base, const char* text) {
  size_t len = std::strlen(base), add = std::strlen(text);
  if (len + add >= kPathSize) return false;
  std::memcpy(base + len, text, add + 1);
  return true;
}

// Cutting twice turns C:\Game\bin\game.exe into C:\Game\bin and then C:\Game. A failed build
// leaves the base empty, so the next InstallPath call tries again.
void BuildInstallBase() {
  char module[kPathSize] = {};
  GetModuleFileNameA(nullptr, module, kPathSize);
  CutAtLastSeparator(module);  // the program file
  CutAtLastSeparator(module);  // the program's folder
  // A program path of 259 characters leaves no room for the '/': keep the
  // base empty-ended rather than cut a folder name.
  if (!Append(module, "/")) module[0] = '\0';
  std::memcpy(g_install.base, module, kPathSize);
  if (g_install.base[0]) SetCurrentDirectoryA(g_install.base);
}

// A shell folder with sub-folders below it, or the install-folder fallback.
void BuildShellBase(PathBuilder& builder, int csidl, const char* const* subFolders, const char* fallback) {
  char folder[kPathSize] = {};
  if (SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, folder) >= 0) {
    bool fits = true;
    for (const char* const* sub = subFolders; *sub && fits; ++sub) {
      fits = Append(folder, "/") && Append(folder, *sub);
      // CreateDirectoryA makes one level at a time and also reports failure for a folder that
      // exists, so it runs after each sub-folder and its result decides nothing.
      if (fits) CreateDirectoryA(folder, nullptr);
    }
    if (fits && Append(folder, "/")) {
      std::memcpy(builder.base, folder, kPathSize);
      return;
    }
  }
  // This result lies in the install builder's ring, so it is copied into the base rather than kept
  // as a pointer.
  const char* install = InstallPath(fallback);
  std::snprintf(builder.base, kPathSize, "%s", install);
  CreateDirectoryA(builder.base, nullptr);
  Append(builder.base, "/");
}
}  // namespace

const char* InstallPath(const char* suffix) {
  if (!g_install.base[0]) BuildInstallBase();
  return g_install.Result(suffix);
}

const char* DataPath(const char* suffix) {
  if (!g_data.base[0]) {
    static const char* const kSub[] = {"Tumblewick", "KAVEN", nullptr};
    BuildShellBase(g_data, CSIDL_COMMON_APPDATA, kSub, "_data");
  }
  return g_data.Result(suffix);
}

const char* ImagesPath(const char* suffix) {
  if (!g_images.base[0]) {
    static const char* const kSub[] = {"KAVEN", nullptr};
    BuildShellBase(g_images, CSIDL_MYPICTURES, kSub, "_images");
  }
  return g_images.Result(suffix);
}

namespace app_paths {
void ResetForTests() { g_install = g_data = g_images = PathBuilder{}; }
}  // namespace app_paths
