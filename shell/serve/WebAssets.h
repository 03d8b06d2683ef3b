// SPDX-License-Identifier: Apache-2.0
// The page's files, compiled into the program so that it serves them with no files beside it.
#pragma once

#include <cstddef>

namespace shell::serve {

struct WebAsset {
  const char* path;  // as requested: "/" for the page itself
  const char* type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

/// Generated at build time from the files under shell/serve/web/.
extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

}  // namespace shell::serve
