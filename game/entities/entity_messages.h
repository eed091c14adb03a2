#pragma once
// Message ids the entities exchange through MessageFunction.
constexpr int OBJ_MSG_ACTIVATE = 996;
constexpr int OBJ_MSG_DEACTIVATE = 997;
constexpr int OBJ_MSG_HIT = 998;
constexpr int OBJ_MSG_EXPLODE = 999;
constexpr int OBJ_MSG_STARTENGINE = 1000;
constexpr int OBJ_MSG_STOPENGINE = 1001;
constexpr int OBJ_MSG_FIRE = 1100;
constexpr int OBJ_MSG_AIM = 1101;
constexpr int OBJ_MSG_ENEMYSPOTTED = 1102;
constexpr int OBJ_MSG_FIRE_ROCKET = 1103;
constexpr int OBJ_MSG_ANIM_PREPARE = 1200;
constexpr int OBJ_MSG_COLLECTED = 1300;
constexpr int OBJ_MSG_PLACED = 1301;
constexpr int OBJ_MSG_HOOKED = 1302;
constexpr int OBJ_MSG_BRIDGEDOWN = 1400;
constexpr int OBJ_MSG_LIGHTING = 8472;

// The shader pass that the lighting message hands over (a = its address).
class VisTextureObject_cl;
struct cShaderPassTexture {
  unsigned char m_iTextureType = 0;
  VisTextureObject_cl* m_pTexture = nullptr;
};
