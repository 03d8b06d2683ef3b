// SPDX-License-Identifier: Apache-2.0
// Export marker of the module: the module is built with hidden visibility and exports only what
// carries this mark.
#pragma once

#define ELLIPSETOOLCORE_API __attribute__((visibility("default")))
/// Marks a member of an exported class that stays inside the module.
#define ELLIPSETOOLCORE_LOCAL __attribute__((visibility("hidden")))
