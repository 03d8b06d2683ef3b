// SPDX-License-Identifier: Apache-2.0
// Export marker of the host's graphics core.
#pragma once

#define VGXCORE_API __attribute__((visibility("default")))
