// SPDX-License-Identifier: Apache-2.0
// The files the shell writes at a user's word: where a path may lead, and writing one whole.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

/// Where a path the shell is to write leads: the regular file to read and replace, or why it must
/// be left alone.
struct WriteTarget {
  std::filesystem::path target;
  bool exists = false;
  /// The permission bits of `target` when it exists, which a write keeps.
  mode_t mode = 0;
  /// Whether a symbolic link was followed to reach `target`.
  bool viaLink = false;
  /// Not a place for the file at all.
  std::string refusal;
  /// A link not to be followed, or one to nothing: nothing is read or written through it.
  std::string leftAlone;
};

/// Follows `path` link by link as the kernel's protected_symlinks rule would, even where it is
/// off: in a world-writable sticky folder only a link of this user's or of the folder's owner is
/// followed. A missing file is a target only in a folder that exists; anything but a regular file
/// is refused, in words that end with `onlyRegular` ("preferences are kept only in a regular file"),
/// and so is a file this process has mapped (the loaded module).
WriteTarget ResolveWriteTarget(const std::filesystem::path& path, std::string_view onlyRegular);

/// What kind of file `mode` is, in words: "a folder", "a FIFO", ...
const char* KindOf(mode_t mode);

/// Holds back the signals a user sends to end a program while a temporary file exists, so that
/// the write either finishes or cleans up before the signal takes effect.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld();
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;
  ~TerminatingSignalsHeld();

 private:
  sigset_t m_Before{};
};

/// Writes `text` as the whole of `where.target`: a temporary file in its folder, flushed to disk,
/// then renamed over it, with the terminating signals held meanwhile. The file replaced keeps its
/// mode; a new one takes the umask's. Why it failed (nothing left behind), or nothing.
std::optional<std::string> ReplaceWhole(const WriteTarget& where, const std::string& text);

/// Writes `text` as the whole of the file `path` (`render FILE`), by the rules above: another
/// user's link in a shared folder, a link to nothing, what is no regular file and a file this
/// program has loaded are refused, and nothing is ever left half-written. Why it failed, or nothing.
std::optional<std::string> WriteOutputFile(const std::string& path, const std::string& text);

}  // namespace shell
