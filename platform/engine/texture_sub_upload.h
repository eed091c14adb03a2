#pragma once
// Textures whose pixels are replaced after creation (a movie's frames): an
// empty texture of a size, partial uploads of rows into it, and giving it
// up. Each call is recorded in the render journal.
#include "platform/engine/texture.h"

// Source pixel format of an upload: 3 bytes per pixel, red first.
constexpr int V_TEXFORMAT_RGB8 = 0x1907;

namespace texture_sub_upload {
// An all-black texture of the size with one reference held by the caller,
// not shared by name; none for a size outside 1..16384.
VisTextureObject_cl* CreateEmpty2DTextureObject(const char* name, int width, int height);
// Writes width x height packed pixels of the format at (x, y), rows in the
// source's order; false when the rectangle leaves the texture, the format
// is unknown or there is no texture or source.
bool UploadTexture2DSub(VisTextureObject_cl* texture, const void* source, int x, int y, int width, int height,
                        int format);
// Gives up the texture's uploaded copy; its pixels stay for readers.
void DiscardTexture(VisTextureObject_cl* texture);
}  // namespace texture_sub_upload
