#pragma once
// The engine's start-up configuration and video configuration records. The
// defaults are this engine's own; the game changes only named fields.
#include <string>

struct VisConfig3_t {
  // Detail and accuracy levels (lowered one step at a time).
  int shadowRayCastingAccuracy = 2;
  int curveCollisionAccuracy = 2;
  int curveLightingDetail = 2;
  int curveDetail = 2;
  int heightfieldCollisionAccurary = 2;
  int heightfieldDetail = 2;
  int modelShadowLOD = 2;
  int objectLevelOfDetail = 2;
  int portalCullingAccuracy = 2;
  int shadowTextureDetail = 2;
  int defaultPNTrianglesTessLevel = 1;
  int textureDetail = 2;
  int lightingMode = 1;

  int dynamicShadowType = 1;
  int fastGeomMemoryType = 4;
  int renderDepth = 32;

  // Switches (1 on, 0 off).
  int allowInaccurateLighting = 1;
  int allowModelSelfShadowing = 1;
  int allowModelSelfShadowingOnWorld = 1;  // the field that follows allowModelSelfShadowing
  int allowModelsHWLightingFallback = 1;
  int allowProceduralTextures = 1;
  int bumpMap = 1;
  int collapsedGLLightingForModels = 1;
  int collapsedGLLightingForWorld = 1;
  int waitForVerticalRetrace = 0;  // the first field after collapsedGLLightingForWorld
  int swapIntervalOverride = 0;    // the second field after collapsedGLLightingForWorld
  int compressBumpMaps = 1;
  int coronaRotate = 1;
  int coronaSwitch = 1;
  int coronaUseBackBufferReadBack = 1;
  int curveDetailMorphing = 1;
  int curvedSurfaces = 1;
  int depthOffsetForFog = 1;
  int discreteTrisUseCVA = 1;
  int discreteTrisUseDrawElements = 1;
  int fastGeomMemoryStatus = 1;
  int hardware_LineMode = 1;
  int hardware_TextureMorphing = 1;
  int hardware_UseMipmaps = 1;
  int hardware_UseStencilBuffer = 1;
  int hardware_useTextureCompression = 1;
  int heightfieldEnabled = 1;
  int heightfieldUseDynamicLOD = 1;
  int interpolatedMuscleAnimations = 1;
  int interpolatedSkeletalAnimations = 1;
  int lensFlareSwitch = 1;
  int objectReceiveShadows = 1;
  int objectShadows = 1;
  int perPixelLightingModels = 1;
  int perPixelLightingWorld = 1;
  int specularity = 1;
  int specularPassForStaticLights = 1;
  int surfaceManipulations = 1;
  int triStripUseCVA = 1;
  int triStripUseDrawElements = 1;
  int triStripUseTriStrips = 1;
  int useGLSubImage = 1;
  int useGLSubImageForUpdates = 0;  // the field that follows useGLSubImage
  int useLightmapTextureCompression = 1;
  int usePNTrianglesForModels = 1;
  int visibilityDrawPortals = 0;
  int visibilitySubDivideAreas = 0;
  int volumetricLighting = 1;
  int worldAnimations = 1;
  int worldReceiveShadows = 1;
  int worldShadows = 1;
  int shadowTexGenDevice = 1;
};

struct VVideoConfig {
  VVideoConfig(int width = 800, int height = 600) : m_iXRes(width), m_iYRes(height) {}
  int m_iXRes;
  int m_iYRes;
  int m_iRefreshRate = 60;
  int m_iColorBits = 32;
  int m_iAdapter = 0;
  bool m_bWaitVRetrace = true;
  bool m_bFullScreen = true;
  std::string m_szWindowTitle = "Velmora";
  int m_iMultiSamplingType = 0;  // 0 none, 1 two, 2 four, 3 eight, 4 sixteen samples
  // Lowered by the game's step-down after the named settings.
  int m_iDepthBufferBits = 24;
  int m_iBackBufferBits = 32;
  bool m_bTripleBuffering = true;        // the first flag the step-down clears
  bool m_bHardwareVertexProcessing = true;  // the second flag the step-down clears
};
