#include "updater/updater_program.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/base/path_text.h"
#include "platform/base/whole_file.h"
#include "platform/ui/host.h"
#include "platform/ui/message_queue.h"
#include "updater/print_text.h"
#include "updater/progress_dialog.h"
#include "updater/update_worker.h"
#include "updater/updater_data.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadmeBuffer = 32767;  // with the two line ends and the terminator
constexpr size_t kEditLimit = 32766;

// The canonical form of name below base; empty when it leaves base.
std::string InsideFolder(const std::string& base, const std::string& name) {
  if (base.empty() || name.empty()) return {};
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::path(path_text::ToSlashes(base)), ec);
  if (ec) return {};
  fs::path rel(path_text::ToSlashes(name));
  if (rel.is_absolute()) return {};
  fs::path full = fs::weakly_canonical(root / rel, ec);
  if (ec) return {};
  auto r = full.lexically_relative(root);
  if (r.empty() || *r.begin() == ".." || r == ".") return {};
  return full.string();
}

void SaveReadme(ui::DialogBackend& dialogs, const std::string& text) {
  std::vector<std::string> filter;
  std::string f = getString("FILTER");
  size_t start = 0;
  for (;;) {
    size_t bar = f.find('|', start);
    filter.push_back(f.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  while (!filter.empty() && filter.back().empty()) filter.pop_back();
  std::string name = dialogs.SaveFileName(filter, "txt");
  if (name.empty()) return;
  FILE* out = std::fopen(name.c_str(), "wb");
  bool ok = out != nullptr;
  if (out) {
    std::string_view shown(text.data(), std::min(text.size(), kEditLimit));
    ok = std::fwrite(shown.data(), 1, shown.size(), out) == shown.size();
    ok = std::fclose(out) == 0 && ok;
  }
  if (!ok) dialogs.MessageBox(getString("SAVE_ERROR"), Settings().product_title, ui::BoxKind::Error);
}

int ReadmeDialog(ui::DialogBackend& dialogs) {
  const UpdaterSettings& s = Settings();
  ui::ReadmeDialog d;
  d.title = s.product_title;
  d.caption = getString("README_CAPTION");
  d.next_label = "NEXT";
  d.print_label = "PRINT";
  d.save_label = "SAVE";
  setText(d.next_label);
  setText(d.print_label);
  setText(d.save_label);
  std::string refused;
  d.text = ReadReadme(InstallFolder(), s.readme_file, &refused);
  if (!refused.empty())
    dialogs.MessageBox(NamedText(kReadmeRefusedId, kReadmeRefusedText, refused), s.product_title, ui::BoxKind::Error);
  std::string shown = d.text.substr(0, kEditLimit);
  d.on_save = [&dialogs, shown] { SaveReadme(dialogs, shown); };
  d.on_print = [&dialogs, shown] { PrintText(dialogs, shown, getString("README_CAPTION")); };
  return dialogs.Readme(d);
}

int FinishDialog(ui::DialogBackend& dialogs) {
  const UpdaterSettings& s = Settings();
  const char* id = s.state == kUpdateInstalled ? "INSTALLATIONREADY"
                   : s.state == kUpdateNoNew   ? "UPDATE_NONEWUPDATE"
                                               : "UPDATE_USERABORT";
  std::string close = "CLOSE";
  setText(close);
  return dialogs.Finish(s.product_title, getString(id), close);
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& command) {
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) args.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) args.push_back(cur);
  return args;
}

std::string ResolveInstalledProgram(const std::string& install_path, const std::string& program) {
  std::string full = InsideFolder(install_path, program);
  if (full.empty()) return {};
  std::error_code ec;
  if (!fs::is_regular_file(full, ec)) return {};
  return full;
}

bool RunProgram(const std::string& command, bool no_wait) {
  std::vector<std::string> args = SplitCommandLine(command);
  if (args.empty()) return false;
  std::string program = ResolveInstalledProgram(InstallFolder(), args[0]);
  if (program.empty()) return false;
  if (!ui::host::StartProgram(program, args, !no_wait)) return false;
  if (!no_wait) std::this_thread::sleep_for(std::chrono::seconds(1));
  return true;
}

// The name below base as it is spelled, its last step not followed; empty
// when its folder leaves base or nothing stands there.
std::string NamedInsideFolder(const std::string& base, const std::string& name) {
  const fs::path rel = fs::path(path_text::ToSlashes(name)).lexically_normal();
  if (rel.empty() || rel.is_absolute() || !rel.has_filename() || rel.filename() == ".." || rel.filename() == ".")
    return {};
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(path_text::ToSlashes(base)), ec);
  if (ec) return {};
  fs::path folder = root;
  if (rel.has_parent_path()) {
    folder = fs::weakly_canonical(root / rel.parent_path(), ec);
    const fs::path r = folder.lexically_relative(root);
    if (ec || r.empty() || *r.begin() == "..") return {};
  }
  const fs::path at = folder / rel.filename();
  if (!fs::exists(fs::symlink_status(at, ec))) return {};
  return at.string();
}

std::string ReadReadme(const std::string& install_path, const std::string& readme_file, std::string* refused) {
  std::string path = InsideFolder(install_path, readme_file);
  std::string text;
  if (refused) refused->clear();
  // Only a regular file is read: a pipe there would hold the dialog for ever.
  ui::host::OpenedFile opened;
  if (!path.empty()) {
    opened = ui::host::OpenRegularFile(path);
  } else if (const std::string named = NamedInsideFolder(install_path, readme_file); !named.empty()) {
    // A link in the install whose end is not inside it: what it leads to
    // is said, and nothing outside is read.
    opened = ui::host::OpenRegularFile(named);
    if (opened.fd >= 0) {
      close(opened.fd);
      opened = {};
      opened.why = "leads outside the install folder";
    }
    path = named;
  }
  // A readme that is not there is no news; one that is there and cannot be
  // read is said.
  if (opened.fd < 0 && !opened.missing && !opened.why.empty() && refused) *refused = path + " " + opened.why;
  if (const int fd = opened.fd; fd >= 0) {
    // No more than the dialog's buffer holds; a shorter file is all there.
    whole_file::ReadDescriptor(fd, kReadmeBuffer - 5, kReadmeBuffer - 5, text);
    close(fd);
    // The dialog shows the text up to its first NUL, as the edit did.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
  }
  return text + "\r\n\r\n";
}

int UpdaterMain(ui::DialogBackend& dialogs, const std::string& settings_path) {
  if (std::string why; !LoadUpdaterData(settings_path, &why)) {
    dialogs.MessageBox("Unable to load updaterdata: " + why, "ERROR", ui::BoxKind::Error);
    return -1;
  }
  UpdaterSettings& s = Settings();
  {
    std::string text = "REALLYUPDATE", cancel = "CANCEL", next = "NEXT";
    setText(text);
    setText(cancel);
    setText(next);
    if (dialogs.Question(s.product_title, text, cancel, next) != 1) return 0;
  }

  int32_t cancel = 0;
  ui::MessageQueue queue;
  cProgressDialog progress(dialogs, queue, &cancel);
  progress.Open();
  progress.Busy(true);

  std::atomic<bool> stop{false};
  std::thread worker;
  bool started = true;
  try {
    worker = std::thread([&] {
      UpdateWorker(progress, stop);
      queue.Wake();
    });
  } catch (const std::system_error&) {
    started = false;
  }

  if (!started) {
    // Without a worker there is nothing to report.
    progress.End();
    return 0;
  }
  {
    auto t0 = std::chrono::steady_clock::now();
    while (!progress.QuitPosted() && cancel == 0) {
      queue.Pump(50);
      progress.HandleInput(dialogs.ProgressPoll(0));
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      progress.OnTimer(static_cast<uint32_t>(ms.count()));
    }
    // The worker is never killed: it is told to stop, its further messages
    // to the dialog are answered at once, and the program waits for it.
    stop = true;
    progress.End();
    queue.Close();
    worker.join();
  }

  // An installed update that could not be recorded is said, and the exit
  // status says it too: the version that stays old offers the same update
  // again, and files missing from the record outlive an uninstall.
  bool recorded = true;
  if (s.state == kUpdateInstalled) {
    if (std::string why; !SaveUpdaterData(&why)) {
      dialogs.MessageBox(NamedText(kVersionNotSavedId, kVersionNotSavedText, why), s.product_title, ui::BoxKind::Error);
      recorded = false;
    }
  }
  // Only an installed update has files and folders to record: a failed or
  // cancelled one takes back what it unpacked (nothing is added then).
  std::string damaged_record, not_recorded;
  WriteUninstallEntries(&damaged_record, &not_recorded);
  if (!damaged_record.empty()) {
    dialogs.MessageBox(NamedText(kUninstDamagedId, kUninstDamagedText, damaged_record), s.product_title,
                       ui::BoxKind::Error);
  }
  if (!not_recorded.empty()) {
    dialogs.MessageBox(NamedText(kUninstNotSavedId, kUninstNotSavedText, not_recorded), s.product_title,
                       ui::BoxKind::Error);
    recorded = false;
  }
  const int exit_code = s.not_saved ? kExitNotInstalled : recorded ? 0 : kExitNotRecorded;
  if (s.state == kUpdateInstalled) {
    if (!s.readme_file.empty() && ReadmeDialog(dialogs) == 2) {
      if (!s.run_after_update.empty()) RunProgram(s.run_after_update, true);
      return exit_code;
    }
  }
  FinishDialog(dialogs);
  if (s.state == kUpdateInstalled && !s.run_after_update.empty()) RunProgram(s.run_after_update, true);
  return exit_code;
}
