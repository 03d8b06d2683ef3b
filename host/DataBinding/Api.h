// SPDX-License-Identifier: Apache-2.0
// Export marker of the host's data-binding framework.
#pragma once

#define DATABINDING_API __attribute__((visibility("default")))
