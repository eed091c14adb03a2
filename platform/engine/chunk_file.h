#pragma once
// Chunk files: a sequence of chunks, each [int32 id][int32 length][payload],
// little-endian; chunks may nest inside a payload. Strings are an int32 byte
// length and the bytes. Reading never runs past the chunk being read or the
// end of the file, and a length from the file is checked against what is
// left before anything is allocated for it. Any error, the program's own
// (SetError) included, makes Close fail, so "Open && Close" is the result
// of a whole load or save.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/uncleared_allocator.h"

class IVFileInStream;
class IVFileOutStream;
class VArchive;

class VChunkFile {
 public:
  VChunkFile() = default;
  VChunkFile(const VChunkFile&) = delete;
  VChunkFile& operator=(const VChunkFile&) = delete;
  virtual ~VChunkFile();

  // Takes the stream for reading (closed at Close, or once every byte is
  // in): its bytes are read as the chunks are, and a large Read goes from
  // the stream straight into the caller's memory. False for none, or when
  // its first bytes cannot be read.
  bool Open(IVFileInStream* stream, int flags = 0);
  // Writes go to the stream at Close; false for none.
  bool Create(IVFileOutStream* stream, int flags = 0);
  // The same over an archive's stream, from where the archive stands: a
  // load takes the rest of its bytes, a save writes into it. The archive
  // stays open and must outlive the chunk file's Close.
  bool Open(VArchive& archive, int flags = 0);
  bool Create(VArchive& archive, int flags = 0);
  // Loading: false after any error. Saving: writes the file and closes the
  // stream; false after any error, when chunks are still open or when the
  // stream did not take every byte.
  bool Close();
  bool IsLoading() const { return m_bLoading; }
  bool IsSaving() const { return m_bSaving; }

  // Calls OnChunk for every top-level chunk in order; whatever OnChunk
  // leaves unread is skipped. Stops at the first error; false then.
  bool ParseFile();
  // Reading inside OnChunk: the chunk's id, and its bytes not yet read.
  uint32_t GetCurrentChunkID() const;
  int32_t GetRemainingChunkBytes() const;
  // The next chunk header inside the current one: opens it for reading.
  // False at the end of the current chunk or on a bad header.
  bool OpenChunk(uint32_t& id);
  // Skips the rest of the chunk opened last and returns to its parent.
  void EndReadChunk();

  // Writing: a chunk with that id; the length (-1: not known) is patched
  // by EndChunk. Chunks nest.
  void StartChunk(uint32_t id, int32_t length = -1);
  void EndChunk();

  // size bytes; a format of "i" (or "f") stores each 4 bytes as a
  // little-endian word, "s" each 2 bytes, none or "c" as raw bytes. Read
  // returns the bytes read; reading fewer than asked is an error (and the
  // bytes in data are then undefined).
  int Read(void* data, int size, const char* format = nullptr);
  int Write(const void* data, int size, const char* format = nullptr);
  // Reading without a copy: the next size bytes of the chunk as they are
  // stored (little-endian), valid until Close; null, and an error, when
  // the chunk holds fewer.
  const std::uint8_t* ReadBytes(int size);
  // Read when loading, Write when saving.
  int Serialize(void* data, int size, const char* format = nullptr);

  bool WriteString(const char* text);
  // Reads a string into a buffer of bufferSize bytes: a longer string is
  // cut (and NUL-terminated), the rest of it skipped. False on error.
  bool ReadString(char* buffer, int bufferSize);
  bool ReadString(std::string& out, int maxLength = 1 << 20);
  // Read or write a string through a buffer.
  bool SerializeString(char* buffer, int bufferSize);

  // Marks the file as failed with a text (the first one is kept).
  void SetError(const char* text);
  bool HasError() const { return m_bError; }
  const char* GetLastError() const { return m_Error.c_str(); }

  // Chunk ids are four ASCII letters packed with the first letter highest.
  static constexpr uint32_t MakeID(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
  }

 protected:
  // One top-level chunk to read.
  virtual void OnChunk(uint32_t /*id*/) {}
  // Told about each error with the chunk id (0 outside chunks) and the
  // byte position.
  virtual void OnError(const char* /*text*/, uint32_t /*chunkID*/, int64_t /*position*/) {}
  // From OnChunk of a top-level chunk, before it reads any of it:
  // ParseFile ends with it, and nothing from its header on is read. The
  // bytes so left, up to the file's end.
  size_t StopParsing();

 private:
  struct OpenRead {
    uint32_t id;
    size_t end;
  };
  size_t ReadLimit() const;
  void Reset();
  // Makes the file's bytes up to end (at least) readable in m_Data; an
  // error when the stream ends or fails first.
  bool Fill(size_t end, bool readAhead = true);
  void CloseInput();

  bool m_bLoading = false;
  bool m_bSaving = false;
  bool m_bError = false;
  bool m_bStopped = false;
  std::string m_Error;
  // Grows without clearing the new bytes: a load reads the file over them
  // whole, a save writes every byte it adds.
  std::vector<uint8_t, UnclearedAllocator<uint8_t>> m_Data;
  size_t m_iPos = 0;
  // Loading: the stream and how far into the file it has been read. The
  // bytes of a large Read taken straight from it leave m_Data unfilled
  // there; reading moves forward only, so nothing reads them from m_Data.
  IVFileInStream* m_pIn = nullptr;
  size_t m_iTaken = 0;
  std::vector<OpenRead> m_ReadStack;
  std::vector<size_t> m_WriteStack;  // where each open chunk's length goes
  IVFileOutStream* m_pOut = nullptr;
};
