#pragma once
// The Updater's flow: settings, question, progress with the worker,
// recording, readme, finish and the follow-up program.
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"

// The exit code of a run that installed an update but could not record it
// (its version in updater.xml, or its files in uninst.xml); 0 for every
// other run that got past loading the settings, -1 when they do not load.
constexpr int kExitNotRecorded = 1;
// The exit code of a run whose update was taken but could not be written on
// this machine (no temporary file, a full disk, an install file that cannot
// be replaced): nothing of it was installed.
constexpr int kExitNotInstalled = 2;

// The whole program on the given dialogs. Returns the exit code.
int UpdaterMain(ui::DialogBackend& dialogs, const std::string& settings_path = "updater.xml");

// Splits a command line into arguments: blanks separate, double quotes group
// (and are dropped).
std::vector<std::string> SplitCommandLine(const std::string& command);
// The program a command line names, as a host path inside the install
// folder; empty when it names nothing there.
std::string ResolveInstalledProgram(const std::string& install_path, const std::string& program);
// Starts the program a command line names (only a program inside the install
// folder, never through a shell). With noWait returns at once; otherwise
// waits until it has ended and one second more. false when not started.
bool RunProgram(const std::string& command, bool no_wait);

// The readme file below the install folder as the readme dialog shows it
// (with two line ends appended); empty when it cannot be read or lies
// outside the install folder. A readme that is there but cannot be read
// (no regular file, no permission) sets refused to its name and the reason.
std::string ReadReadme(const std::string& install_path, const std::string& readme_file,
                       std::string* refused = nullptr);

// What the user is told of a readme that is there but cannot be shown
// ("%FILE%": its name and what is wrong with it).
inline constexpr const char* kReadmeRefusedId = "README_REFUSED";
inline constexpr const char* kReadmeRefusedText = "The update's readme cannot be shown: %FILE%";
