// The policy base's out-of-line parts.
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>

// Out of line, so that every member has a symbol for callers built from the declarations alone.
WEllipseDataSourcePolicy::WEllipseDataSourcePolicy() = default;
WEllipseDataSourcePolicy::WEllipseDataSourcePolicy(const WEllipseDataSourcePolicy& other) = default;
WEllipseDataSourcePolicy& WEllipseDataSourcePolicy::operator=(const WEllipseDataSourcePolicy& other) = default;
WEllipseDataSourcePolicy::~WEllipseDataSourcePolicy() = default;
