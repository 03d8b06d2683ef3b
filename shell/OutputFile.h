// SPDX-License-Identifier: Apache-2.0
// Opening a file the shell writes to at a user's word (`render FILE`).
#pragma once

#include <string>

namespace shell {

/// Opens `path` for writing, made with mode 0666 less the umask when missing, and empties it; a
/// FIFO, a device, a socket or a folder is refused before anything is written or waited for, so
/// that a FIFO without a reader cannot hold the shell. The descriptor, or -1 with `*error` set.
int OpenRegularForWriting(const std::string& path, std::string* error);

}  // namespace shell
