#pragma once
// Layout of the bindings file "controls.map" (little-endian, always
// 1,360,000 bytes, no counts and no pointers): a 64-byte build stamp, 64
// device entries of 129 bytes (id, enabled byte), then 55 x 64 slot entries
// of 384 bytes (device id, 16 bindings of 16 bytes: kind, index, min, max).
// Loading and saving are members of cInputManager; BindDefaultControls is
// declared with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/app/input/input_manager.h"

constexpr int CONTROLS_MAP_STAMP_SIZE = 64;
constexpr int CONTROLS_MAP_DEVICE_ENTRY_SIZE = INPUT_DEVICE_ID_SIZE + 1;
constexpr int INPUT_BINDING_RECORD_SIZE = 16;
constexpr int CONTROLS_MAP_SLOT_ENTRY_SIZE = INPUT_DEVICE_ID_SIZE + INPUT_MAX_BINDINGS * INPUT_BINDING_RECORD_SIZE;
constexpr int CONTROLS_MAP_DEVICES_OFFSET = CONTROLS_MAP_STAMP_SIZE;
constexpr int CONTROLS_MAP_SLOTS_OFFSET =
    CONTROLS_MAP_DEVICES_OFFSET + INPUT_MAX_DEVICES * CONTROLS_MAP_DEVICE_ENTRY_SIZE;
constexpr int CONTROLS_MAP_SIZE =
    CONTROLS_MAP_SLOTS_OFFSET + INPUT_ACTION_COUNT * INPUT_MAX_DEVICES * CONTROLS_MAP_SLOT_ENTRY_SIZE;
static_assert(CONTROLS_MAP_SLOTS_OFFSET == 8320);
static_assert(CONTROLS_MAP_SLOT_ENTRY_SIZE == 384);
static_assert(CONTROLS_MAP_SIZE == 1360000);

// Where the entry of an action's slot starts.
constexpr int ControlsMapSlotOffset(int action, int slot) {
  return CONTROLS_MAP_SLOTS_OFFSET + (action * INPUT_MAX_DEVICES + slot) * CONTROLS_MAP_SLOT_ENTRY_SIZE;
}
static_assert(ControlsMapSlotOffset(9, 0) == 229504);

// One binding as its 16 file bytes.
void EncodeInputBinding(const cInputBinding& binding, uint8_t out[INPUT_BINDING_RECORD_SIZE]);
cInputBinding DecodeInputBinding(const uint8_t in[INPUT_BINDING_RECORD_SIZE]);

// Start-up's load of the bindings file. On failure the bindings are reset;
// a file that is there but does not load is kept aside (KeepAside) before
// the shutdown's save replaces it, and note gets a line for vision.log
// saying what was wrong; one that cannot be opened stays as it is, is not
// saved over this run, and is named. A file that loads with bindings dropped keeps the
// rest, and note gets a line per dropped binding (lines apart by '\n').
// True only when the file loaded whole, with nothing to say.
bool LoadBindingsAtStart(cInputManager& input, const char* path, std::string& note);
