// SPDX-License-Identifier: Apache-2.0
// Running the shell in a child process with its three streams caught.
#include "ShellRun.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {

namespace {

// Forks `args` (the program first) with its three streams on the given ends of pipes, as the user
// nobody if asked, ended by SIGALRM after `giveUpSeconds`; the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, int in, int out, int err, bool asNobody, int giveUpSeconds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // The program starts as from a user's shell, whatever this test process ignores.
    ::signal(SIGPIPE, SIG_DFL);
    // The group is dropped first: once setuid has given up root, the process may no longer change
    // its group.
    if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    ::alarm(static_cast<unsigned>(giveUpSeconds));
    // The alarm set above outlives execv, so it also ends a program that hangs. The pointers
    // borrow from `args`, whose strings stay alive until the new image replaces this one.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(asNobody && errno == EACCES ? kNobodyCannotRun : 127);
  }
  return pid;
}

}  // namespace

// The change of user happens in a forked child because it cannot be undone; the caller keeps its
// own rights and learns the result from the exit status alone.
bool LinkAsNobody(const std::filesystem::path& to, const std::filesystem::path& link) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(1);
    }
    ::_exit(::symlink(to.c_str(), link.c_str()) == 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ShellRun RunProgram(const std::vector<std::string>& args, const ShellOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  // The reader thread of `process` drains both outputs while the input is still being written, so
  // a program that answers as it reads does not block on a full pipe.
  ShellProcess process(args, options.asNobody, options.giveUpSeconds);
  // A shell that stops reading early (a line too long) makes the rest of the input moot.
  process.Send(options.input);
  process.CloseInput();
  // Ten seconds beyond the child's own alarm, so that the alarm normally acts first: with 120,
  // SIGALRM comes at about 120 s and the SIGKILL in Wait at 130 s.
  ShellRun run = process.Wait(std::chrono::seconds(options.giveUpSeconds + 10));
  // Replaces the time from Wait, which leaves out starting the program and sending its input.
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return run;
}

ShellProcess::ShellProcess(const std::vector<std::string>& args, bool asNobody, int giveUpSeconds) {
  int in[2];
  int out[2];
  int err[2];
  // Close-on-exec keeps the parent's pipe ends out of the program, which gets only the copies dup2
  // makes. If it inherited the write end of its own input, it would never see end of file there.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return;
  }
  ::signal(SIGPIPE, SIG_IGN);
  m_Pid = Spawn(args, in[0], out[1], err[1], asNobody, giveUpSeconds);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  m_In = in[1];
  // The thread uses members through `this`, so the destructor has to join it before they go.
  m_Reader = std::thread([this, outFd = out[0], errFd = err[0]] {
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
      pollfd fds[2] = {{outFd, static_cast<short>(outOpen ? POLLIN : 0), 0},
                       {errFd, static_cast<short>(errOpen ? POLLIN : 0), 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
        break;
      }
      char buffer[65536];
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) {
          continue;
        }
        // Read before taking the lock, so that callers can look at the collected text meanwhile.
        // End of file and a read error both count as the end of that stream.
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        std::lock_guard lock(m_Mutex);
        if (n <= 0) {
          (i == 0 ? outOpen : errOpen) = false;
        } else {
          (i == 0 ? m_Out : m_Err).append(buffer, static_cast<std::size_t>(n));
        }
        m_Changed.notify_all();
      }
    }
    ::close(outFd);
    ::close(errFd);
    std::lock_guard lock(m_Mutex);
    // Set once reading has stopped; it wakes a WaitFor whose text can no longer come, before its
    // timeout.
    m_bDone = true;
    m_Changed.notify_all();
  });
}

ShellProcess::~ShellProcess() {
  // The program has to be gone before the join below, since the reader runs until the write ends
  // of both outputs are closed.
  if (!m_Ended && m_Pid > 0) {
    ::kill(m_Pid, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
  CloseInput();
  if (m_Reader.joinable()) {
    m_Reader.join();
  }
}

bool ShellProcess::Send(const std::string& bytes) {
  std::size_t done = 0;
  // A write may take only part of the bytes: after 4096 of 10000, the next one starts at offset
  // 4096 with 5904 left.
  while (m_In >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(m_In, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // As the constructor ignores SIGPIPE, a program that no longer reads shows up here as a failed
    // write instead of ending the test process.
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return done == bytes.size();
}

void ShellProcess::CloseInput() {
  if (m_In >= 0) {
    ::close(m_In);
    // Makes a second call do nothing; the number may by then belong to another descriptor.
    m_In = -1;
  }
}

bool ShellProcess::WaitFor(const std::string* stream, const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_Mutex);
  // The search covers everything received so far, so text from an earlier answer matches at once.
  // The second find tells a match from a stream that ended without one.
  return m_Changed.wait_for(lock, timeout, [&] { return stream->find(text) != std::string::npos || m_bDone; }) &&
         stream->find(text) != std::string::npos;
}

bool ShellProcess::WaitForOut(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(&m_Out, text, timeout);
}

bool ShellProcess::WaitForErr(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(&m_Err, text, timeout);
}

void ShellProcess::Signal(int signal) const {
  if (m_Pid > 0) {
    ::kill(m_Pid, signal);
  }
}

ShellRun ShellProcess::Wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls, the destructor's included, return the stored
  // result.
  if (m_Ended) {
    return *m_Ended;
  }
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  while (::waitpid(m_Pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - started > timeout) {
      ::kill(m_Pid, SIGKILL);
      ::waitpid(m_Pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ShellRun run;
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // An exit with 2 gives 2, SIGKILL gives 128 + 9 = 137 and the alarm's SIGALRM 128 + 14 = 142.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  {
    std::unique_lock lock(m_Mutex);
    // Output may still sit in the pipes after the program ends. The wait is bounded because a
    // process it started may hold them open.
    m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_bDone; });
    run.out = m_Out;
    run.err = m_Err;
  }
  m_Ended = run;
  return run;
}

std::string ShellProcess::Out() {
  std::lock_guard lock(m_Mutex);
  return m_Out;
}

std::string ShellProcess::Err() {
  std::lock_guard lock(m_Mutex);
  return m_Err;
}

FolderLock::FolderLock(const std::filesystem::path& folder, bool asNobody) {
  int ready[2];
  if (::pipe(ready) != 0) {
    return;
  }
  m_Pid = ::fork();
  if (m_Pid == 0) {
    if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(1);
    }
    // Opened after the change of user, so the folder's permissions are checked for nobody. flock
    // blocks until the lock is free, and the lock lasts while this child lives in pause.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const char ok = dir >= 0 && ::flock(dir, LOCK_EX) == 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t sent = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  // Waits for the child's answer, so the lock is already taken when the constructor returns with
  // `m_bHeld` true.
  m_bHeld = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
  ::close(ready[0]);
  ::close(ready[1]);
}

FolderLock::~FolderLock() { Release(); }

// The child's death closes its descriptor and with it frees the lock; waitpid makes sure that has
// happened before returning. Calling it again does nothing.
void FolderLock::Release() {
  if (m_Pid > 0) {
    ::kill(m_Pid, SIGKILL);
    ::waitpid(m_Pid, nullptr, 0);
    m_Pid = -1;
  }
}

TempFolder::TempFolder(const std::string& prefix) {
  // mkdtemp replaces the six X in place, hence a writable string, and makes the folder for its
  // owner alone.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) {
    m_Path = pattern;
    // Open to a shell that runs as another user.
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  }
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failures without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(m_Path, ec);
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Takes the largest file offset plus file size among the PT_LOAD segments: 4096 bytes at 0 and 512
// at 8192 give 8704. `file` must hold a whole 64-bit ELF image; memcpy avoids relying on the
// alignment of its bytes.
std::size_t SegmentsEnd(const std::string& file) {
  Elf64_Ehdr header{};
  std::memcpy(&header, file.data(), sizeof header);
  std::size_t end = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) {
      end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }
  }
  return end;
}

}  // namespace test_support
