#include "game/world/video_texture.h"

#include <cstdint>
#include <string>

#include "game/app/constants.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "platform/media/video_source.h"

namespace {
constexpr int kRgbFormat = V_TEXFORMAT_RGB;
}

cVideoTextureRenderer::cVideoTextureRenderer(cVideoTexture* owner) : m_pOwner(owner) {}

cVideoTextureRenderer::~cVideoTextureRenderer() = default;

HRESULT cVideoTextureRenderer::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (type->formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  if (type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24) return S_OK;
  return E_FAIL;
}

HRESULT cVideoTextureRenderer::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const BITMAPINFOHEADER& bmi = type->videoInfo.bmiHeader;
  m_iWidth = bmi.biWidth;
  // Top-down movies give a negative height (INT32_MIN has no positive twin).
  const int64_t height = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
  m_iHeight = static_cast<int32_t>(height > INT32_MAX ? INT32_MAX : height);
  const int64_t pitch = (static_cast<int64_t>(m_iWidth) * 3 + 3) & ~int64_t{3};
  m_iPitch = static_cast<int32_t>(pitch > INT32_MAX ? 0 : pitch);
  if (m_pOwner) m_pOwner->CreateTexture(m_iWidth, m_iHeight);
  return S_OK;
}

HRESULT cVideoTextureRenderer::DoRenderSample(IMediaSample* sample) {
  if (!m_pOwner) return E_FAIL;
  std::lock_guard<std::mutex> lock(m_pOwner->m_Lock);
  if (m_pOwner->m_Buffer.empty()) return E_FAIL;
  if (!sample) return E_POINTER;
  const uint8_t* src = nullptr;
  if (FAILED(sample->GetPointer(&src)) || !src) return E_POINTER;
  if (m_iWidth <= 0 || m_iHeight <= 0) return E_FAIL;
  // A short sample would be read past its end, and a frame of another size
  // than the buffer's movie would be written past the buffer's.
  const int64_t need = static_cast<int64_t>(m_iPitch) * m_iHeight;
  if (sample->GetActualDataLength() < need) return E_FAIL;
  if (m_iWidth != m_pOwner->m_iMovieWidth || m_iHeight != m_pOwner->m_iMovieHeight ||
      m_pOwner->m_Buffer.size() < static_cast<size_t>(m_iWidth) * m_iHeight * 3)
    return E_FAIL;
  uint8_t* dst = m_pOwner->m_Buffer.data();
  for (int y = 0; y < m_iHeight; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * m_iPitch;
    for (int x = 0; x < m_iWidth; ++x, s += 3, dst += 3) {
      dst[0] = s[2];
      dst[1] = s[1];
      dst[2] = s[0];
    }
  }
  m_pOwner->m_bNewFrame = true;
  return S_OK;
}

cVideoTexture::cVideoTexture() = default;

cVideoTexture::~cVideoTexture() {
  // The decoding thread ends before the buffer it writes goes away.
  ReleaseAll();
  std::lock_guard<std::mutex> lock(m_Lock);
  FreeBuffer();
  if (m_pTexture) {
    Vision::TextureManager.DiscardTexture(m_pTexture);
    m_pTexture->Release();
    m_pTexture = nullptr;
  }
}

bool cVideoTexture::Open(const char* file, bool startPaused) {
  if (!file) return m_pSource && SUCCEEDED(m_pSource->Run());
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bNewFrame = false;
  }
  Close();
  // Names are looked up like every other data file ('\' and case-blind);
  // one that is nowhere is handed on as it is and fails to open.
  std::string path = Vision::File.FindExisting(file);
  const bool found = !path.empty();
  if (!found) path = file;
  m_pRenderer = std::make_unique<cVideoTextureRenderer>(this);
  m_pSource = std::make_unique<VideoSource>(m_pRenderer.get());
  if (FAILED(m_pSource->Open(path.c_str()))) {
    // A movie that is not there is an optional one; one that is there and
    // does not play is named, so a skipped intro can be traced.
    if (found) Vision::Error.Log(("Movie \"" + path + "\" is refused: " + m_pSource->GetLastError()).c_str());
    ReleaseAll();
    return false;
  }
  m_Path = path;
  if (startPaused) return true;
  return SUCCEEDED(m_pSource->Run());
}

void cVideoTexture::Close() {
  if (m_pSource) m_pSource->Stop();
  ReleaseAll();
}

void cVideoTexture::ReleaseAll() {
  // The source joins its thread as it goes; the renderer it calls goes after.
  m_pSource.reset();
  m_pRenderer.reset();
}

bool cVideoTexture::Update() {
  if (!m_pSource) return false;
  long code = 0;
  if (SUCCEEDED(m_pSource->GetEvent(&code, 0)) && code == EC_COMPLETE) {
    // A movie that ends at once (cut short, damaged, a picture in its
    // place) is skipped like one that played: it is named, so the skip
    // can be traced.
    const std::string note = m_pSource->GetEndNote();
    if (!note.empty()) Vision::Error.Log(("Movie \"" + m_Path + "\": " + note).c_str());
    return false;
  }
  return true;
}

void cVideoTexture::UploadFrame() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_bNewFrame) return;
  m_bNewFrame = false;
  if (!m_pTexture || m_Buffer.empty()) return;
  Vision::TextureManager.UploadTexture2DSub(m_pTexture, 0, 0, m_iMovieWidth, m_iMovieHeight, kRgbFormat,
                                            m_Buffer.data());
}

bool cVideoTexture::GetVideoSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(m_Lock);
  width = m_iMovieWidth;
  height = m_iMovieHeight;
  return true;
}

void cVideoTexture::FreeBuffer() {
  std::vector<uint8_t>().swap(m_Buffer);
  m_bNewFrame = false;
}

void cVideoTexture::CreateTexture(int width, int height) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_iMovieWidth = width;
  m_iMovieHeight = height;
  if (m_pTexture) {
    Vision::TextureManager.DiscardTexture(m_pTexture);
    m_pTexture->Release();
    m_pTexture = nullptr;
  }
  const int w = width > 0 ? static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(width))) : 0;
  const int h = height > 0 ? static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(height))) : 0;
  m_pTexture = w > 0 && h > 0 ? Vision::TextureManager.CreateEmpty2DTextureObject("<video>", w, h) : nullptr;
  if (m_pTexture) m_pTexture->AddRef();  // ours until the movie changes or ends
  // Without a texture the old buffer is smaller than this movie's frames:
  // it goes too, so the movie's frames are refused rather than overrun it.
  FreeBuffer();
  if (m_pTexture) m_Buffer.assign(static_cast<size_t>(w) * h * 3, 0);
}
