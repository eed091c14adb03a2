// Preloaded into a program a test runs (LD_PRELOAD), this library sees
// every flush to the disk the process asks for, whichever library asks:
// fsync, fdatasync, syncfs, sync, sync_file_range and msync with MS_SYNC.
// Each is passed on unchanged and appended as a line
//
//   flush call=<name> path=<what the descriptor names>
//
// to the file FLUSH_COUNTER_LOG names, opened for each line with O_APPEND.
// A test that points it at the state file the game appends its mission
// events to (VELMORA_MISSION_STATE) reads every flush in its place among
// them. Built without the sanitizers: it only forwards calls.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static void Record(const char* call, int fd) {
  const char* log = getenv("FLUSH_COUNTER_LOG");
  if (!log || !*log) return;
  char target[512] = "-";
  if (fd >= 0) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    if (n <= 0) strcpy(target, "?");
  }
  char line[700];
  const int length = snprintf(line, sizeof line, "flush call=%s path=%s\n", call, target);
  const int out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) return;
  // One write a line, so lines of other writers never land inside it.
  if (write(out, line, (size_t)(length < (int)sizeof line ? length : (int)sizeof line - 1)) < 0) {
  }
  close(out);
}

#define NEXT(type, name) ((type)dlsym(RTLD_NEXT, name))

int fsync(int fd) {
  Record("fsync", fd);
  return NEXT(int (*)(int), "fsync")(fd);
}

int fdatasync(int fd) {
  Record("fdatasync", fd);
  return NEXT(int (*)(int), "fdatasync")(fd);
}

int syncfs(int fd) {
  Record("syncfs", fd);
  return NEXT(int (*)(int), "syncfs")(fd);
}

void sync(void) {
  Record("sync", -1);
  NEXT(void (*)(void), "sync")();
}

int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags) {
  Record("sync_file_range", fd);
  return NEXT(int (*)(int, off_t, off_t, unsigned int), "sync_file_range")(fd, offset, count, flags);
}

int msync(void* address, size_t length, int flags) {
  if (flags & MS_SYNC) Record("msync", -1);
  return NEXT(int (*)(void*, size_t, int), "msync")(address, length, flags);
}
