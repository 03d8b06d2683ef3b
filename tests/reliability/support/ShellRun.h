// SPDX-License-Identifier: Apache-2.0
// Runs the built ellipse-shell as a user would, with given standard input, optionally as the user
// nobody, and reports how it ended and how long it took.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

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
  std::string input;  // written to standard input, which is then closed
  bool asNobody = false;
  int giveUpSeconds = 120;  // a guard against a shell that hangs; nothing here is timed by it
};

/// Makes `link` to `to` as the user nobody, as another user of the machine would; needs root.
bool LinkAsNobody(const std::filesystem::path& to, const std::filesystem::path& link);

/// Runs `args` (the program first) to its end.
ShellRun RunProgram(const std::vector<std::string>& args, const ShellOptions& options = {});

/// A shell left running: lines sent to its standard input while its output is read as it comes.
class ShellProcess {
 public:
  /// Starts `args` (the program first); SIGALRM ends it after `giveUpSeconds`.
  explicit ShellProcess(const std::vector<std::string>& args, bool asNobody = false, int giveUpSeconds = 600);
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  /// Kills what still runs.
  ~ShellProcess();

  /// Writes `bytes` to its standard input as they are.
  bool Send(const std::string& bytes);
  void CloseInput();
  /// Waits until standard output (or error) holds `text`; false after `timeout`.
  bool WaitForOut(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void Signal(int signal) const;
  /// Waits for its end, killing it after `timeout`; the time is counted from this call.
  ShellRun Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  [[nodiscard]] std::string Out();
  [[nodiscard]] std::string Err();
  [[nodiscard]] pid_t Pid() const { return m_Pid; }

 private:
  bool WaitFor(const std::string* stream, const std::string& text, std::chrono::milliseconds timeout);
  pid_t m_Pid = -1;
  int m_In = -1;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::string m_Out;
  std::string m_Err;
  bool m_bDone = false;
  std::thread m_Reader;
  std::optional<ShellRun> m_Ended;
};

/// An exclusive flock on a folder, held by a child process (as the user nobody if asked) until
/// `Release` or destruction, as another program of the machine would hold it.
class FolderLock {
 public:
  FolderLock(const std::filesystem::path& folder, bool asNobody);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  [[nodiscard]] bool Held() const { return m_bHeld; }
  void Release();

 private:
  pid_t m_Pid = -1;
  bool m_bHeld = false;
};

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

/// Where the last byte that dlopen maps of the ELF file `file` lies: past it come only sections
/// that nothing loads.
std::size_t SegmentsEnd(const std::string& file);

}  // namespace test_support
