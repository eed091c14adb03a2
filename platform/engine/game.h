#pragma once
// The engine's game object: entity creation by registered class name, and
// pictures of the current frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl {
 public:
  virtual ~VisBaseEntity_cl() = default;
  const std::string& GetTypeName() const { return m_TypeName; }
  const VisVector_cl& GetPosition() const { return m_vPosition; }
  void SetPosition(const VisVector_cl& p) { m_vPosition = p; }

 private:
  friend class VisGame_cl;
  std::string m_TypeName;
  VisVector_cl m_vPosition;
};

using VisEntityFactory = std::function<VisBaseEntity_cl*()>;

class VisGame_cl {
 public:
  ~VisGame_cl();
  // Entity classes register a factory under their name (case-blind).
  static void RegisterEntityClass(const char* className, VisEntityFactory factory);
  // A new entity of the class at the position; none for an unknown class.
  VisBaseEntity_cl* CreateEntity(const char* className, const VisVector_cl& position,
                                 VisBaseEntity_cl* parent = nullptr, const char* modelFile = nullptr,
                                 const char* params = nullptr);
  void RemoveAllEntities();
  const std::vector<VisBaseEntity_cl*>& GetEntities() const { return m_Entities; }

  // Writes the current frame to a file; ".jpg"/".jpeg" names are written as
  // JPEG, anything else as a 24-bit BMP. False when the file cannot be made.
  bool SaveScreenShot(const char* fileName, bool withAlpha, bool flip);
  // Copies a rectangle of the current frame as 24-bit RGB rows, top row
  // first; false when the rectangle leaves the screen.
  bool WriteScreenToBuffer(int x, int y, int width, int height, uint8_t* buffer);

 private:
  std::vector<VisBaseEntity_cl*> m_Entities;
};
