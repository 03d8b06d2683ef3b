// SPDX-License-Identifier: Apache-2.0
// The exported classes' sizes and field offsets as a module compiled from the contract's field
// lists assumes them on x86-64 under the Itanium ABI: the listed members, in order, after the
// host's bases, and nothing else. Compiled with the suite: a field added to an exported class
// fails the build here. Only what a class outside the module can reach is checked here: the
// policy's protected fields through a derived class; the data source's private fields are found
// at their offsets by layout_test.cpp, through what its public members write and hand out.
#include <cstddef>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// The object policy's fields in reach, as any class derived from it has them.
struct ObjectPolicyFields final : WEllipseObjectPolicy {
  using WEllipseObjectPolicy::m_nCurrentNode;
  using WEllipseObjectPolicy::m_Nodes;
};
static_assert(sizeof(ObjectPolicyFields) == sizeof(WEllipseObjectPolicy));

// The host's policy base: its vtable pointer, the 32-bit count, the int dirty flag.
static_assert(sizeof(WBaseDataSourcePolicy) == 16);
static_assert(sizeof(WEllipseDataSourcePolicy) == 16, "the policy base adds no data");
static_assert(sizeof(WEllipsePreferencePolicy) == 16, "the preference policy adds no data");
// The object policy: m_Nodes (a vector, three words), then m_nCurrentNode, padded to 8.
static_assert(offsetof(ObjectPolicyFields, m_Nodes) == 16);
static_assert(offsetof(ObjectPolicyFields, m_nCurrentNode) == 40);
static_assert(sizeof(WEllipseObjectPolicy) == 48);
static_assert(sizeof(WEllipseSelectionPolicy) == 48, "the selection policy adds no data");

// The data source: AppEventListener (40 bytes with the host's flag beside the contract's two
// members), DataSource<> (two vtable pointers, no data), WBaseDataSource (its vtable pointer and
// the immediate-mode int, whose tail the fields below may not use: the fields start 8-aligned
// after it), the nine listed fields in order, then the shared DataSourceImpl.
static_assert(sizeof(AppEventListener) == 40);
static_assert(sizeof(WBaseDataSource) == 16);
static_assert(sizeof(WEllipseDataSource) == 128 + sizeof(DataSourceImpl));
static_assert(sizeof(DataSource<WEllipseDataSource>) == 16 + sizeof(DataSourceImpl), "no data of its own");
static_assert(sizeof(PartialDataSource<WEllipseDataSource>) == 8 + sizeof(DataSourceImpl), "no data of its own");

}  // namespace

// The event table is the map and nothing else: a subscription that wrote anything beside the
// map would not compile against it.
static_assert(sizeof(AppEventTable) == sizeof(std::map<CString, std::set<EventHandlerEntry>>));
