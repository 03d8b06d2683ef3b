// SPDX-License-Identifier: Apache-2.0
// Output files that can only be regular files.
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

int OpenRegularForWriting(const std::string& path, std::string* error) {
  // Without O_NONBLOCK a FIFO's open waits for a reader; without O_TRUNC nothing is lost before
  // the check.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error =
        "cannot write " + path + ": " +
        (errno == ENXIO ? std::string("it is a FIFO or device with nothing on the other side") : std::strerror(errno));
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = "cannot write " + path + ": not a regular file";
    return -1;
  }
  if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace shell
