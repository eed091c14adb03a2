#include "plugins/file/canopy_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/base/case_fold.h"
#include "platform/base/file_write.h"
#include "platform/base/path_text.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/name_roots.h"
#include "platform/win32/path_resolve.h"

struct cCanopyFileSystem::OpenFile {
  std::mutex lock;  // one operation at a time on the descriptor and its position
  int fd = -1;
  // A file opened only for reading is read to the size it had when the gate
  // judged it and no further (one that grows meanwhile would otherwise be
  // read without end), from a position kept here: -1 for a file opened for
  // writing, which uses the descriptor's own.
  int64_t judged = -1;
  int64_t pos = 0;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

constexpr int kVersion = 3;  // 3: FILE_CREATE_NEW

bool StatPath(const std::string& path, struct stat* st) { return !path.empty() && ::stat(path.c_str(), st) == 0; }

// Makes folder and its missing parents; true when it is a folder afterwards.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  std::string part;
  size_t pos = 0;
  while (pos <= folder.size()) {
    size_t next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    part = folder.substr(0, next);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  struct stat st;
  return StatPath(folder, &st) && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int ClampToInt(off_t value) { return value < 0 || value > INT_MAX ? -1 : static_cast<int>(value); }

// Every name passes here before the host is asked anything about it: the
// name in the form the host is handed, when the roots hold it (see
// name_roots.h). A refused name is the reader's to log, with the file that
// named it; the plug-in only refuses.
bool Admit(const char* name, std::string& place) { return name_roots::Admit(name, &place); }

}  // namespace

cCanopyFileSystem::cCanopyFileSystem() = default;
cCanopyFileSystem::~cCanopyFileSystem() = default;  // open files close with their records

int cCanopyFileSystem::GetVersion() { return kVersion; }

bool cCanopyFileSystem::CreateFolder(const char* path) {
  std::string place;
  if (!Admit(path, place)) return false;
  const std::string resolved = path_resolve::Resolve(place);
  return !resolved.empty() && MakeFolders(resolved);
}

// The kind of what a name leads to is judged at the gate, which names a
// pipe, a device, a folder in place of a file or a broken link once: a
// caller that asks whether a file is there and gets no is otherwise silent
// about it.
bool cCanopyFileSystem::FolderExists(const char* path) {
  std::string place;
  return Admit(path, place) && name_gate::FindFolder(place, nullptr, nullptr);
}

bool cCanopyFileSystem::FileExists(const char* path) {
  std::string place;
  return Admit(path, place) && name_gate::FindFile(place, nullptr, nullptr);
}

bool cCanopyFileSystem::DeleteFile(const char* path) {
  std::string place;
  if (!Admit(path, place)) return false;
  std::string resolved = path_resolve::Resolve(place);
  struct stat st;
  if (!StatPath(resolved, &st) || !S_ISREG(st.st_mode)) return false;
  return ::unlink(resolved.c_str()) == 0;
}

bool cCanopyFileSystem::RenameFile(const char* from, const char* to) {
  std::string fromPlace, toPlace;
  if (!Admit(from, fromPlace) || !Admit(to, toPlace)) return false;
  std::string source = path_resolve::Resolve(fromPlace);
  std::string target = path_resolve::Resolve(toPlace);
  if (source.empty() || target.empty()) return false;
  struct stat st;
  if (!StatPath(source, &st) || StatPath(target, &st)) return false;
  // No replacing: a target that appeared meanwhile makes the rename fail.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;  // file system without no-replace
}

int cCanopyFileSystem::GetFileSize(const char* path) {
  std::string place;
  struct stat st;
  if (!Admit(path, place) || !name_gate::FindFile(place, nullptr, &st)) return -1;
  return ClampToInt(st.st_size);
}

bool cCanopyFileSystem::MatchPattern(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  // Greedy match with one backtrack point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && case_fold::AsciiLower(static_cast<unsigned char>(*pattern)) ==
                                                   case_fold::AsciiLower(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool cCanopyFileSystem::FindFile(const char* pattern, int index, char* name, int nameSize) {
  if (!pattern || !name || nameSize <= 0 || index < 0) return false;
  std::lock_guard<std::mutex> guard(m_Lock);
  if (index == 0 || m_ListedPattern != pattern || m_ListedSize != nameSize) {
    m_ListedPattern = pattern;
    m_ListedSize = nameSize;
    m_Listing.clear();
    std::string full = path_text::ToSlashes(pattern);
    size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : full.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? full : full.substr(slash + 1);
    std::string place;
    std::string resolved = Admit(folder.c_str(), place) ? path_resolve::Resolve(place) : std::string();
    if (DIR* dir = resolved.empty() ? nullptr : ::opendir(resolved.c_str())) {
      std::string entryPath;
      while (dirent* e = ::readdir(dir)) {
        size_t length = std::strlen(e->d_name);
        if (length + 1 > static_cast<size_t>(nameSize) || !MatchPattern(mask.c_str(), e->d_name)) continue;
        entryPath = resolved;
        if (!entryPath.empty() && entryPath.back() != '/') entryPath += '/';
        entryPath += e->d_name;
        // Folders are what a listing passes over; a pipe, a device or a
        // broken link matched by the pattern stands where a file was
        // looked for, and is named.
        const name_gate::Kind kind = name_gate::KindOf(entryPath);
        if (kind == name_gate::Kind::kFile)
          m_Listing.emplace_back(e->d_name);
        else if (kind != name_gate::Kind::kFolder && kind != name_gate::Kind::kMissing)
          name_gate::Say(entryPath.c_str(), name_gate::Refusal(kind));
      }
      ::closedir(dir);
    }
    std::sort(m_Listing.begin(), m_Listing.end());
  }
  if (static_cast<size_t>(index) >= m_Listing.size()) return false;
  const std::string& found = m_Listing[static_cast<size_t>(index)];
  std::memcpy(name, found.c_str(), found.size() + 1);
  return true;
}

FileHandle cCanopyFileSystem::Open(const char* path, int access, int disposition) {
  std::string place;
  if (!Admit(path, place)) return 0;
  const bool read = (access & FILE_ACCESS_READ) != 0;
  const bool write = (access & FILE_ACCESS_WRITE) != 0;
  if ((access & ~(FILE_ACCESS_READ | FILE_ACCESS_WRITE)) != 0 || (!read && !write)) return 0;
  const bool makeFolders = (disposition & FILE_CREATE_FOLDERS) != 0;
  const bool makeNew = (disposition & FILE_CREATE_NEW) != 0;
  const int base = disposition & ~(FILE_CREATE_FOLDERS | FILE_CREATE_NEW);
  if (makeNew && base != FILE_CREATE) return 0;

  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (base) {
    case FILE_OPEN_EXISTING: break;
    case FILE_OPEN_REWRITE:
    case FILE_CREATE:
      if (!write) return 0;  // creating or emptying a file is writing it
      // A new file is nothing that was there: with O_EXCL a link, even
      // one that leads nowhere, fails the open instead of being followed.
      flags |= makeNew ? O_CREAT | O_EXCL | O_NOFOLLOW : O_CREAT | O_TRUNC;
      break;
    default: return 0;
  }

  // One look finds the name and tells what it leads to; only a regular
  // file is opened, without waiting (see name_gate.h).
  std::string resolved;
  const name_gate::Kind looked = name_gate::Look(place, &resolved);
  if ((flags & O_CREAT) && makeFolders && looked == name_gate::Kind::kMissing && !MakeFolders(ParentOf(resolved)))
    return 0;
  struct stat st;
  const int fd = name_gate::OpenLooked(resolved, looked, flags & ~O_CLOEXEC, 0666, &st);
  if (fd < 0) return 0;
  auto file = std::make_shared<OpenFile>();
  file->fd = fd;
  if (!write) file->judged = st.st_size;
  std::lock_guard<std::mutex> guard(m_Lock);
  FileHandle handle = m_NextHandle++;
  m_Files.emplace(handle, std::move(file));
  return handle;
}

std::shared_ptr<cCanopyFileSystem::OpenFile> cCanopyFileSystem::Find(FileHandle file) {
  std::lock_guard<std::mutex> guard(m_Lock);
  auto it = m_Files.find(file);
  return it == m_Files.end() ? nullptr : it->second;
}

bool cCanopyFileSystem::Read(FileHandle file, void* buffer, int* count) {
  if (!count) return false;
  const int wanted = *count;
  *count = 0;
  auto open = Find(file);
  if (!open || wanted < 0 || (wanted > 0 && !buffer)) return false;
  std::lock_guard<std::mutex> guard(open->lock);
  char* out = static_cast<char*>(buffer);
  const bool bounded = open->judged >= 0;
  const int want = bounded ? static_cast<int>(std::clamp<int64_t>(open->judged - open->pos, 0, wanted)) : wanted;
  int done = 0;
  bool ok = true;
  while (done < want) {
    ssize_t n = bounded ? ::pread(open->fd, out + done, static_cast<size_t>(want - done), open->pos + done)
                        : ::read(open->fd, out + done, static_cast<size_t>(want - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;  // end of file: a short count, not a failure
    done += static_cast<int>(n);
  }
  if (bounded) open->pos += done;
  *count = done;
  return ok;
}

bool cCanopyFileSystem::Write(FileHandle file, const void* buffer, int* count) {
  if (!count) return false;
  const int wanted = *count;
  *count = 0;
  auto open = Find(file);
  if (!open || wanted < 0 || (wanted > 0 && !buffer)) return false;
  std::lock_guard<std::mutex> guard(open->lock);
  const char* in = static_cast<const char*>(buffer);
  int done = 0;
  while (done < wanted) {
    ssize_t n = ::write(open->fd, in + done, static_cast<size_t>(wanted - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *count = done;
      return false;
    }
    done += static_cast<int>(n);
  }
  *count = done;
  return true;
}

int cCanopyFileSystem::GetSize(FileHandle file) {
  auto open = Find(file);
  if (!open) return -1;
  std::lock_guard<std::mutex> guard(open->lock);
  if (open->judged >= 0) return ClampToInt(open->judged);
  struct stat st;
  if (::fstat(open->fd, &st) != 0) return -1;
  return ClampToInt(st.st_size);
}

bool cCanopyFileSystem::IsEndOfFile(FileHandle file) {
  auto open = Find(file);
  if (!open) return true;
  std::lock_guard<std::mutex> guard(open->lock);
  if (open->judged >= 0) return open->pos >= open->judged;
  struct stat st;
  off_t position = ::lseek(open->fd, 0, SEEK_CUR);
  return ::fstat(open->fd, &st) != 0 || position < 0 || position >= st.st_size;
}

int cCanopyFileSystem::Tell(FileHandle file) {
  auto open = Find(file);
  if (!open) return -1;
  std::lock_guard<std::mutex> guard(open->lock);
  if (open->judged >= 0) return ClampToInt(open->pos);
  return ClampToInt(::lseek(open->fd, 0, SEEK_CUR));
}

bool cCanopyFileSystem::Seek(FileHandle file, int origin, int offset) {
  auto open = Find(file);
  if (!open) return false;
  std::lock_guard<std::mutex> guard(open->lock);
  off_t target;
  if (origin == FILE_SEEK_BEGIN) {
    target = offset;
  } else if (origin == FILE_SEEK_CURRENT) {
    off_t current = open->judged >= 0 ? open->pos : ::lseek(open->fd, 0, SEEK_CUR);
    if (current < 0) return false;
    target = current + offset;
  } else {
    return false;
  }
  if (target < 0) return false;
  if (open->judged >= 0) {
    open->pos = target;
    return true;
  }
  return ::lseek(open->fd, target, SEEK_SET) == target;
}

void cCanopyFileSystem::Close(FileHandle file) {
  std::shared_ptr<OpenFile> closing;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Files.find(file);
    if (it == m_Files.end()) return;
    closing = std::move(it->second);
    m_Files.erase(it);
  }
  // The descriptor closes here, or when an operation running on another
  // thread lets go of it.
}

bool cCanopyFileSystem::FlushFile(FileHandle file) {
  auto open = Find(file);
  if (!open) {
    errno = EBADF;
    return false;
  }
  std::lock_guard<std::mutex> guard(open->lock);
  return file_write::FlushFile(open->fd);
}

bool cCanopyFileSystem::ReplaceFile(const char* from, const char* to) {
  if (!from || !to || !*from || !*to) {
    errno = EINVAL;
    return false;
  }
  // Both names pass the gate, as every other name the plug-in is handed.
  std::string fromPlace, toPlace;
  if (!Admit(from, fromPlace) || !Admit(to, toPlace)) {
    errno = EPERM;
    return false;
  }
  std::string source = path_resolve::Resolve(fromPlace);
  std::string target = path_resolve::Resolve(toPlace);
  if (source.empty() || target.empty()) {
    errno = EINVAL;
    return false;
  }
  // The file moved is the caller's own new file, never a link to another.
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // The new file takes the old one's permissions, as an edit in place would;
  // a link at the name is no old file, and what it leads to is not looked at.
  struct stat old;
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(source.c_str(), old.st_mode & 07777);
  // Swapped over in one step, so the old file is never missing whatever
  // moment the program or the machine stops at; the folder's new entry
  // reaches the disk too.
  return file_write::MoveOver(source.c_str(), target.c_str(), true);
}
