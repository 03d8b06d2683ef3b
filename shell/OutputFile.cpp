// SPDX-License-Identifier: Apache-2.0
// Where an output path leads, and files written whole through a temporary file and a rename.
#include "OutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int error) { return std::strerror(error); }

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// In a folder anyone may write to with the sticky bit (a shared temporary folder), only a link of
// this user's or of the folder's owner is followed, so that another user's planted link leads nowhere.
std::string PlantedLinkProblem(const fs::path& link, const struct stat& linkInfo) {
  const fs::path folder = FolderOf(link);
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    return "cannot look at the folder of " + link.string() + ": " + ErrnoText(errno);
  }
  const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
  if (shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folderInfo.st_uid) {
    return link.string() + " is a symbolic link of user " + std::to_string(linkInfo.st_uid) + " in " + folder.string() +
           ", a folder anyone may write to; it is not followed";
  }
  return {};
}

constexpr int kMaxLinkHops = 40;

// Whether this process has the file `info` describes mapped: the loaded module or a library. A
// write in place would end the process with SIGBUS; a rename over it would leave the next load
// (`reload`) with whatever was written.
bool MappedHere(const struct stat& info) {
  std::unique_ptr<FILE, int (*)(FILE*)> maps(std::fopen("/proc/self/maps", "re"), std::fclose);
  if (!maps) {
    return false;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, maps.get()) != nullptr) {
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &devMajor, &devMinor, &inode) == 3 && inode != 0 &&
        inode == info.st_ino && devMajor == major(info.st_dev) && devMinor == minor(info.st_dev)) {
      return true;
    }
  }
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

WriteTarget ResolveWriteTarget(const fs::path& path, std::string_view onlyRegular) {
  WriteTarget resolved;
  fs::path current = path;
  struct stat info {};
  for (int hop = 0;; ++hop) {
    if (::lstat(current.c_str(), &info) == 0) {
      if (!S_ISLNK(info.st_mode)) {
        break;
      }
      if (hop == kMaxLinkHops) {
        resolved.leftAlone = path.string() + " leads through more than " + std::to_string(kMaxLinkHops) +
                             " symbolic links; it is not followed";
        return resolved;
      }
      if (std::string problem = PlantedLinkProblem(current, info); !problem.empty()) {
        resolved.leftAlone = std::move(problem);
        return resolved;
      }
      std::error_code ec;
      const fs::path to = fs::read_symlink(current, ec);
      if (ec) {
        resolved.refusal = "cannot read the symbolic link " + current.string() + ": " + ec.message();
        return resolved;
      }
      resolved.viaLink = true;
      current = to.is_absolute() ? to : FolderOf(current) / to;
      continue;
    }
    const int error = errno;
    if (error != ENOENT) {
      resolved.refusal = "cannot look at " + current.string() + ": " + ErrnoText(error);
      return resolved;
    }
    if (resolved.viaLink) {
      // Making the file a link names is what a planted link asks for; the user mends the link.
      resolved.leftAlone = path.string() + " is a symbolic link to " + current.string() + ", which does not exist";
      return resolved;
    }
    // A missing file is made on the first change, but only in a folder that is there already.
    const fs::path folder = FolderOf(path);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
      resolved.refusal =
          "the folder " + folder.string() + " of " + path.string() + " cannot be used: " + ErrnoText(errno);
    } else if (!S_ISDIR(folderInfo.st_mode)) {
      resolved.refusal = folder.string() + " is not a folder";
    } else {
      resolved.target = path;
    }
    return resolved;
  }
  resolved.target = current;
  if (resolved.viaLink) {
    // The folders on the way may be links too; the file is renamed over in its real folder.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(current.c_str(), nullptr), std::free);
    if (!real) {
      resolved.refusal = "cannot follow " + path.string() + " to " + current.string() + ": " + ErrnoText(errno);
      return resolved;
    }
    resolved.target = real.get();
  }
  if (!S_ISREG(info.st_mode)) {
    resolved.refusal = path.string() + (resolved.viaLink ? " leads to " + resolved.target.string() + ", " : " is ") +
                       KindOf(info.st_mode) + "; " + std::string(onlyRegular);
    return resolved;
  }
  if (MappedHere(info)) {
    resolved.refusal = path.string() + (resolved.viaLink ? " leads to " + resolved.target.string() + ", " : " is ") +
                       "a file this program has loaded (the module or a library); it is not replaced";
    return resolved;
  }
  resolved.exists = true;
  resolved.mode = info.st_mode & 07777;
  return resolved;
}

TerminatingSignalsHeld::TerminatingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaddset(&held, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &held, &m_Before);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_Before, nullptr); }

std::optional<std::string> ReplaceWhole(const WriteTarget& where, const std::string& text) {
  const fs::path& target = where.target;
  const fs::path folder = FolderOf(target);
  const TerminatingSignalsHeld held;
  std::string temp = (folder / (target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return "cannot create a temporary file in " + folder.string() + ": " + ErrnoText(errno);
  }
  const auto fail = [&](const std::string& what) -> std::optional<std::string> {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return what + ": " + ErrnoText(error);
  };
  // mkstemp makes the file private: the file replaced keeps the mode its owner gave it, and a new
  // one is as readable as any other the user writes.
  mode_t mode = where.mode;
  if (!where.exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    return fail("cannot set the mode of " + temp);
  }
  if (!WriteAll(fd, text)) {
    return fail("cannot write " + temp);
  }
  if (::fsync(fd) != 0) {
    return fail("cannot flush " + temp);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot close " + temp + ": " + ErrnoText(error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot rename " + temp + " to " + target.string() + ": " + ErrnoText(error);
  }
  // The rename lives in the folder; flushing the folder makes it survive a crash too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> WriteOutputFile(const std::string& path, const std::string& text) {
  const WriteTarget where = ResolveWriteTarget(path, "only a regular file is written");
  if (!where.refusal.empty()) {
    return where.refusal;
  }
  if (!where.leftAlone.empty()) {
    return where.leftAlone + "; nothing was written";
  }
  // A rename needs only the folder: a file the user may not write (another user's, in a folder
  // the user may write to) would be replaced all the same.
  if (where.exists && ::faccessat(AT_FDCWD, where.target.c_str(), W_OK, AT_EACCESS) != 0) {
    return "cannot write " + path + ": " + ErrnoText(errno);
  }
  if (std::optional<std::string> problem = ReplaceWhole(where, text)) {
    return "cannot write " + path + ": " + *problem;
  }
  return std::nullopt;
}

}  // namespace shell
