// SPDX-License-Identifier: Apache-2.0
// Export marker of the host's utility library.
#pragma once

#define TVOUTILS_API __attribute__((visibility("default")))
