#pragma once
// The engine's message printer and debug line drawing as the script
// interface and the console use them. Texts are drawn as they are: never
// expanded as a format; what is asked for shows with the next frame.
#include <cstdint>

#include "platform/engine/math.h"

namespace script_draw {
// A line of text at a screen position.
void Print(int x, int y, const char* text);
// A text at a world position.
void Draw3D(const VisVector_cl& position, const char* text);
// Lines on the screen and in the world, with the colour as r g b a bytes
// and the width.
void Line2D(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float width);
void Line3D(const VisVector_cl& from, const VisVector_cl& to, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
            float width);
// The angle between two vectors in degrees (0 when either is zero).
float AngleBetweenVectors(const VisVector_cl& a, const VisVector_cl& b);
}  // namespace script_draw
