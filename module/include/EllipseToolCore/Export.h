// Export marker of the module: the module is built with hidden visibility and exports only what
// carries this mark.
#pragma once

#define ELLIPSETOOLCORE_API __attribute__((visibility("default")))
