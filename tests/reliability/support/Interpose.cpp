// SPDX-License-Identifier: Apache-2.0
// Stand-ins for the C library's file calls, linked into the preferences test: they pass every call
// through, except the one a test arms, which fails with an error or cuts the power (SIGKILL).
#include "Interpose.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Declared as the C library declares it; <cstdio> is not included here.
extern "C" int rename(const char* from, const char* to) noexcept;

namespace test_support {
namespace {

Arm g_Arm;
int g_nCalls[static_cast<int>(Call::kCount)] = {};

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// True when this call is the armed one; the power cut never returns.
bool Strikes(Call call) {
  if (!g_Arm.bArmed || g_Arm.call != call) {
    return false;
  }
  if (++g_nCalls[static_cast<int>(call)] != g_Arm.nth) {
    return false;
  }
  if (g_Arm.bPowerCut) {
    kill(getpid(), SIGKILL);
  }
  return true;
}

}  // namespace

void ArmFault(const Arm& arm) {
  g_Arm = arm;
  for (int& calls : g_nCalls) {
    calls = 0;
  }
}

void Disarm() { g_Arm = Arm{}; }

}  // namespace test_support

using test_support::Call;

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count) {
  static const auto real = test_support::Real<ssize_t (*)(int, const void*, std::size_t)>("write");
  const test_support::Arm& arm = test_support::g_Arm;
  if (arm.bArmed && arm.call == Call::kWrite && arm.bPowerCut && arm.bPartial && count > 1) {
    // Half of the text reaches the file, then the power goes.
    if (++test_support::g_nCalls[static_cast<int>(Call::kWrite)] == arm.nth) {
      static_cast<void>(real(fd, buffer, count / 2));
      kill(getpid(), SIGKILL);
    }
    return real(fd, buffer, count);
  }
  if (test_support::Strikes(Call::kWrite)) {
    errno = arm.nError;
    return -1;
  }
  return real(fd, buffer, count);
}

extern "C" int fsync(int fd) {
  static const auto real = test_support::Real<int (*)(int)>("fsync");
  if (test_support::Strikes(Call::kFsync)) {
    errno = test_support::g_Arm.nError;
    return -1;
  }
  return real(fd);
}

extern "C" int close(int fd) {
  static const auto real = test_support::Real<int (*)(int)>("close");
  if (test_support::Strikes(Call::kClose)) {
    // The descriptor goes all the same, as a close that reports an error still releases it.
    static_cast<void>(real(fd));
    errno = test_support::g_Arm.nError;
    return -1;
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = test_support::Real<int (*)(const char*, const char*)>("rename");
  if (test_support::Strikes(Call::kRename)) {
    errno = test_support::g_Arm.nError;
    return -1;
  }
  return real(from, to);
}
