// Runs the built ellipse-shell as a user would, with given standard input, optionally as the user
// nobody, and reports how it ended and how long it took.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

inline constexpr uid_t kNobody = 65534;
/// The status of a child that, as nobody, was refused the program itself (a clone in /root).
inline constexpr int kNobodyCannotRun = 125;

struct ShellRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

struct ShellOptions {
  std::string input;       // written to standard input, which is then closed
  bool asNobody = false;
  int giveUpSeconds = 120;  // a guard against a shell that hangs; nothing here is timed by it
};

/// Runs `args` (the program first) to its end.
ShellRun RunProgram(const std::vector<std::string>& args, const ShellOptions& options = {});

/// A fresh folder under the temporary folder, removed with everything in it on destruction.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  [[nodiscard]] const std::filesystem::path& Path() const { return m_Path; }

 private:
  std::filesystem::path m_Path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

}  // namespace reliability
