// Export marker of the host's graphics core.
#pragma once

#define VGXCORE_API __attribute__((visibility("default")))
