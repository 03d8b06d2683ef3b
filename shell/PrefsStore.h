// SPDX-License-Identifier: Apache-2.0
// The shell's preferences file: the host's ellipse defaults as JSON, read at start, written atomically.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <VgxCore/Records.h>

namespace shell {

/// The largest preferences file read; the four fields take well under a hundred bytes.
inline constexpr std::size_t kMaxPrefsBytes = 64 * 1024;

/// How long a save waits for another process's lock on the preferences folder.
inline constexpr std::chrono::milliseconds kPrefsLockWait{3000};

/// What loading the preferences file gave.
struct PrefsLoad {
  enum class Origin {
    kFile,        // read from the file
    kMissing,     // no file: the defaults
    kCorrupt,     // not a preferences file: the defaults; the file was moved to `keptAs`
    kUnreadable,  // the file could not be read (or not moved aside), or a link was left alone: the defaults, never
                  // saved
    kRefused,     // not a regular file (or a link to none, or in no folder): nothing touched
  };
  ELLIPSEPREFS prefs{};
  Origin origin = Origin::kMissing;
  /// For kCorrupt, kUnreadable and kRefused, one line saying what happened, for the user.
  std::string message;
  /// For kFile, one line per value outside what the bar can show.
  std::vector<std::string> warnings;
  std::filesystem::path keptAs;
  /// The regular file read and to be written: the path itself, or where its symbolic link leads.
  std::filesystem::path target;
};

/// The file's text for `prefs`: {"arc":..,"clockwise":..,"start":..,"end":..} and a newline. Over
/// the text of a JSON object (`over`, the file as it was), its other keys stay, in their places.
std::string PrefsToJson(const ELLIPSEPREFS& prefs, const std::string& over = {});

/// Parses a preferences file's text over `defaults`: a JSON object whose fields "arc",
/// "clockwise", "start" and "end", where present, are 32-bit integers; fields it lacks keep their
/// default, other fields are ignored. Nothing, with `why` filled in, when the text is not that,
/// or has anything but white space after the object (a NUL byte too).
std::optional<ELLIPSEPREFS> PrefsFromJson(const std::string& text, const ELLIPSEPREFS& defaults, std::string* why);

/// The values of `prefs` that the bar cannot show as they are: flags other than 0 and 1, angles
/// beyond a turn either way. One line each, naming the field.
std::vector<std::string> OutOfRange(const ELLIPSEPREFS& prefs);

/// Reads `path`, following a symbolic link to its target. Anything but a regular file is refused
/// and left as it is. A corrupt file is renamed to "<name>.corrupt-<UTC time>" beside it (with
/// "-2", "-3", ... when that name is taken), so that an earlier one is never overwritten. A link
/// to nothing, to a file that is no preferences file, or one that another user left in a shared
/// sticky folder (followed only when it is the user's or the folder owner's) is left alone:
/// kUnreadable, nothing renamed.
PrefsLoad LoadPrefs(const std::filesystem::path& path, const ELLIPSEPREFS& defaults,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Writes `prefs` to `path` (to its target, when it is a symbolic link), over the keys of `over`
/// (see PrefsToJson), atomically: a temporary
/// file in the target's folder, flushed to disk, then renamed over it; the file replaced keeps its
/// mode, a new one takes the umask's. Creates no folder. The
/// terminating signals a user sends wait until the temporary file is renamed or removed. Returns
/// why it failed, or nothing.
std::optional<std::string> SavePrefs(const std::filesystem::path& path, const ELLIPSEPREFS& prefs,
                                     const std::string& over = {});

/// What `UpdatePrefs` wrote, or why it wrote nothing.
struct PrefsUpdate {
  std::optional<ELLIPSEPREFS> written;
  std::string error;
};

/// Saves a change made by this process while another may be changing the same file: under an
/// exclusive lock on the target's folder, rereads the file, takes from `after` only the fields
/// that differ from `before` and writes the result, the file's other keys as they were. A file gone
/// missing counts as `before`. A lock
/// that another process holds for longer than `lockWait` makes it give up and say so.
PrefsUpdate UpdatePrefs(const std::filesystem::path& path, const ELLIPSEPREFS& before, const ELLIPSEPREFS& after,
                        std::chrono::milliseconds lockWait = kPrefsLockWait);

/// `$XDG_CONFIG_HOME/ellipse-shell/prefs.json`, else `$HOME/.config/ellipse-shell/prefs.json`
/// (empty or relative values are ignored, as the XDG rules say); nothing when neither is set.
std::optional<std::filesystem::path> DefaultPrefsPath(const char* xdgConfigHome, const char* home);

/// Why `DefaultPrefsPath` gave nothing for these values, in words for the user: "XDG_CONFIG_HOME is
/// the relative path x, which the XDG rules ignore; HOME is not set".
std::string NoDefaultPrefsPath(const char* xdgConfigHome, const char* home);

}  // namespace shell
