#pragma once
// Puts the global state that tests change back to its start: what every
// test program does before each test (tests/headless_environment.cpp).
// Resets only what the test program links.
void ResetGlobalTestState();
