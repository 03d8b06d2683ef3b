// The module's load-time objects, kept in one translation unit so that their order is the order
// written here: the kind keywords first, then the factory, which registers itself; unload
// destroys them in reverse.
#include <EllipseToolCore/WEllipseDataSource.h>

const CString WEllipseDataSource::m_kstrEllipseType = L"EllipseType";
const CString WEllipseDataSource::m_kstrPieType = L"PieType";
const CString WEllipseDataSource::m_kstrArcType = L"ArcType";

DataSourceFactory<WEllipseDataSource> g_EllipseDataSourceFactory(L"frame");
