#pragma once
// The engine's game object: entity classes by name and small id, the
// entity table with its frame pass and deferred removal, the camera test
// behind WasVisibleLastFrame, lines, and pictures of the current frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/math.h"

using VisEntityFactory = std::function<VisBaseEntity_cl*()>;

// Objects told once per frame (VisGame_cl::TickGlobalListeners) while they
// are registered with the game.
class VisGlobalListener_cl {
 public:
  virtual ~VisGlobalListener_cl();
  virtual void OnTick() {}
};

class VisGame_cl {
 public:
  VisGame_cl() = default;
  VisGame_cl(const VisGame_cl&) = delete;
  VisGame_cl& operator=(const VisGame_cl&) = delete;
  ~VisGame_cl();
  // Entity classes register a factory under their name (case-blind). A new
  // name gets the next class id; the engine's own "VisBaseEntity_cl" is 0,
  // so game classes count from 1 in registration order. Registering a name
  // again replaces its factory and keeps its id.
  static void RegisterEntityClass(const char* className, VisEntityFactory factory);
  // -1 for an unknown name.
  static int GetClassID(const char* className);
  // None for an id without a class, so callers can walk ids from 0 on.
  static const char* GetClassNameFromID(int id);

  // A new entity of the class: position, then model (a model that cannot be
  // loaded leaves none), parent and parameter text are set, then
  // InitFunction runs. None for an unknown class or a factory that fails.
  VisBaseEntity_cl* CreateEntity(const char* className, const VisVector_cl& position,
                                 VisBaseEntity_cl* parent = nullptr, const char* modelFile = nullptr,
                                 const char* params = nullptr);
  // Removes and frees every entity (DeInitFunction first).
  void RemoveAllEntities();
  const std::vector<VisBaseEntity_cl*>& GetEntities() const { return m_Entities; }
  int GetEntityCount() const { return static_cast<int>(m_Entities.size()); }
  // The live (not removed) entity of that number, none once it is freed or
  // marked for removal.
  VisBaseEntity_cl* GetEntityByNumber(int number) const;
  // The first live entity whose key is the given one, none without such.
  VisBaseEntity_cl* SearchEntity(const char* key) const;
  // The same, for a walk in rising number order: hint is where the last one
  // stood and moves to where this one stands.
  VisBaseEntity_cl* FindEntityByNumber(int number, size_t& hint) const;

  // One frame of entity functions: every entity's PreThinkFunction, then
  // every entity's ThinkFunction, each unless its status flag switches it
  // off. Entities made during the pass start next frame; removed ones are
  // skipped.
  void RunThinkFunctions();
  // Frees the entities marked by Remove: children hear that their parent
  // is gone, creation-parent links to it are cleared, DeInitFunction runs,
  // the entity is deleted. Returns how many were freed.
  int FreeRemovedEntities();
  // Delivers a message to a live entity; false when it is none or removed.
  bool SendMsg(VisBaseEntity_cl* entity, int id, intptr_t a, intptr_t b);

  // Per-frame listeners (global_listener.cpp). Adding one already there and
  // removing one never added change nothing. The frame update calls
  // TickGlobalListeners once per frame: each listener registered when the
  // tick starts and still registered when its turn comes gets OnTick.
  void AddGlobalListener(VisGlobalListener_cl* listener);
  void RemoveGlobalListener(VisGlobalListener_cl* listener);
  bool HasGlobalListener(const VisGlobalListener_cl* listener) const;
  int GetGlobalListenerCount() const;
  void TickGlobalListeners();

  // The entity that holds the game's free objects (particle groups connect
  // to it). It is made on first use, is not in the entity table, never
  // thinks, and lives as long as the game.
  VisBaseEntity_cl* GetContainerEntity();

  // Loads a model in advance and keeps it loaded for the game's lifetime.
  VisModelInterface_cl* LoadModelFile(const char* fileName, int flags = 0);

  // The camera of the visibility test: it looks along its rotation's x axis,
  // with a horizontal field of view in degrees and a far distance.
  void SetViewCamera(const VisVector_cl& position, const VisMatrix3x3_cl& rotation, float fovDegrees, float farClip);
  // Marks each entity visible or not for WasVisibleLastFrame: visible when
  // its visible bitmask is not 0 and its world box reaches into the view
  // cone within the far distance.
  void UpdateVisibility();
  // Screen position of a world point with the view camera and the current
  // screen size; false when it lies behind the camera.
  bool Project2D(const VisVector_cl& world, float& x, float& y) const;

  // Lines to draw with the next frame (recorded in the render journal).
  void DrawSingleLine(const VisVector_cl& start, const VisVector_cl& end, uint32_t argb, float width = 1.0f);
  void DrawSingleLine2D(float x1, float y1, float x2, float y2, uint32_t argb, float width = 1.0f);
  // Draws the lines queued for this frame: "lines" (render_loop.cpp).
  void RenderLines();
  // The lines asked for since the last presented frame, for the renderer;
  // 2-D lines carry screen pixels in x and y. Presenting a frame clears
  // them; past kMaxPendingLines further lines of a frame are dropped.
  struct Line {
    VisVector_cl start, end;
    uint32_t argb = 0;
    float width = 1.0f;
    bool screen = false;
  };
  static constexpr size_t kMaxPendingLines = 65536;
  const std::vector<Line>& GetPendingLines() const { return m_Lines; }
  void ClearPendingLines() { m_Lines.clear(); }

  // Writes the current frame to a file; ".jpg"/".jpeg" names are written as
  // JPEG, anything else as a 24-bit BMP. False when the file cannot be made.
  bool SaveScreenShot(const char* fileName, bool withAlpha, bool flip);
  // Copies a rectangle of the current frame as 24-bit RGB rows, top row
  // first; false when the rectangle leaves the screen.
  bool WriteScreenToBuffer(int x, int y, int width, int height, uint8_t* buffer);

 private:
  std::vector<VisBaseEntity_cl*> m_Entities;
  VisBaseEntity_cl* m_pContainer = nullptr;
  std::vector<VSmartPtr<VisModelInterface_cl>> m_PreloadedModels;
  int m_iNextNumber = 1;
  VisVector_cl m_vCameraPos;
  VisMatrix3x3_cl m_CameraRot;
  float m_fCameraFov = 90.0f;
  float m_fCameraFar = 1e30f;
  std::vector<Line> m_Lines;
};
