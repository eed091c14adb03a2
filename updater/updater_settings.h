#pragma once
// The Updater's one process-wide state record, filled from updater.xml and by
// the update worker, read by the program's dialogs.
#include <string>
#include <vector>

enum UpdateState : int {
  kUpdateNothing = 0,  // initial; also after an abort or any failure
  kUpdateNoNew = 2,    // no new update found
  kUpdateInstalled = 3,
};

struct LangData {
  std::string id;
  std::string text;
};

struct UpdaterSettings {
  std::string product_title;
  float current_version = 0.0f;
  float target_version = 0.0f;
  std::string update_list_address;
  std::string readme_file;       // relative to the install path; empty: none
  std::string install_path;      // without a trailing separator
  std::string run_after_update;  // command line; empty: none
  UpdateState state = kUpdateNothing;
  bool not_saved = false;  // an update was taken but could not be written on this machine
  std::vector<LangData> language;  // sorted by id, without regard to case
  std::vector<std::string> installed_files;
  std::vector<std::string> created_folders;
};

// The program's instance.
UpdaterSettings& Settings();
// Back to a fresh record (tests).
void ResetSettings();
