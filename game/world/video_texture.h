#pragma once
// A movie played into the engine texture "<video>": the video source
// decodes on its own thread and hands each frame to cVideoTextureRenderer,
// which copies it, red and blue exchanged, into the frame buffer under the
// video texture's lock; the main thread uploads the newest frame once per
// game frame.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/media_types.h"

class VideoSource;
class VisTextureObject_cl;
class cVideoTexture;

class cVideoTextureRenderer : public IVideoRendererFilter {
 public:
  // The owner is not reference counted; it outlives its renderer.
  explicit cVideoTextureRenderer(cVideoTexture* owner);
  ~cVideoTextureRenderer() override;

  // Uncompressed 24-bit RGB video described by a VIDEOINFOHEADER only.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  // Called on the decoding thread.
  HRESULT DoRenderSample(IMediaSample* sample) override;

  int GetWidth() const { return m_iWidth; }
  int GetHeight() const { return m_iHeight; }
  int GetPitch() const { return m_iPitch; }

 private:
  cVideoTexture* m_pOwner;
  int32_t m_iWidth = 0;
  int32_t m_iHeight = 0;
  int32_t m_iPitch = 0;
};

class cVideoTexture {
 public:
  cVideoTexture();
  ~cVideoTexture();
  cVideoTexture(const cVideoTexture&) = delete;
  cVideoTexture& operator=(const cVideoTexture&) = delete;

  // With a file: opens it (closing what was open) and runs it unless
  // startPaused; false when it cannot be played. Without one: runs the
  // opened movie; false when nothing is open.
  bool Open(const char* file, bool startPaused = false);
  void Close();
  // False without an open movie, and once when the movie has ended.
  bool Update();
  // Uploads the newest frame into the texture when one arrived since the
  // last upload.
  void UploadFrame();
  bool GetVideoSize(int& width, int& height);
  // The movie's size is known (the renderer's SetMediaType): a new
  // power-of-two texture and frame buffer.
  void CreateTexture(int width, int height);

  VisTextureObject_cl* GetTexture() const { return m_pTexture; }

 private:
  friend class cVideoTextureRenderer;
  void ReleaseAll();
  void FreeBuffer();

  std::unique_ptr<cVideoTextureRenderer> m_pRenderer;
  // Stands for the graph: control, position and events of the movie.
  std::unique_ptr<VideoSource> m_pSource;

  // Guards the frame buffer, its movie size and the new-frame flag between
  // the decoding thread and the main thread.
  std::mutex m_Lock;
  VisTextureObject_cl* m_pTexture = nullptr;
  std::vector<uint8_t> m_Buffer;
  int32_t m_iMovieWidth = 0;
  int32_t m_iMovieHeight = 0;
  bool m_bNewFrame = false;
  // The file of the open movie, for the log.
  std::string m_Path;
};
