#pragma once
// A movie file played into a video renderer filter: libavformat reads it,
// libavcodec decodes it, libswscale turns each frame into 24-bit rows in
// blue-green-red order, bottom row first, each row padded to a multiple of
// four bytes. Frames are delivered on the source's own thread at the
// movie's pace; after the last one the event queue holds EC_COMPLETE.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/media_types.h"

class VideoSource {
 public:
  // The renderer is not owned and must outlive the source.
  explicit VideoSource(IVideoRendererFilter* renderer);
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  // Opens the file, decodes its first frame and agrees the 24-bit type
  // with the renderer (CheckMediaType, then SetMediaType). Fails when the
  // file is missing or holds no decodable video (VFW_E_CANNOT_RENDER), or
  // the renderer refuses the type (VFW_E_TYPE_NOT_ACCEPTED). Nothing is
  // delivered before Run.
  HRESULT Open(const char* file);
  // Why the last Open failed ("its first frame does not decode"); empty
  // after one that worked.
  const std::string& GetLastError() const { return m_LastError; }
  // Starts (or resumes after Stop) the delivery of frames; E_FAIL when
  // nothing is open.
  HRESULT Run();
  // Stops delivery and waits for the decoding thread: no sample is handed
  // over after Stop returns.
  HRESULT Stop();
  // Takes the oldest event; E_ABORT when none arrives within the timeout.
  HRESULT GetEvent(long* code, long timeoutMs);
  // Once the movie has played to its end (EC_COMPLETE): why it was not a
  // whole movie ("its data is damaged or cut short; ...", "it ended after
  // its first frame ..."); empty for one that decoded whole, and before its
  // end.
  std::string GetEndNote();

  int GetWidth() const { return m_iWidth; }
  int GetHeight() const { return m_iHeight; }

 private:
  struct Decoder;
  void StreamLoop();
  void PostEvent(long code);
  HRESULT Refuse(HRESULT result, std::string why);

  IVideoRendererFilter* m_pRenderer;
  // Touched by the decoding thread only while it runs; Open, Run and Stop
  // use it only while no thread runs.
  std::unique_ptr<Decoder> m_pDecoder;
  int m_iWidth = 0;
  int m_iHeight = 0;
  std::string m_LastError;

  std::thread m_Thread;
  std::mutex m_Lock;  // guards the stop flag, the event queue and the end note
  std::string m_EndNote;
  std::condition_variable m_Wake;
  bool m_bStop = false;
  std::deque<long> m_Events;
};
