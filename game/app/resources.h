#pragma once
// Names behind extension-less texture and sound names, and textures and
// full-screen masks made from them.
class VisTextureObject_cl;
class VisScreenMask_cl;

// The name with the first texture extension ("dds", "tex", "png", "tga",
// "jpg", "jpeg", "bmp") whose file exists, in the next of 16 result buffers;
// the caller's name unchanged when none does.
const char* ResolveTextureFile(const char* name);
// The same over "wav" and "mp3", in the next of 8 result buffers.
const char* ResolveSoundFile(const char* name);

// A 2-D texture through the engine's texture manager; none when the file is
// missing or cannot be decoded.
VisTextureObject_cl* LoadTexture2D(const char* name);
// A new mask (owned by the caller) showing the texture at (0, 0), opaque
// alpha blending, no wrapping or filtering; with a width and height of at
// least 1 it shows that part of the texture at that size. None without the
// texture.
VisScreenMask_cl* CreateScreenMask(const char* textureName, int width, int height);
