// SPDX-License-Identifier: Apache-2.0
// Export marker of the host's tool base.
#pragma once

#define BASETOOLCORE_API __attribute__((visibility("default")))
