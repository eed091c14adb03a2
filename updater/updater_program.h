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
// outside the install folder.
std::string ReadReadme(const std::string& install_path, const std::string& readme_file);
