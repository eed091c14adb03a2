/*
 * Reads a file of a size judged beforehand through a caller's read function, either into one
 * buffer or piece by piece. Fill and ReadPieces both run Walk, which has Judge check the size and
 * then repeats reads until got reaches it, the file ends or a read fails; they differ in where
 * each read lands and who is told. Result carries the count and the cause out, and Reason puts
 * them into words.
 */
#include "platform/base/whole_file.h"

#include <unistd.h>

#include <cstring>
#include <utility>

namespace whole_file {

std::string Result::Reason() const {
  const std::string of = " of its " + std::to_string(size) + " bytes";
  switch (outcome) {
    case Outcome::kWhole: return {};
    case Outcome::kTooLarge:
      return (size < 0 ? std::string("it is larger than 2 GiB") : "it is " + std::to_string(size) + " bytes") +
             ", more than the " + std::to_string(limit) + " such a file may have";
    case Outcome::kCutShort: return "it ended after " + std::to_string(got) + of;
    case Outcome::kFailed:
      return "reading it failed after " + std::to_string(got) + of + " (" + std::strerror(error) + ")";
  }
  return {};
}

Result Judge(std::int64_t size, std::int64_t limit) {
  Result result;
  result.size = size;
  result.limit = limit;
  if (size < 0) {
    result.outcome = Outcome::kFailed;
    result.error = EINVAL;
  } else if (size > limit) {
    result.outcome = Outcome::kTooLarge;
  }
  return result;
}

namespace {
// The one walk: asks for the judged size and no more, where buffer(at)
// says (a place and how much it holds), handing each arrival to arrived.
Result Walk(const ReadAt& read, std::int64_t size, std::int64_t limit,
            const std::function<std::pair<char*, std::int64_t>(std::int64_t at)>& buffer,
            const std::function<void(const char*, std::int64_t)>& arrived) {
  Result result = Judge(size, limit);
  if (!result.Whole()) return result;
  while (result.got < size) {
    const auto [place, room] = buffer(result.got);
    const std::int64_t want = size - result.got < room ? size - result.got : room;
    // Cleared so that a read that returns -1 without setting errno is reported as EIO and not with
    // a stale value.
    errno = 0;
    const std::int64_t n = read(place, static_cast<std::size_t>(want), result.got);
    if (n < 0 && errno == EINTR) continue;
    // A count above want would carry got past size, so it is a failure. A short count is fine:
    // with 40 of 100 bytes read, the next call asks for 60 at offset 40.
    if (n < 0 || n > want) {
      result.outcome = Outcome::kFailed;
      result.error = n < 0 && errno ? errno : EIO;
      break;
    }
    if (n == 0) {
      result.outcome = Outcome::kCutShort;
      break;
    }
    if (arrived) arrived(place, n);
    result.got += n;
  }
  return result;
}
}  // namespace

Result Fill(const ReadAt& read, std::int64_t size, std::int64_t limit, char* buffer) {
  // Large reads go in pieces the system takes in one call each.
  const std::int64_t piece = std::int64_t{1} << 30;
  return Walk(
      read, size, limit, [buffer, piece](std::int64_t at) { return std::make_pair(buffer + at, piece); }, nullptr);
}

Result ReadPieces(const ReadAt& read, std::int64_t size, std::int64_t limit, std::size_t piece,
                  const std::function<void(const char* bytes, std::size_t count)>& take) {
  // A piece of 0 becomes one byte, since a read with no room could return 0 and pass for the end
  // of the file. The buffer is reused, so take must finish with its bytes before it returns.
  std::string buffer(piece > 0 ? piece : 1, '\0');
  return Walk(
      read, size, limit,
      [&buffer](std::int64_t) { return std::make_pair(buffer.data(), static_cast<std::int64_t>(buffer.size())); },
      [&take](const char* bytes, std::int64_t n) { take(bytes, static_cast<std::size_t>(n)); });
}

// The descriptor is neither duplicated nor closed: it must stay open as long as the returned
// function is used.
ReadAt FromDescriptor(int fd) {
  return [fd](void* buffer, std::size_t size, std::int64_t offset) -> std::int64_t {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
  };
}

}  // namespace whole_file
