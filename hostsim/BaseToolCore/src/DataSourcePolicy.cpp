// The tool base's policy class, its reference-count release, and the ledger of live policies.
#include <BaseToolCore/DataSourcePolicy.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include <hostsim/Calls.h>
#include <hostsim/Policies.h>

namespace {

using Ledger = std::map<const WBaseDataSourcePolicy*, std::uint64_t>;

// Policies outlive static destruction order (a frame's data source may release one at exit), so
// the ledger is not a static object: it is made on first use and kept while policies need it.
Ledger*& LedgerSlot() {
  static Ledger* ledger = nullptr;
  return ledger;
}

Ledger& PolicyLedger() {
  Ledger*& ledger = LedgerSlot();
  if (ledger == nullptr) {
    ledger = new Ledger();
  }
  return *ledger;
}

// When this library is unloaded (a host that loaded it with a plug-in unloads both), an empty
// ledger goes with it rather than being lost; a policy released later makes a new one.
struct LedgerRelease {
  ~LedgerRelease() {
    Ledger*& ledger = LedgerSlot();
    if (ledger != nullptr && ledger->empty()) {
      delete ledger;
      ledger = nullptr;
    }
  }
} g_LedgerRelease;

void Enter(const WBaseDataSourcePolicy* policy) {
  static std::uint64_t made = 0;
  PolicyLedger().emplace(policy, made++);
  ++hostsim::Live().policies;
}

}  // namespace

template <class T, int Tag>
unsigned long TvoUtils::solo_refcount_helper<T, Tag>::Release() noexcept {
  ++hostsim::Calls().PolicyRelease;
  const std::int32_t left =
      std::atomic_ref<std::int32_t>(this->m_nRefCount).fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    delete static_cast<T*>(this);
  }
  return static_cast<unsigned long>(left);
}

template class TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0>;

WBaseDataSourcePolicy::WBaseDataSourcePolicy() : m_bDataDirty(1) { Enter(this); }

WBaseDataSourcePolicy::WBaseDataSourcePolicy(const WBaseDataSourcePolicy& other)
    : solo_refcount_helper(other), m_bDataDirty(other.m_bDataDirty) {
  Enter(this);
}

WBaseDataSourcePolicy& WBaseDataSourcePolicy::operator=(const WBaseDataSourcePolicy& other) {
  m_bDataDirty = other.m_bDataDirty;
  return *this;
}

WBaseDataSourcePolicy::~WBaseDataSourcePolicy() {
  PolicyLedger().erase(this);
  --hostsim::Live().policies;
}

int WBaseDataSourcePolicy::IsDataDirty() { return m_bDataDirty; }

void WBaseDataSourcePolicy::SetDataDirty(int bDirty) { m_bDataDirty = bDirty; }

std::vector<WBaseDataSourcePolicy*> hostsim::HeldPolicies() {
  std::vector<std::pair<std::uint64_t, WBaseDataSourcePolicy*>> held;
  for (const auto& [policy, made] : PolicyLedger()) {
    if (policy->GetRefCount() > 0) {
      held.emplace_back(made, const_cast<WBaseDataSourcePolicy*>(policy));
    }
  }
  std::sort(held.begin(), held.end());
  std::vector<WBaseDataSourcePolicy*> policies;
  policies.reserve(held.size());
  for (const auto& entry : held) {
    policies.push_back(entry.second);
  }
  return policies;
}
