// SPDX-License-Identifier: Apache-2.0
// The host's tool states that `tool` puts the tool in, by the identifiers the host gives them.
#pragma once

#include <TvoUtils/Guid.h>

namespace shell {

/// The state machine's state while a tool follows the selection (`tool following`).
inline constexpr GUID kSelectionFollowingStateId{
    0x5F85CCC1, 0x041C, 0x11D4, {0xB3, 0x2E, 0x00, 0xA0, 0xC9, 0xE8, 0xA8, 0x37}};

}  // namespace shell
