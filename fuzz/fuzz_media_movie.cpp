// Movie files from arbitrary bytes, opened as the video texture opens its
// movies (a file name handed to the video source): the first frame is
// decoded and offered as 24-bit rows, then playback starts and stops at
// once. Whatever the bytes hold, an opened movie has a size within the
// source's limits, and every frame handed over fills exactly the rows that
// size gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/media/media_types.h"
#include "platform/media/video_source.h"

namespace {
class CheckingRenderer final : public IVideoRendererFilter {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24 &&
                   type->formattype == FORMAT_VideoInfo
               ? S_OK
               : E_FAIL;
  }
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override {
    const BITMAPINFOHEADER& b = type->videoInfo.bmiHeader;
    width = b.biWidth;
    height = b.biHeight < 0 ? -b.biHeight : b.biHeight;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) std::abort();
    pitch = (width * 3 + 3) & ~3;
    if (b.biSizeImage != static_cast<uint32_t>(pitch * height)) std::abort();
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    const uint8_t* bytes = nullptr;
    if (!sample || sample->GetPointer(&bytes) != S_OK || !bytes) std::abort();
    if (sample->GetActualDataLength() != static_cast<long>(pitch) * height) std::abort();
    // Every byte of the frame is there to be read.
    unsigned sum = 0;
    for (long i = 0; i < sample->GetActualDataLength(); i += 97) sum += bytes[i];
    sum += bytes[sample->GetActualDataLength() - 1];
    touched = touched + sum;
    return S_OK;
  }
  int width = 0, height = 0, pitch = 0;
  volatile unsigned touched = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchRoot("movie") + "movie.mpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  CheckingRenderer renderer;
  {
    VideoSource source(&renderer);
    if (source.Open(path.c_str()) == S_OK) {
      if (source.GetWidth() != renderer.width || source.GetHeight() != renderer.height) std::abort();
      source.Run();
      long code = 0;
      source.GetEvent(&code, 0);
      source.Stop();
    }
  }
  return 0;
}
