/*
 * Keeps one settings record and hands it out by reference.
 */
#include "updater/updater_settings.h"

namespace {
UpdaterSettings g_settings;
}

UpdaterSettings& Settings() { return g_settings; }

// Assigns in place, so references from Settings() stay valid.
void ResetSettings() { g_settings = UpdaterSettings{}; }
