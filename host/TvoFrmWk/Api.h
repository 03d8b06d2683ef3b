// SPDX-License-Identifier: Apache-2.0
// Export marker of the host's application framework.
#pragma once

#define TVOFRMWK_API __attribute__((visibility("default")))
