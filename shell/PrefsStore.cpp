// Reading, checking and atomically writing the shell's preferences file.
#include "PrefsStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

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

PrefsLoad LoadPrefs(const fs::path& path, const ELLIPSEPREFS& defaults, std::chrono::system_clock::time_point now) {
  PrefsLoad load;
  load.prefs = defaults;
  const auto unreadable = [&](const std::string& why) {
    load.origin = PrefsLoad::Origin::kUnreadable;
    load.message = "cannot read " + path.string() + ": " + why + "; using the default preferences";
    return load;
  };
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    load.origin = PrefsLoad::Origin::kMissing;
    return load;
  }
  if (ec) {
    return unreadable(ec.message());
  }
  if (status.type() == fs::file_type::directory) {
    return unreadable("it is a folder");
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) {
    text << in.rdbuf();
  }
  if (!in || in.bad()) {
    return unreadable(ErrnoText(errno));
  }
  std::string why;
  if (const std::optional<ELLIPSEPREFS> prefs = PrefsFromJson(text.str(), defaults, &why)) {
    load.prefs = *prefs;
    load.origin = PrefsLoad::Origin::kFile;
    return load;
  }
  const std::string base = path.string() + ".corrupt-" + UtcStamp(now);
  int error = EEXIST;
  fs::path kept;
  for (int attempt = 1; attempt <= 1000 && error == EEXIST; ++attempt) {
    kept = attempt == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
    error = RenameNoReplace(path, kept);
  }
  if (error != 0) {
    load.origin = PrefsLoad::Origin::kUnreadable;
    load.message = path.string() + " is not a preferences file (" + why +
                   ") and could not be moved aside: " + ErrnoText(error) + "; using the default preferences";
    return load;
  }
  load.origin = PrefsLoad::Origin::kCorrupt;
  load.keptAs = kept;
  load.message = path.string() + " is not a preferences file (" + why +
                 "); using the default preferences; kept it as " + kept.string();
  return load;
}

std::optional<std::string> SavePrefs(const fs::path& path, const ELLIPSEPREFS& prefs) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    return "cannot create " + folder.string() + ": " + ec.message();
  }
  std::string temp = (folder / (path.filename().string() + ".tmp-XXXXXX")).string();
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
  // mkstemp makes the file private; a preferences file is as readable as any other the user writes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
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
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot rename " + temp + " to " + path.string() + ": " + ErrnoText(error);
  }
  // The rename lives in the folder; flushing the folder makes it survive a crash too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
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
