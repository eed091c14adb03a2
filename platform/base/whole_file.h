#pragma once
// Reading a file whole into memory, bounded. The size is the one judged
// when the file was opened (the gate's look at the descriptor), and the
// caller gives the most a file of its kind may hold:
// - a file larger than that is refused unread;
// - no more than the judged size is ever asked for, so a file that grows
//   while it is read (a log, a download, a hostile writer) is read to the
//   size it had and no further;
// - a file that ends sooner (cut while it was read) or a read that fails
//   gives what arrived and says which of the two it was, with the reason.
// Every reader of a whole file goes through here, whatever it reads with:
// a descriptor, the engine's streams or the file plug-in, each through a
// small ReadAt over its own read.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace whole_file {

enum class Outcome {
  kWhole,     // every byte of the judged size arrived
  kTooLarge,  // larger than the limit: nothing was read
  kCutShort,  // the file ended before its judged size
  kFailed,    // a read failed (error says why) after got bytes
};

struct Result {
  Outcome outcome = Outcome::kWhole;
  std::int64_t size = 0;   // judged at the open; -1 for a file too large to say
  std::int64_t limit = 0;  // the most the caller takes
  std::int64_t got = 0;    // bytes that arrived
  int error = 0;           // errno of a failed read

  bool Whole() const { return outcome == Outcome::kWhole; }
  // Why the file was not read whole, said after its name: "it is 3221225472
  // bytes, more than the 65536 such a file may have", "it ended after 10 of
  // its 20 bytes", "reading it failed after 0 of its 20 bytes (Input/output
  // error)". Empty when it was.
  std::string Reason() const;
};

// One read of the source: up to size bytes at offset (always where the last
// read ended) into buffer. The count that arrived, 0 at the end of the file,
// or -1 with errno set.
using ReadAt = std::function<std::int64_t(void* buffer, std::size_t size, std::int64_t offset)>;

// Whether a file of that judged size is taken at all: kWhole or kTooLarge.
Result Judge(std::int64_t size, std::int64_t limit);
// Reads the judged size into buffer (which holds that many bytes) and not
// a byte more.
Result Fill(const ReadAt& read, std::int64_t size, std::int64_t limit, char* buffer);

// The same walk for a file taken in pieces rather than held whole (a digest
// of a package): take gets each piece as it arrives, at most piece bytes,
// in order, up to the judged size.
Result ReadPieces(const ReadAt& read, std::int64_t size, std::int64_t limit, std::size_t piece,
                  const std::function<void(const char* bytes, std::size_t count)>& take);

// A ReadAt over an open descriptor (pread: the descriptor's own position is
// not used or moved).
ReadAt FromDescriptor(int fd);

// The file whole into bytes (a string or a vector of bytes), followed by
// padding zero bytes for parsers that look a little past the end. After a
// cut-short or failed read bytes holds what arrived (and the padding); a
// file too large leaves it empty.
template <class Bytes>
Result Read(const ReadAt& read, std::int64_t size, std::int64_t limit, Bytes& bytes, std::size_t padding = 0) {
  bytes.clear();
  Result result = Judge(size, limit);
  if (!result.Whole()) return result;
  try {
    bytes.resize(static_cast<std::size_t>(size) + padding);
  } catch (const std::bad_alloc&) {
    result.outcome = Outcome::kFailed;
    result.error = ENOMEM;
    return result;
  }
  result = Fill(read, size, limit, reinterpret_cast<char*>(bytes.data()));
  if (result.got < size) {
    bytes.resize(static_cast<std::size_t>(result.got));
    bytes.resize(static_cast<std::size_t>(result.got) + padding);
  }
  return result;
}

template <class Bytes>
Result ReadDescriptor(int fd, std::int64_t size, std::int64_t limit, Bytes& bytes, std::size_t padding = 0) {
  return Read(FromDescriptor(fd), size, limit, bytes, padding);
}

}  // namespace whole_file
