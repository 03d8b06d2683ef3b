// The shell's preferences file: the host's ellipse defaults as JSON, read at start, written atomically.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <VgxCore/Records.h>

namespace shell {

/// What loading the preferences file gave.
struct PrefsLoad {
  enum class Origin {
    kFile,        // read from the file
    kMissing,     // no file: the defaults
    kCorrupt,     // not a preferences file: the defaults; the file was moved to `keptAs`
    kUnreadable,  // the file could not be read (or not moved aside): the defaults; the file is untouched
  };
  ELLIPSEPREFS prefs{};
  Origin origin = Origin::kMissing;
  /// For kCorrupt and kUnreadable, one line saying what happened, for the user.
  std::string message;
  std::filesystem::path keptAs;
};

/// The file's text for `prefs`: {"arc":..,"clockwise":..,"start":..,"end":..} and a newline.
std::string PrefsToJson(const ELLIPSEPREFS& prefs);

/// Parses a preferences file's text over `defaults`: a JSON object whose fields "arc",
/// "clockwise", "start" and "end", where present, are 32-bit integers; fields it lacks keep their
/// default, other fields are ignored. Nothing, with `why` filled in, when the text is not that.
std::optional<ELLIPSEPREFS> PrefsFromJson(const std::string& text, const ELLIPSEPREFS& defaults, std::string* why);

/// Reads `path`. A corrupt file is renamed to "<name>.corrupt-<UTC time>" beside it (with "-2",
/// "-3", ... when that name is taken), so that an earlier one is never overwritten.
PrefsLoad LoadPrefs(const std::filesystem::path& path, const ELLIPSEPREFS& defaults,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Writes `prefs` to `path` atomically: a temporary file in the same folder, flushed to disk,
/// then renamed over `path`. Creates missing folders. Returns why it failed, or nothing.
std::optional<std::string> SavePrefs(const std::filesystem::path& path, const ELLIPSEPREFS& prefs);

/// `$XDG_CONFIG_HOME/ellipse-shell/prefs.json`, else `$HOME/.config/ellipse-shell/prefs.json`
/// (empty or relative values are ignored, as the XDG rules say); nothing when neither is set.
std::optional<std::filesystem::path> DefaultPrefsPath(const char* xdgConfigHome, const char* home);

}  // namespace shell
