#pragma once
// A byte archive over one of the engine's file streams, either loading or
// saving: raw bytes, little-endian integers and floats, vectors and
// strings (int32 byte length, then the bytes). Reads past the end and
// string lengths beyond what is left fail and mark the archive; Close
// reports any failure.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"

class IVFileInStream;
class IVFileOutStream;

class VArchive {
 public:
  static constexpr int kDefaultBufferSize = 4096;
  // Loading from a stream (the archive closes it).
  explicit VArchive(IVFileInStream* in, int bufferSize = kDefaultBufferSize);
  // Saving into a stream (the archive closes it).
  explicit VArchive(IVFileOutStream* out, int bufferSize = kDefaultBufferSize);
  VArchive(const VArchive&) = delete;
  VArchive& operator=(const VArchive&) = delete;
  ~VArchive();

  bool IsLoading() const { return m_pIn != nullptr || m_bLoadingMode; }
  bool IsSaving() const { return !IsLoading(); }
  bool HasError() const { return m_bError; }
  // Loading: the bytes still to be read, buffered or not.
  int64_t GetRemainingBytes() const {
    return m_pIn ? static_cast<int64_t>(m_iBufEnd - m_iBufPos) + m_iRemaining : 0;
  }
  // Writes what is buffered and closes the stream; false after any error.
  bool Close();

  // Bytes actually moved; fewer than asked is an error.
  size_t Read(void* data, size_t size);
  size_t Write(const void* data, size_t size);

  void WriteInt(int32_t v);
  void WriteUInt(uint32_t v);
  void WriteFloat(float v);
  void WriteVector(const VisVector_cl& v);
  void WriteString(const std::string& s);
  // A C string; none is written as length -1 and reads back as none.
  void WriteCString(const char* s);

  int32_t ReadInt();
  uint32_t ReadUInt();
  float ReadFloat();
  VisVector_cl ReadVector();
  // Strings longer than maxLength are an error.
  bool ReadString(std::string& out, int32_t maxLength = 1 << 20);
  // False for none (written as -1) or on error.
  bool ReadCString(std::string& out, int32_t maxLength = 1 << 20);

 private:
  bool Fill();
  bool Flush();
  IVFileInStream* m_pIn = nullptr;
  IVFileOutStream* m_pOut = nullptr;
  bool m_bLoadingMode = false;
  bool m_bError = false;
  std::vector<uint8_t> m_Buffer;
  size_t m_iBufPos = 0;
  size_t m_iBufEnd = 0;
  int64_t m_iRemaining = 0;  // bytes of the stream not yet buffered
};
