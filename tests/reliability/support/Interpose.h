// SPDX-License-Identifier: Apache-2.0
// Faults in the C library's file calls, armed by a test: an error returned, or the process killed
// at that call as a power cut would stop it.
#pragma once

namespace test_support {

enum class Call { kWrite, kFsync, kClose, kRename, kCount };

struct Arm {
  bool bArmed = false;
  Call call = Call::kWrite;
  int nth = 1;             // the armed call is the nth one of its kind after arming
  bool bPowerCut = false;  // SIGKILL at that call, instead of failing it
  bool bPartial = false;   // for a write: half the bytes are written before the power cut
  int nError = 0;          // the errno of a failed call
};

/// Arms one fault; the counts of calls start again from zero.
void ArmFault(const Arm& arm);
void Disarm();

}  // namespace test_support
