#pragma once
#include <string>
#include <vector>

// Puts the global state that tests change back to its start: what every
// test program does before each test (tests/headless_environment.cpp).
// Resets only what the test program links.
void ResetGlobalTestState();
// The resets this test program does not have. Tests check the list where
// a library is known to be linked, so a reset that was renamed cannot stop
// running without a word.
std::vector<std::string> UnresolvedGlobalStateResets();
