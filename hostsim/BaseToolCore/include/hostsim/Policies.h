// SPDX-License-Identifier: Apache-2.0
// The stand-in tool base's view of the policies alive in the process.
#pragma once

#include <vector>

#include <BaseToolCore/DataSourcePolicy.h>

namespace hostsim {

/// Live policies whose reference count is above 0, in the order they were made (a copy counts as
/// made when it is copied).
BASETOOLCORE_API std::vector<WBaseDataSourcePolicy*> HeldPolicies();

}  // namespace hostsim
