#include "game/app/settings_record.h"
#include "game/app/settings_record_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/app/file_replace.h"
#include "game/app/file_replace_steps.h"
#include "platform/base/aside_name.h"
#include "platform/base/byte_io.h"
#include "platform/win32/environment.h"

namespace settings_record {
namespace {

std::mutex g_lock;  // saves run on the loader's thread too
std::function<int(Step)>& BeforeStepHook() {
  static std::function<int(Step)> hook;
  return hook;
}

// 0 to go on with the step, else the error it fails with.
int Before(Step step) {
  std::function<int(Step)> hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    hook = BeforeStepHook();
  }
  if (hook) return hook(step);
  static const int killAt = platform_env::KillBeforeInPlaceStep();
  if (killAt == static_cast<int>(step)) std::raise(SIGKILL);
  return 0;
}

// Runs a step of the save; false with errno set when it failed.
template <class Op>
bool Take(Step step, Op&& op) {
  if (const int error = Before(step)) {
    errno = error;
    return false;
  }
  return op();
}

std::string Why() { return std::strerror(errno); }

int OpenNoFollow(const std::string& path, int how) {
  int fd;
  do {
    fd = ::open(path.c_str(), how | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Replaces the whole of an open file with bytes, flushed; false with errno
// set. step comes before the write, the cut and the flush each have their
// own where given.
bool Overwrite(int fd, const std::string& bytes, Step write, const Step* cut = nullptr, const Step* flush = nullptr) {
  return Take(write, [&] { return user_file_steps::PWriteAll(fd, bytes); }) &&
         (cut ? Take(*cut, [&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0; })
              : ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) &&
         (flush ? Take(*flush, [&] { return ::fsync(fd) == 0; }) : ::fsync(fd) == 0);
}

// The record: a fixed head, the kept file's path, its old bytes, the new
// ones, and a checksum of all that came before it. Little-endian.
constexpr char kMagic[8] = {'V', 'e', 'l', 'I', 'n', 'P', 'l', '1'};
constexpr size_t kHeadBytes = 8 + 8 + 8 + 4 + 4 + 4;
constexpr size_t kSumBytes = 8;
// The save's reader takes no more than this of a file, the record included.
constexpr size_t kMaxRecordBytes = size_t{64} << 20;

struct Record {
  std::uint64_t device = 0, inode = 0;
  std::string target, before, after;
};

// FNV-1a over the record: it finds a record cut or changed since it was
// written, which is all it is asked to.
std::uint64_t Checksum(const std::uint8_t* data, size_t size) {
  std::uint64_t sum = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) sum = (sum ^ data[i]) * 0x100000001b3ull;
  return sum;
}

void U64(byte_io::ByteWriter& out, std::uint64_t value) {
  out.U32(static_cast<std::uint32_t>(value));
  out.U32(static_cast<std::uint32_t>(value >> 32));
}
bool U64(byte_io::ByteReader& in, std::uint64_t& value) {
  std::uint32_t low = 0, high = 0;
  if (!in.U32(low) || !in.U32(high)) return false;
  value = low | (static_cast<std::uint64_t>(high) << 32);
  return true;
}

// Empty when the record would be larger than its reader takes.
std::string Encode(const Record& r) {
  if (r.target.size() + r.before.size() + r.after.size() > kMaxRecordBytes - kHeadBytes - kSumBytes) return {};
  std::vector<std::uint8_t> bytes;
  byte_io::ByteWriter out(bytes);
  out.Bytes(kMagic, sizeof kMagic);
  U64(out, r.device);
  U64(out, r.inode);
  out.U32(static_cast<std::uint32_t>(r.target.size()));
  out.U32(static_cast<std::uint32_t>(r.before.size()));
  out.U32(static_cast<std::uint32_t>(r.after.size()));
  out.Text(r.target);
  out.Text(r.before);
  out.Text(r.after);
  U64(out, Checksum(bytes.data(), bytes.size()));
  return std::string(bytes.begin(), bytes.end());
}

// Empty when bytes are a whole record, else what is wrong with them.
std::string Decode(const std::string& bytes, Record& r) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (bytes.size() < kHeadBytes + kSumBytes) return "it is too short";
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return "it is no record of the game's";
  byte_io::ByteReader in(data + sizeof kMagic, kHeadBytes - sizeof kMagic);
  std::uint32_t pathSize = 0, beforeSize = 0, afterSize = 0;
  U64(in, r.device);
  U64(in, r.inode);
  in.U32(pathSize);
  in.U32(beforeSize);
  in.U32(afterSize);
  // In 64 bits: the sum of three 32-bit lengths cannot wrap.
  if (std::uint64_t{kHeadBytes} + pathSize + beforeSize + afterSize + kSumBytes != bytes.size())
    return "its lengths do not add up to its size";
  byte_io::ByteReader sum(data + bytes.size() - kSumBytes, kSumBytes);
  std::uint64_t stored = 0;
  U64(sum, stored);
  if (stored != Checksum(data, bytes.size() - kSumBytes)) return "its checksum does not match";
  r.target = bytes.substr(kHeadBytes, pathSize);
  r.before = bytes.substr(kHeadBytes + pathSize, beforeSize);
  r.after = bytes.substr(kHeadBytes + pathSize + beforeSize, afterSize);
  if (r.target.empty() || r.target[0] != '/' || r.target.find('\0') != std::string::npos) return "it names no file";
  return {};
}

// Whether now is what a write of after over before leaves when it is cut
// at any point: each byte the old one or the new one at its place, and the
// length between the two lengths.
bool IsOldNewOrMix(const std::string& now, const std::string& before, const std::string& after) {
  if (now.size() < std::min(before.size(), after.size()) || now.size() > std::max(before.size(), after.size()))
    return false;
  for (size_t i = 0; i < now.size(); ++i)
    if (!(i < after.size() && now[i] == after[i]) && !(i < before.size() && now[i] == before[i])) return false;
  return true;
}

// Puts the record in place: made whole under a fresh temporary name of its
// own, flushed, moved to its name without replacing anything, the folder
// flushed. Empty when it is there, else why not (nothing left behind).
std::string KeepRecord(const std::string& name, const std::string& bytes) {
  user_file_steps::RemoveOwnLeftovers(name);
  file_write::WholeFile file;
  if (!file.Begin(name.c_str(), user_file_steps::OwnFileBeside()))
    return "its temporary file cannot be created (" + Why() + ")";
  // Sealed, the temporary file is ours to move without replacing anything,
  // or to remove.
  const std::string temp = file.Temp();
  if (!Take(Step::kRecordWrite, [&] { return file.Write(bytes.data(), bytes.size()); }))
    return "writing it failed (" + Why() + ")";
  if (!Take(Step::kRecordFlush, [&] { return file.Seal(); })) return "it cannot be flushed to the disk (" + Why() + ")";
  using aside_name::Placing;
  errno = 0;
  Placing placed = Placing::kFailed;
  if (!Take(Step::kRecordPlace, [&] {
        placed = user_file_steps::MoveTo(temp, name);
        return placed == Placing::kPlaced;
      })) {
    const std::string failure = placed == Placing::kTaken ? "a record of an earlier write is there"
                                                          : "it cannot be moved to its name (" + Why() + ")";
    ::unlink(temp.c_str());
    return failure;
  }
  if (!Take(Step::kRecordFolderFlush, [&] { return file_write::FlushFolderOf(name.c_str()); })) {
    const std::string failure = "its folder cannot be flushed to the disk (" + Why() + ")";
    ::unlink(name.c_str());
    return failure;
  }
  return {};
}

// The record goes once the kept file is whole; a record that outlives this
// (the program killed here) finds the file whole at the next start.
void ForgetRecord(const std::string& name) {
  if (Take(Step::kRecordRemove, [&] { return ::unlink(name.c_str()) == 0; }))
    Take(Step::kRecordGoneFlush, [&] { return file_write::FlushFolderOf(name.c_str()); });
}

}  // namespace

std::string RecordName(const std::string& link) { return link + ".unfinished"; }

std::string WriteInPlace(const std::string& link, const std::string& target, const struct stat& looked,
                         const std::string& bytes) {
  int fd = -1;
  if (!Take(Step::kOpen, [&] { return (fd = OpenNoFollow(target, O_RDWR)) >= 0; }))
    return "it cannot be written in place either (" + Why() + ")";
  Record record;
  record.target = target;
  record.after = bytes;
  struct stat now {};
  std::string failure;
  if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != looked.st_dev || now.st_ino != looked.st_ino)
    failure = "it changed while it was saved";
  else if (!user_file_steps::ReadWhole(fd, record.before))
    failure = "its bytes cannot be read to be put back if need be (" + Why() + ")";
  record.device = now.st_dev;
  record.inode = now.st_ino;
  const std::string name = RecordName(link);
  std::string encoded;
  if (failure.empty()) {
    encoded = Encode(record);
    if (encoded.empty()) failure = "it is too large to be written in place with a record of the write";
  }
  if (failure.empty()) {
    const std::string why = KeepRecord(name, encoded);
    if (!why.empty()) failure = "the record of the write in place, " + name + ", cannot be kept: " + why;
  }
  if (!failure.empty()) {
    ::close(fd);
    return failure;
  }
  const Step cut = Step::kCut, flush = Step::kFlush;
  if (Overwrite(fd, bytes, Step::kWrite, &cut, &flush)) {
    // Replaced by another file since the open (a sync tool): the bytes
    // went to a file no longer there, and the one there now is not ours
    // to write.
    struct stat at;
    const bool replaced = ::stat(target.c_str(), &at) != 0 || at.st_dev != now.st_dev || at.st_ino != now.st_ino;
    ::close(fd);
    ForgetRecord(name);
    return replaced ? "it was replaced by another file while it was written; that file is left as it is"
                    : std::string();
  }
  failure = "writing it in place failed (" + Why() + ")";
  if (Overwrite(fd, record.before, Step::kUndo)) {
    failure += ": its old bytes are put back";
    ForgetRecord(name);
  } else {
    failure += " and its old bytes could not be put back (" + Why() + "): " + name +
               " is kept for the next start to finish the write";
  }
  ::close(fd);
  return failure;
}

std::vector<std::string> FinishCutSave(const std::string& link) {
  const std::string name = RecordName(link);
  const auto line = [&link](const std::string& text) { return std::vector<std::string>{link + ": " + text}; };
  // The record stays for the next start, and the file it tells of is not
  // saved over while it may still be needed.
  const auto keep = [&](const std::string& text) {
    LeaveUnread(link.c_str(), ("a save cut short is still to be finished from " + name).c_str());
    return line(text + ": " + name + " is kept for the next start, and " + link + " is not saved over this run");
  };
  // Not applied: kept aside under a name of its own, so the next save can
  // keep its record and the bytes stay for a look.
  const auto refuse = [&](const std::string& text) {
    const std::string aside =
        aside_name::PlaceAside(name, [&name](const std::string& to) { return user_file_steps::MoveTo(name, to); });
    return line(text + ": it is not used" +
                (aside.empty() ? std::string(" and is left as it is") : ", and is kept as " + aside));
  };

  struct stat at;
  if (::lstat(name.c_str(), &at) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return keep(name + " cannot be looked at (" + Why() + ")");
  }
  if (!S_ISREG(at.st_mode))
    return line(name + " is not a file of the game's own (not a regular file): it is not used and is left as it is");
  std::string bytes;
  const int in = OpenNoFollow(name, O_RDONLY);
  if (in < 0) return keep(name + " cannot be opened (" + Why() + ")");
  const bool read = user_file_steps::ReadWhole(in, bytes);
  const int readError = errno;
  ::close(in);
  if (!read) {
    if (readError == EFBIG) return refuse(name + " is too large to be a record of the game's");
    return keep(name + " cannot be read (" + std::strerror(readError) + ")");
  }
  Record record;
  const std::string damage = Decode(bytes, record);
  if (!damage.empty()) return refuse(name + " is damaged (" + damage + ")");

  const std::string tells = name + " tells of a save into " + record.target + ", but ";
  char* resolved = ::realpath(link.c_str(), nullptr);
  if (!resolved) return refuse(tells + link + " leads nowhere now");
  const bool leadsThere = record.target == resolved;
  std::free(resolved);
  if (!leadsThere) return refuse(tells + link + " no longer leads there");
  const int fd = OpenNoFollow(record.target, O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT) return refuse(tells + "it is not there");
    return keep(record.target + " cannot be opened to finish a save cut short (" + Why() + ")");
  }
  struct stat now;
  std::string current;
  std::vector<std::string> said;
  if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != record.device || now.st_ino != record.inode) {
    said = refuse(tells + "another file is there now; it is left as it is");
  } else if (!user_file_steps::ReadWhole(fd, current)) {
    said = keep(record.target + " cannot be read to finish a save cut short (" + Why() + ")");
  } else if (current == record.after) {
    // Written whole before the cut, perhaps not yet on the disk.
    if (::fsync(fd) == 0) {
      said = line("the save cut short at " + record.target + " had written it: the new settings are kept");
      ForgetRecord(name);
    } else {
      said = keep(record.target + " cannot be flushed to the disk (" + Why() + ")");
    }
  } else if (!IsOldNewOrMix(current, record.before, record.after)) {
    said = refuse(tells + "it holds other bytes now, neither the old ones nor the new; it is left as it is");
  } else if (Overwrite(fd, record.after, Step::kFinish)) {
    said = line("the save cut short at " + record.target + " is finished from " + name +
                ": the new settings are in place");
    ForgetRecord(name);
  } else {
    const std::string why = Why();
    if (Overwrite(fd, record.before, Step::kUndo)) {
      said = line("the save cut short at " + record.target + " cannot be finished (" + why +
                  "): its old bytes are put back from " + name);
      ForgetRecord(name);
    } else {
      said = keep("the save cut short at " + record.target + " can neither be finished (" + why + ") nor undone (" +
                  Why() + ")");
    }
  }
  ::close(fd);
  return said;
}

void SetBeforeStep(std::function<int(Step)> hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  BeforeStepHook() = std::move(hook);
}

}  // namespace settings_record
