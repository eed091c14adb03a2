#pragma once
// What a video renderer filter sees of a playing movie: the media type the
// source offers, then one sample per decoded frame, handed over on the
// source's own decoding thread.
#include <cstdint>

#include "platform/win32/types.h"

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// The renderer refused every type the source can deliver.
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
// The file is missing or holds no movie that can be decoded.
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);

// Event codes of the source's event queue.
constexpr long EC_COMPLETE = 1;

// Major types, subtypes and format types of a media type.
enum MediaGuid {
  GUID_NULL = 0,
  MEDIATYPE_Video,
  MEDIATYPE_Audio,
  MEDIASUBTYPE_RGB24,
  MEDIASUBTYPE_RGB32,
  MEDIASUBTYPE_YV12,
  FORMAT_VideoInfo,
  FORMAT_WaveFormatEx,
};

struct BITMAPINFOHEADER {
  int32_t biWidth = 0;
  // Positive: rows bottom to top; negative: top to bottom.
  int32_t biHeight = 0;
  uint16_t biBitCount = 0;
  uint32_t biSizeImage = 0;
};

struct VIDEOINFOHEADER {
  // 100-nanosecond units.
  int64_t AvgTimePerFrame = 0;
  BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE {
  MediaGuid majortype = GUID_NULL;
  MediaGuid subtype = GUID_NULL;
  MediaGuid formattype = GUID_NULL;
  // Meaningful when formattype is FORMAT_VideoInfo.
  VIDEOINFOHEADER videoInfo;
};

// One frame's bytes: rows of the offered type, each row padded to the
// type's pitch.
class IMediaSample {
 public:
  virtual ~IMediaSample() = default;
  virtual HRESULT GetPointer(const uint8_t** buffer) = 0;
  virtual long GetActualDataLength() = 0;
};

// The renderer side: the source asks whether a type is accepted, sets the
// type it will deliver, then hands over samples. DoRenderSample runs on the
// decoding thread; a failure drops that frame.
class IVideoRendererFilter {
 public:
  virtual ~IVideoRendererFilter() = default;
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
};
