// SPDX-License-Identifier: Apache-2.0
// Reading, checking and atomically writing the shell's preferences file.
#include "PrefsStore.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "Units.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

struct Field {
  const char* key;
  std::int32_t ELLIPSEPREFS::*member;
};

constexpr Field kFields[] = {
    {"arc", &ELLIPSEPREFS::bArc},
    {"clockwise", &ELLIPSEPREFS::bClockwise},
    {"start", &ELLIPSEPREFS::nStartingAngle},
    {"end", &ELLIPSEPREFS::nEndingAngle},
};

std::string ErrnoText(int error) { return std::strerror(error); }

std::string UtcStamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
  return buffer;
}

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Where a preferences path leads: the regular file to read and write, or why it must be left alone.
struct Resolved {
  fs::path target;
  bool exists = false;
  /// The permission bits of `target` when it exists, which a save keeps.
  mode_t mode = 0;
  /// Whether a symbolic link was followed to reach `target`.
  bool viaLink = false;
  /// Not a place for preferences at all: the shell cannot start on it.
  std::string refusal;
  /// A link not to be followed, or one to nothing: the defaults, and nothing written through it.
  std::string leftAlone;
};

// Links are followed only as the kernel's protected_symlinks rule would, even where it is off: in
// a folder anyone may write to with the sticky bit (a shared temporary folder), only a link of
// this user's or of the folder's owner, so that another user's planted link leads nowhere.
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

Resolved Resolve(const fs::path& path) {
  Resolved resolved;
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
                       KindOf(info.st_mode) + "; preferences are kept only in a regular file";
    return resolved;
  }
  resolved.exists = true;
  resolved.mode = info.st_mode & 07777;
  return resolved;
}

// Reads at most kMaxPrefsBytes + 1 bytes of a regular file; errno of the failure, or 0. Opening
// without blocking keeps a FIFO put in place of the file from stopping the shell.
int ReadSmall(const fs::path& target, std::string* text, std::string* refusal) {
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *refusal = target.string() + " is " + KindOf(info.st_mode) + "; preferences are kept only in a regular file";
    ::close(fd);
    return 0;
  }
  text->clear();
  char buffer[4096];
  while (text->size() <= kMaxPrefsBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      ::close(fd);
      return error;
    }
    if (n == 0) {
      break;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

std::optional<ELLIPSEPREFS> ParseBounded(const std::string& text, const ELLIPSEPREFS& defaults, std::string* why) {
  if (text.size() > kMaxPrefsBytes) {
    *why = "larger than " + std::to_string(kMaxPrefsBytes / 1024) + " KiB";
    return std::nullopt;
  }
  return PrefsFromJson(text, defaults, why);
}

// Renames without replacing: the kernel refuses when `to` exists, so no earlier file is lost
// even if two shells race for the same name.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  ::unlink(from.c_str());
  return 0;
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

// Holds back the signals a user sends to end a program while a temporary file exists, so that
// the write either finishes or cleans up before the signal takes effect.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      sigaddset(&held, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &m_Before);
  }
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;
  ~TerminatingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_Before, nullptr); }

 private:
  sigset_t m_Before{};
};

}  // namespace

std::string PrefsToJson(const ELLIPSEPREFS& prefs) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const Field& field : kFields) {
    json[field.key] = prefs.*field.member;
  }
  return json.dump() + "\n";
}

std::optional<ELLIPSEPREFS> PrefsFromJson(const std::string& text, const ELLIPSEPREFS& defaults, std::string* why) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    *why = "not valid JSON";
    return std::nullopt;
  }
  if (!json.is_object()) {
    *why = "not a JSON object";
    return std::nullopt;
  }
  ELLIPSEPREFS prefs = defaults;
  for (const Field& field : kFields) {
    const auto it = json.find(field.key);
    if (it == json.end()) {
      continue;
    }
    bool fits = false;
    if (it->is_number_unsigned()) {
      fits = it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    } else if (it->is_number_integer()) {
      const auto value = it->get<std::int64_t>();
      fits = value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
    }
    if (!fits) {
      *why = std::string("\"") + field.key + "\" is not a 32-bit integer";
      return std::nullopt;
    }
    prefs.*field.member = static_cast<std::int32_t>(it->get<std::int64_t>());
  }
  return prefs;
}

std::vector<std::string> OutOfRange(const ELLIPSEPREFS& prefs) {
  std::vector<std::string> lines;
  for (const Field& field : kFields) {
    const std::int32_t value = prefs.*field.member;
    const bool flag = field.member == &ELLIPSEPREFS::bArc || field.member == &ELLIPSEPREFS::bClockwise;
    if (flag && value != 0 && value != 1) {
      lines.push_back(std::string("\"") + field.key + "\" is " + std::to_string(value) + ", where 0 or 1 is expected");
    } else if (!flag && (value < -kFullTurn || value > kFullTurn)) {
      lines.push_back(std::string("\"") + field.key + "\" is " + std::to_string(value) +
                      " millionths of a degree, beyond one turn (" + std::to_string(kFullTurn) + ") either way");
    }
  }
  return lines;
}

PrefsLoad LoadPrefs(const fs::path& path, const ELLIPSEPREFS& defaults, std::chrono::system_clock::time_point now) {
  PrefsLoad load;
  load.prefs = defaults;
  const Resolved resolved = Resolve(path);
  if (!resolved.refusal.empty()) {
    load.origin = PrefsLoad::Origin::kRefused;
    load.message = resolved.refusal;
    return load;
  }
  if (!resolved.leftAlone.empty()) {
    load.origin = PrefsLoad::Origin::kUnreadable;
    load.message = resolved.leftAlone + "; using the default preferences, which will not be saved";
    return load;
  }
  load.target = resolved.target;
  if (!resolved.exists) {
    load.origin = PrefsLoad::Origin::kMissing;
    return load;
  }
  std::string text;
  std::string refusal;
  if (const int error = ReadSmall(resolved.target, &text, &refusal); error != 0) {
    load.origin = PrefsLoad::Origin::kUnreadable;
    load.message = "cannot read " + path.string() + ": " + ErrnoText(error) +
                   "; using the default preferences, which will not be saved";
    return load;
  }
  if (!refusal.empty()) {
    load.origin = PrefsLoad::Origin::kRefused;
    load.message = refusal;
    return load;
  }
  std::string why;
  if (const std::optional<ELLIPSEPREFS> prefs = ParseBounded(text, defaults, &why)) {
    load.prefs = *prefs;
    load.origin = PrefsLoad::Origin::kFile;
    load.warnings = OutOfRange(*prefs);
    return load;
  }
  if (resolved.viaLink) {
    // The link may be someone else's, aimed at a file of the user's that is no preferences file.
    load.origin = PrefsLoad::Origin::kUnreadable;
    load.message = path.string() + " leads to " + resolved.target.string() + ", which is not a preferences file (" +
                   why + "); left it as it is; using the default preferences, which will not be saved";
    return load;
  }
  const std::string base = resolved.target.string() + ".corrupt-" + UtcStamp(now);
  int error = EEXIST;
  fs::path kept;
  for (int attempt = 1; attempt <= 1000 && error == EEXIST; ++attempt) {
    kept = attempt == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
    error = RenameNoReplace(resolved.target, kept);
  }
  if (error != 0) {
    load.origin = PrefsLoad::Origin::kUnreadable;
    load.message = path.string() + " is not a preferences file (" + why +
                   ") and could not be moved aside: " + ErrnoText(error) +
                   "; using the default preferences, which will not be saved";
    return load;
  }
  load.origin = PrefsLoad::Origin::kCorrupt;
  load.keptAs = kept;
  load.message = path.string() + " is not a preferences file (" + why +
                 "); using the default preferences; kept it as " + kept.string();
  return load;
}

std::optional<std::string> SavePrefs(const fs::path& path, const ELLIPSEPREFS& prefs) {
  const Resolved resolved = Resolve(path);
  if (!resolved.refusal.empty()) {
    return resolved.refusal;
  }
  if (!resolved.leftAlone.empty()) {
    return resolved.leftAlone;
  }
  const fs::path& target = resolved.target;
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
  mode_t mode = resolved.mode;
  if (!resolved.exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    return fail("cannot set the mode of " + temp);
  }
  if (!WriteAll(fd, PrefsToJson(prefs))) {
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

PrefsUpdate UpdatePrefs(const fs::path& path, const ELLIPSEPREFS& before, const ELLIPSEPREFS& after,
                        std::chrono::milliseconds lockWait) {
  PrefsUpdate update;
  const Resolved resolved = Resolve(path);
  if (!resolved.refusal.empty() || !resolved.leftAlone.empty()) {
    update.error = resolved.refusal.empty() ? resolved.leftAlone : resolved.refusal;
    return update;
  }
  // The file itself is replaced by every write, so the lock is taken on its folder, which stays.
  const fs::path folder = FolderOf(resolved.target);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    update.error = "cannot open " + folder.string() + ": " + ErrnoText(errno);
    return update;
  }
  // Anyone who may open the folder may lock it, so the wait is bounded rather than left to them.
  const auto giveUp = std::chrono::steady_clock::now() + lockWait;
  while (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK && std::chrono::steady_clock::now() < giveUp) {
      ::usleep(20000);
      continue;
    }
    if (error != EINTR) {
      update.error = error == EWOULDBLOCK ? "another process has held the lock on " + folder.string() + " for " +
                                                std::to_string(lockWait.count()) + " ms; nothing was written"
                                          : "cannot lock " + folder.string() + ": " + ErrnoText(error);
      ::close(dir);
      return update;
    }
  }
  ELLIPSEPREFS merged = before;
  std::string text;
  std::string refusal;
  const int error = ReadSmall(resolved.target, &text, &refusal);
  if (error != 0 && error != ENOENT) {
    update.error = "cannot read " + resolved.target.string() + " again: " + ErrnoText(error);
  } else if (!refusal.empty()) {
    update.error = refusal;
  } else if (error == 0) {
    std::string why;
    if (const std::optional<ELLIPSEPREFS> onDisk = ParseBounded(text, before, &why)) {
      merged = *onDisk;
    } else {
      update.error = resolved.target.string() + " is no longer a preferences file (" + why + "); left it as it is";
    }
  }
  if (update.error.empty()) {
    for (const Field& field : kFields) {
      if (after.*field.member != before.*field.member) {
        merged.*field.member = after.*field.member;
      }
    }
    if (std::optional<std::string> problem = SavePrefs(resolved.target, merged)) {
      update.error = *problem;
    } else {
      update.written = merged;
    }
  }
  ::close(dir);
  return update;
}

std::optional<fs::path> DefaultPrefsPath(const char* xdgConfigHome, const char* home) {
  const fs::path tail = fs::path("ellipse-shell") / "prefs.json";
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return fs::path(xdgConfigHome) / tail;
  }
  if (home != nullptr && home[0] != '\0') {
    return fs::path(home) / ".config" / tail;
  }
  return std::nullopt;
}

}  // namespace shell
