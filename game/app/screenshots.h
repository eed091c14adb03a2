#pragma once
// Names behind extension-less texture and sound names, and pictures of the
// current frame in the images folder's "Shots/".

// The name with the first texture extension ("dds", "tex", "png", "tga",
// "jpg", "jpeg", "bmp") whose file exists, in the next of 16 result buffers;
// the caller's name unchanged when none does.
const char* ResolveTextureFile(const char* name);
// The same over "wav" and "mp3", in the next of 8 result buffers.
const char* ResolveSoundFile(const char* name);

// One picture of a numbered sequence; the first frame starts a new prefix
// from the local time and numbers from 0.
bool SaveSequenceShot(bool firstFrame);
// One picture; without a name it is named from the local time.
bool SaveScreenShot(const char* fileName);
