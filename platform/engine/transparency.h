#pragma once
// How a surface or a screen mask is blended.
enum VIS_TransparencyType {
  VIS_TRANSP_NONE = 0,
  VIS_TRANSP_MULTIPLICATIVE = 1,
  VIS_TRANSP_ALPHA = 2,
  VIS_TRANSP_ADDITIVE = 3,
};
