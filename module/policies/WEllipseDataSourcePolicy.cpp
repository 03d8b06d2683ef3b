// SPDX-License-Identifier: Apache-2.0
// The policy base's out-of-line parts.
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>

WEllipseDataSourcePolicy::~WEllipseDataSourcePolicy() = default;
