#pragma once
// The game's script interface: Vector, the global objects Math, Timer,
// Options, Language and Message, the type Object, the debug drawing type
// _Debug and the entity message constants, registered once on the engine.

// Registers everything in its fixed order. False without an engine, or when
// the engine refused any registration (each refusal is reported through
// script_registration).
bool RegisterScriptApi();

// The value Math.rand() hands out for a draw of the game's generator: the
// draw as a float, kept below 1.
float ScriptRandomFloat(double draw);
