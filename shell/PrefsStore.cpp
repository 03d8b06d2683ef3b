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

#include "OutputFile.h"
#include "Units.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Ties a JSON key to the member it fills. Parsing, range checks, writing and merging all loop over
// the same table of these, so a preference added there passes through all four.
struct Field {
  const char* key;
  std::int32_t ELLIPSEPREFS::*member;
};

// The order here is the order in which keys missing from the file are appended when it is written.
// OutOfRange treats whatever is not bArc or bClockwise as an angle, so a new flag has to be named
// there too.
constexpr Field kFields[] = {
    {"arc", &ELLIPSEPREFS::bArc},
    {"clockwise", &ELLIPSEPREFS::bClockwise},
    {"start", &ELLIPSEPREFS::nStartingAngle},
    {"end", &ELLIPSEPREFS::nEndingAngle},
};

std::string ErrnoText(int error) { return std::strerror(error); }

WriteTarget Resolve(const fs::path& path) {
  return ResolveWriteTarget(path, "preferences are kept only in a regular file");
}

// Gives sixteen characters, from year down to second with a T between day and hour and a Z at the
// end. Two calls within one second give the same text, so LoadPrefs adds a counter when the name
// is taken.
std::string UtcStamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
  return buffer;
}

// A bare name such as prefs.json has no parent path; "." stands in for it, since opening an empty
// path fails.
fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Reads at most kMaxPrefsBytes + 1 bytes of a regular file; errno of the failure, or 0. Opening
// without blocking keeps a FIFO put in place of the file from stopping the shell.
int ReadSmall(const fs::path& target, std::string* text, std::string* refusal) {
  // The caller passes a path whose links are already resolved, so a link found here was put there
  // since; O_NOFOLLOW makes the open fail instead of following it.
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  struct stat info {};
  // The check is made on the open descriptor, so it holds for the very file that is read, whatever
  // happens to the name meanwhile. A refusal still returns 0: callers must look at both the result
  // and `refusal`.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *refusal = target.string() + " is " + KindOf(info.st_mode) + "; preferences are kept only in a regular file";
    ::close(fd);
    return 0;
  }
  text->clear();
  char buffer[4096];
  // Stops as soon as the text is over the limit, which is all ParseBounded needs to turn it down,
  // so a huge file is never read whole.
  while (text->size() <= kMaxPrefsBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Saved first, because close may overwrite errno.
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
  // EINVAL is how a file system without the flag answers, ENOSYS a kernel without the call. Any
  // other error, EEXIST among them, is the real outcome and goes back to the caller.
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

}  // namespace

std::string PrefsToJson(const ELLIPSEPREFS& prefs, const std::string& over) {
  // Keys of a newer version's, or a user's, stay as they are, in their places.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(over, nullptr, /*allow_exceptions=*/false);
  // An empty or unparsable `over` comes out of the parser as a discarded value, and an array or
  // number is no object either; all of them start afresh from an empty object.
  if (!json.is_object()) {
    json = nlohmann::ordered_json::object();
  }
  // Assigning to a key that is present changes it in place, and a missing one goes to the end:
  // {"x":1,"arc":0} with bArc 1 becomes {"x":1,"arc":1,...}, followed by the other three keys.
  for (const Field& field : kFields) {
    json[field.key] = prefs.*field.member;
  }
  return json.dump() + "\n";
}

// Strict about the whole text but lenient about keys: a missing one keeps its value from
// `defaults`, and an unknown one is ignored. One bad value rejects everything, so a half-read set
// of preferences is never returned. `why` is written only on failure.
std::optional<ELLIPSEPREFS> PrefsFromJson(const std::string& text, const ELLIPSEPREFS& defaults, std::string* why) {
  // The parser takes a NUL for the end of the text, and would take what follows for nothing.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    *why = "a NUL byte at byte " + std::to_string(nul + 1);
    return std::nullopt;
  }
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
    // The unsigned case comes first because is_number_integer is true for unsigned values too.
    // Read as int64, 18446744073709551615 would turn into -1 and pass; here it is compared
    // unsigned against 2147483647 and fails. Negative numbers take the second branch, while 1.0,
    // true and "1" match neither and are rejected.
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

// Only reports: the values stay as they are, and LoadPrefs passes the lines on as warnings.
// Exactly one full turn either way still counts as in range.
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

// `load.prefs` holds the defaults from the start and changes only when the file parses, so every
// early return leaves usable preferences. The origin tells the caller which case it was.
PrefsLoad LoadPrefs(const fs::path& path, const ELLIPSEPREFS& defaults, std::chrono::system_clock::time_point now) {
  PrefsLoad load;
  load.prefs = defaults;
  const WriteTarget resolved = Resolve(path);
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
  // Set only once the path is neither refused nor left alone, so `target` stays unassigned in
  // those two cases.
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
  // Starting from EEXIST lets the loop run its first attempt. The names tried are base, base-2,
  // base-3 and so on up to base-1000; success or any other error ends the search, and a thousand
  // taken names leave EEXIST to be reported below.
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

// `over` is the text whose other keys are to survive, normally what the file holds now. The path
// is resolved anew on each call, so the mode and existence that ReplaceWhole relies on are
// current.
std::optional<std::string> SavePrefs(const fs::path& path, const ELLIPSEPREFS& prefs, const std::string& over) {
  const WriteTarget where = Resolve(path);
  if (!where.refusal.empty()) {
    return where.refusal;
  }
  if (!where.leftAlone.empty()) {
    return where.leftAlone;
  }
  return ReplaceWhole(where, PrefsToJson(prefs, over));
}

// A three-way merge under a lock: what changed between `before` and `after` is laid over what the
// file holds now, so two shells changing different preferences keep both changes. `written` is set
// only when the save succeeded; otherwise `error` says why.
PrefsUpdate UpdatePrefs(const fs::path& path, const ELLIPSEPREFS& before, const ELLIPSEPREFS& after,
                        std::chrono::milliseconds lockWait) {
  PrefsUpdate update;
  const WriteTarget resolved = Resolve(path);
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
  // Tries without blocking and sleeps 20 ms between tries until the deadline, so even a wait of
  // zero gets one attempt. An interrupted call is simply tried again. Closing `dir` releases the
  // lock, so each way out below has to reach a close.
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
  // Stands when the file is missing (ENOENT below); the merge then yields exactly `after`, and the
  // empty `text` makes PrefsToJson start a new object.
  ELLIPSEPREFS merged = before;
  std::string text;
  std::string refusal;
  // Has to come after the lock is held: a read made earlier could miss another shell's save, and
  // the write below would undo it.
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
    // With start 0 and end 5 in `before`, start 7 and end 5 in `after`, and start 0 and end 9 on
    // disk, the result is start 7 and end 9: only start was changed here, so the end on disk wins.
    for (const Field& field : kFields) {
      if (after.*field.member != before.*field.member) {
        merged.*field.member = after.*field.member;
      }
    }
    // Given the resolved target and not `path`, so that a link changed meanwhile cannot lead the
    // write away from the folder that is locked.
    if (std::optional<std::string> problem = SavePrefs(resolved.target, merged, text)) {
      update.error = *problem;
    } else {
      update.written = merged;
    }
  }
  ::close(dir);
  return update;
}

// A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME, which only has to be
// non-empty. Nothing is created or checked on disk here.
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

// Meant for when DefaultPrefsPath returned nothing for the same arguments. That is why a non-empty
// XDG_CONFIG_HOME can be called relative, and a HOME that is set can be called empty, without
// testing either again.
std::string NoDefaultPrefsPath(const char* xdgConfigHome, const char* home) {
  std::string xdg;
  if (xdgConfigHome == nullptr || xdgConfigHome[0] == '\0') {
    xdg = xdgConfigHome == nullptr ? "XDG_CONFIG_HOME is not set" : "XDG_CONFIG_HOME is empty";
  } else {
    xdg = std::string("XDG_CONFIG_HOME is the relative path ") + xdgConfigHome + ", which the XDG rules ignore";
  }
  const std::string homeText = home == nullptr ? "HOME is not set" : "HOME is empty";
  return xdg + "; " + homeText;
}

}  // namespace shell
