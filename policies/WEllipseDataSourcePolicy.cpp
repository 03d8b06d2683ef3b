// The policy base's out-of-line parts.
#include <policies/WEllipseDataSourcePolicy.h>

WEllipseDataSourcePolicy::~WEllipseDataSourcePolicy() = default;
