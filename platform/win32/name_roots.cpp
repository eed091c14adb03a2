/*
 * Turns names into absolute places in normal form and compares them as text with a list of root
 * folders. One mutex-guarded registry holds the roots and the working folder: the first Add
 * records that folder, WorkingFolderChanged refreshes it and Clear drops both. Admit resolves a
 * name and tests it under a single lock, so the base and the roots belong to the same state.
 */
#include "platform/win32/name_roots.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"

namespace name_roots {

namespace {

struct Root {
  std::string place;  // normal form
};

struct Registry {
  std::mutex lock;
  std::vector<Root> roots;
  std::string workingFolder;  // recorded when roots are set; asked anew without roots
};

Registry& State() {
  static Registry registry;
  return registry;
}

std::string AskWorkingFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

std::string Base(Registry& r) { return r.workingFolder.empty() ? AskWorkingFolder() : r.workingFolder; }

// The caller must hold the registry's lock. An empty root list accepts every place.
bool HeldLocked(const Registry& r, std::string_view place) {
  if (r.roots.empty()) return true;
  for (const Root& root : r.roots)
    if (path_text::IsWithin(place, root.place)) return true;
  return false;
}
}  // namespace

void Add(std::string_view folder) {
  if (folder.empty()) return;
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  // Later calls keep this folder until WorkingFolderChanged or Clear.
  if (r.workingFolder.empty()) r.workingFolder = AskWorkingFolder();
  const auto add = [&r](const std::string& place) {
    if (std::none_of(r.roots.begin(), r.roots.end(), [&](const Root& root) { return root.place == place; }))
      r.roots.push_back(Root{place});
  };
  // The one-argument PlaceOf would take the lock already held here, and std::mutex is not
  // recursive.
  const std::string place = PlaceOf(r.workingFolder, folder);
  add(place);
  // The program builds its names from the spelling it was given, but a name
  // may also come spelled as the host resolves the folder (through a link
  // above it); the folder itself is the program's own, so its links are
  // followed once here.
  char resolved[PATH_MAX];
  // realpath fails for a folder that does not exist, leaving just the textual place; a result
  // equal to that place is not added twice.
  if (::realpath(place.c_str(), resolved)) add(resolved);
}

void Clear() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  r.roots.clear();
  r.workingFolder.clear();
}

bool Any() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  return !r.roots.empty();
}

std::vector<std::string> List() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  std::vector<std::string> places;
  for (const Root& root : r.roots) places.push_back(root.place);
  return places;
}

void WorkingFolderChanged() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!r.roots.empty()) r.workingFolder = AskWorkingFolder();
}

std::string WorkingFolder() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  return Base(r);
}

std::string PlaceOf(std::string_view base, std::string_view name) {
  std::string slashed = path_text::ToSlashes(name);
  // With base /opt/game, data\a.dat becomes /opt/game/data/a.dat, while \data\a.dat already starts
  // at the root and ignores base.
  if (slashed.empty() || slashed[0] != '/') slashed = std::string(base) + "/" + slashed;
  return path_text::Normalise(slashed);
}

std::string PlaceOf(std::string_view name) { return PlaceOf(WorkingFolder(), name); }

bool Holds(std::string_view place) {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  return HeldLocked(r, place);
}

bool Admit(const char* name, std::string* place) {
  if (!name || !*name) return false;
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.roots.empty()) {
    if (place) *place = path_text::ToSlashes(name);
    return true;
  }
  std::string normal = PlaceOf(r.workingFolder, name);
  const bool held = HeldLocked(r, normal);
  // Written even when the name is refused, so callers must go by the return value.
  if (place) *place = std::move(normal);
  return held;
}

bool AdmitWithin(const char* name, std::string_view folder) {
  if (!name || !*name || folder.empty()) return false;
  // Read once, so name and folder resolve against the same base even if the working folder changes
  // meanwhile.
  const std::string base = WorkingFolder();
  return path_text::IsWithin(case_fold::AsciiLower(PlaceOf(base, name)), case_fold::AsciiLower(PlaceOf(base, folder)));
}

}  // namespace name_roots
