#pragma once
// The engine's global services, reached as Vision::X like the engine they
// stand in for.
#include "platform/engine/application.h"
#include "platform/engine/context.h"
#include "platform/engine/engine_config.h"
#include "platform/engine/game.h"
#include "platform/engine/services.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/video.h"

namespace Vision {
extern VisFile_cl File;
extern VisVideo_cl Video;
extern VisRenderer_cl Renderer;
extern VisError_cl Error;
extern VisTimer_cl Timer;
extern VisKey_cl Key;
extern VisProfiling_cl Profiling;
extern VisResourceSystem_cl ResourceSystem;
extern VisContextTable_cl Contexts;
extern VisGame_cl Game;

// Starts (or, called again, restarts) the engine with a configuration. The
// engine keeps a copy. False only when a test asked for a failure.
bool Init(const VisConfig3_t& config, const char* key);
void DeInit();
bool IsInitialized();
const VisConfig3_t& GetConfig();
int GetInitCount();

// The caller keeps ownership of the application; the engine only uses it.
void SetApplication(IVisApp_cl* app);
IVisApp_cl* GetApplication();

// Loads a world by name; an unknown name gives an empty world.
bool LoadWorld(const char* name);

// Draws every visible screen mask in order.
void RenderScreenMasks();
// How many masks the last RenderScreenMasks drew.
int GetScreenMasksDrawn();
}  // namespace Vision
