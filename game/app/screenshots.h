#pragma once
// The splash picture, and pictures of the current frame in the images
// folder's "Shots/".

// One picture of a numbered sequence; the first frame starts a new prefix
// from the local time and numbers from 0. False, with no file, when the
// full name does not fit a path.
bool SaveSequenceShot(bool firstFrame);
// One picture; without a name it is named from the local time (false, with
// no file, when that name does not fit a path).
bool SaveScreenShot(const char* fileName);

// Shows the picture over the whole screen for one frame; false without it.
bool ShowSplashScreen(const char* textureName);
