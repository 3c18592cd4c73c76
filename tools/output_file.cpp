// SPDX-License-Identifier: Apache-2.0
#include "tools/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace findrect {
namespace {

// Slots for the temporaries being written, readable from a signal handler:
// a slot's path is complete before its state says so. Process-wide by nature,
// as signal handlers are.
constexpr int kSlots = 256;
constexpr int kFree = 0, kFilling = 1, kArmed = 2;
struct TempSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
TempSlot g_slots[kSlots];
std::atomic<unsigned long> g_counter{0};

int ClaimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].state.store(kArmed);
      return i;
    }
  }
  return -1;  // more writers than slots: the write goes on without cleanup on signals
}

void ReleaseSlot(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
}

void OnFatalSignal(int sig) {
  for (TempSlot& slot : g_slots) {
    if (slot.state.load() == kArmed) unlink(slot.path);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// strerror is not thread-safe; the error category's message is.
std::string Reason(int err) { return std::generic_category().message(err); }

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The temporary beside path: ".<name>.<pid>-<n>.tmp", with the name cut
// short where the whole would pass the folder's limit on name length, so
// that every name the system accepts can be written.
std::string TempName(const std::string& folder, const std::string& name) {
  const std::string tail = "." + std::to_string(getpid()) + "-" + std::to_string(g_counter.fetch_add(1)) + ".tmp";
  long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const size_t room = static_cast<size_t>(limit) > tail.size() + 1 ? static_cast<size_t>(limit) - tail.size() - 1 : 0;
  return folder + "." + name.substr(0, room) + tail;
}

// One output on its way: its temporary is open or written, not yet renamed.
struct Staged {
  std::string temp;
  int slot = -1;
};

void Discard(const Staged& staged) {
  unlink(staged.temp.c_str());
  ReleaseSlot(staged.slot);
}

// Writes bytes to a new temporary beside path; false with a reason.
bool Stage(const std::string& path, const std::vector<uint8_t>& bytes, Staged* staged, std::string* error) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    *error = "output name is a folder";
    return false;
  }
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    staged->temp = TempName(folder, name);
    staged->slot = ClaimSlot(staged->temp);
    fd = open(staged->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      ReleaseSlot(staged->slot);
      staged->slot = -1;
      if (err != EEXIST) {
        *error = "cannot write " + path + ": " + Reason(err);
        return false;
      }
    }
  }
  if (fd < 0) {
    *error = "cannot create a temporary file next to " + path;
    return false;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  int err = written ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;  // a full disk may show only here
  if (err != 0) {
    Discard(*staged);
    *error = "cannot write " + path + ": " + Reason(err);
    return false;
  }
  return true;
}

}  // namespace

bool WriteFilesAtomically(const std::vector<OutputBytes>& files, std::string* error) {
  std::string why;
  std::vector<Staged> staged(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!Stage(files[i].path, files[i].bytes, &staged[i], &why)) {
      for (size_t k = 0; k < i; ++k) Discard(staged[k]);
      if (error) *error = why;
      return false;
    }
  }
  // Every output is complete on disk; only now do any of them take their
  // names. A rename can still fail (the name became a folder), so each file
  // about to be replaced first gets a second name, a hard link beside it,
  // that puts it back if a later rename fails: every name then ends with its
  // old file or its new one, never with none. Where no link can be made (a
  // file system without them), a new file that already took its name stays.
  std::vector<Staged> kept(files.size());
  std::vector<bool> existed(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    existed[i] = lstat(files[i].path.c_str(), &st) == 0;
    if (!existed[i] || S_ISDIR(st.st_mode)) continue;
    const size_t slash = files[i].path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : files[i].path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? files[i].path : files[i].path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      kept[i].temp = TempName(folder, name);
      kept[i].slot = ClaimSlot(kept[i].temp);
      if (link(files[i].path.c_str(), kept[i].temp.c_str()) == 0) break;
      const int err = errno;
      ReleaseSlot(kept[i].slot);
      kept[i] = Staged{};
      if (err != EEXIST) break;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (rename(staged[i].temp.c_str(), files[i].path.c_str()) != 0) {
      const int err = errno;
      bool restored = true;
      for (size_t k = 0; k < i; ++k) {
        if (!kept[k].temp.empty()) {
          restored = rename(kept[k].temp.c_str(), files[k].path.c_str()) == 0 && restored;
        } else if (!existed[k]) {
          unlink(files[k].path.c_str());  // it was not there before
        } else {
          restored = false;  // the old file could not be linked: the new one stays
        }
      }
      for (size_t k = 0; k < files.size(); ++k) {
        if (k >= i) Discard(staged[k]);
        else ReleaseSlot(staged[k].slot);
        if (!kept[k].temp.empty()) Discard(kept[k]);  // a no-op for those renamed back
      }
      if (error) {
        *error = "cannot write " + files[i].path + ": " + Reason(err);
        if (i > 0) *error += restored ? " (the picture's other outputs were left as they were)"
                                      : " (some of the picture's other outputs were already replaced)";
      }
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    ReleaseSlot(staged[i].slot);
    if (!kept[i].temp.empty()) Discard(kept[i]);
  }
  return true;
}

void InstallTempFileCleanup() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}

}  // namespace findrect
