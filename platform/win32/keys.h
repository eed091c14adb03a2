#pragma once
// Asynchronous key state, fed by whichever input backend is active.
#include <cstdint>
#include <functional>

// Virtual-key codes the game tests directly.
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_OEM_5 = 0xDC;  // the developer console key

// High bit set while the key is down; bit 0 when it was pressed since the
// previous query (as the source reports it).
int16_t GetAsyncKeyState(int vk);

// The input backend installs its key-state source here; with none, every key
// is up. Passing an empty function removes the source.
void SetAsyncKeyStateSource(std::function<int16_t(int vk)> source);
