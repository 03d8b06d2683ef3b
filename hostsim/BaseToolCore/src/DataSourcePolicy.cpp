// SPDX-License-Identifier: Apache-2.0
// The tool base's policy class, its reference-count release, and the ledger of live policies.
#include <BaseToolCore/DataSourcePolicy.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <hostsim/Calls.h>
#include <hostsim/Policies.h>
#include <hostsim/Unload.h>

namespace {

// The live policies, each with the serial number of its making, in an open-addressed table with
// linear probing: a policy is made and destroyed on every selection change, and entering and
// leaving this table is a probe or two without allocating once it has grown.
class Ledger {
 public:
  struct Entry {
    const WBaseDataSourcePolicy* pPolicy = nullptr;  // null: the slot is free
    std::uint64_t nMade = 0;
  };

  void Insert(const WBaseDataSourcePolicy* policy, std::uint64_t nMade) {
    if ((m_nCount + 1) * 4 > m_Slots.size() * 3) {
      Grow();
    }
    std::size_t i = Home(policy);
    while (m_Slots[i].pPolicy != nullptr && m_Slots[i].pPolicy != policy) {
      i = (i + 1) & Mask();
    }
    if (m_Slots[i].pPolicy == nullptr) {
      ++m_nCount;
    }
    m_Slots[i] = Entry{policy, nMade};
  }

  void Erase(const WBaseDataSourcePolicy* policy) {
    if (m_nCount == 0) {
      return;
    }
    std::size_t i = Home(policy);
    while (m_Slots[i].pPolicy != policy) {
      if (m_Slots[i].pPolicy == nullptr) {
        return;
      }
      i = (i + 1) & Mask();
    }
    // Moves back every later entry of the run that may sit in the freed slot, so that a probe
    // never stops at a hole before the entry it looks for.
    for (std::size_t j = (i + 1) & Mask(); m_Slots[j].pPolicy != nullptr; j = (j + 1) & Mask()) {
      const std::size_t home = Home(m_Slots[j].pPolicy);
      const bool bStays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (!bStays) {
        m_Slots[i] = m_Slots[j];
        i = j;
      }
    }
    m_Slots[i] = Entry{};
    --m_nCount;
  }

  [[nodiscard]] bool empty() const { return m_nCount == 0; }
  [[nodiscard]] const std::vector<Entry>& Slots() const { return m_Slots; }

 private:
  [[nodiscard]] std::size_t Mask() const { return m_Slots.size() - 1; }
  // Fibonacci hashing: the product's high bits mix the pointer's, whose low bits are all alike.
  [[nodiscard]] std::size_t Home(const WBaseDataSourcePolicy* policy) const {
    const auto nKey = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(policy));
    return static_cast<std::size_t>((nKey * 0x9E3779B97F4A7C15ULL) >> (64 - m_nBits));
  }

  void Grow() {
    std::vector<Entry> old = std::exchange(m_Slots, std::vector<Entry>(m_Slots.empty() ? 16 : 2 * m_Slots.size()));
    m_nBits = 0;
    while ((std::size_t{1} << m_nBits) < m_Slots.size()) {
      ++m_nBits;
    }
    m_nCount = 0;
    for (const Entry& entry : old) {
      if (entry.pPolicy != nullptr) {
        Insert(entry.pPolicy, entry.nMade);
      }
    }
  }

  std::vector<Entry> m_Slots;  // a power of two in size, or empty
  unsigned m_nBits = 0;        // log2 of the size
  std::size_t m_nCount = 0;
};

// Policies outlive static destruction order (a frame's data source may release one at exit), so
// the ledger is not a static object: it is made on first use and kept while policies need it.
Ledger*& LedgerSlot() {
  static Ledger* ledger = nullptr;
  return ledger;
}

// Policies are made and destroyed on whichever thread drives their data source: every use of the
// ledger and of its serial numbers holds this lock. Constant-initialised and with nothing to tear
// down, it is usable from any static constructor or destructor.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex& LedgerLock() {
  static constinit std::mutex lock;
  return lock;
}

// Callers hold LedgerLock().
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
    const std::lock_guard<std::mutex> guard(LedgerLock());
    Ledger*& ledger = LedgerSlot();
    if (ledger != nullptr && ledger->empty()) {
      delete ledger;
      ledger = nullptr;
    }
  }
} g_LedgerRelease;

void Enter(const WBaseDataSourcePolicy* policy) {
  {
    const std::lock_guard<std::mutex> guard(LedgerLock());
    static std::uint64_t made = 0;
    PolicyLedger().Insert(policy, made++);
  }
  ++hostsim::Live().policies;
}

void Leave(const WBaseDataSourcePolicy* policy) {
  {
    const std::lock_guard<std::mutex> guard(LedgerLock());
    PolicyLedger().Erase(policy);
  }
  --hostsim::Live().policies;
}

// The address of the policy's virtual table: what its class's library gave it when it was made.
const void* VirtualTable(const WBaseDataSourcePolicy* policy) {
  const void* pTable = nullptr;
  std::memcpy(&pTable, static_cast<const void*>(policy), sizeof pTable);
  return pTable;
}

// The loaded object (the program or a library) holding `address`, or null when none does.
const link_map* LoadedObjectOf(const void* address) {
  dl_find_object found{};
  if (_dl_find_object(const_cast<void*>(address), &found) != 0) {
    return nullptr;
  }
  return found.dlfo_link_map;
}

std::string ClassName(const WBaseDataSourcePolicy* policy) {
  const char* szMangled = typeid(*policy).name();
  int nStatus = 0;
  char* szName = abi::__cxa_demangle(szMangled, nullptr, nullptr, &nStatus);
  std::string name = nStatus == 0 && szName != nullptr ? szName : szMangled;
  std::free(szName);
  return name;
}

// As a module goes, a policy of a class of its own that someone still holds would be released
// later through code that is gone. The program's own factories do not unload.
void CheckNoPolicyOutlives(const void* pInModule) {
  const link_map* pModule = LoadedObjectOf(pInModule);
  // The program's own entry has no file name.
  if (pModule == nullptr || pModule->l_name == nullptr || pModule->l_name[0] == '\0') {
    return;
  }
  std::string held;
  std::size_t nHeld = 0;
  {
    const std::lock_guard<std::mutex> guard(LedgerLock());
    if (LedgerSlot() == nullptr) {
      return;
    }
    for (const auto& entry : PolicyLedger().Slots()) {
      if (entry.pPolicy != nullptr && LoadedObjectOf(VirtualTable(entry.pPolicy)) == pModule) {
        held += (held.empty() ? "" : ", ") + ClassName(entry.pPolicy) + " with reference count " +
                std::to_string(entry.pPolicy->GetRefCount());
        ++nHeld;
      }
    }
  }
  if (nHeld == 0) {
    return;
  }
  hostsim::ReportViolation("the module is being unloaded (its data-source factory unregisters) while " +
                           std::to_string(nHeld) + " polic" + (nHeld == 1 ? "y" : "ies") + " of its classes " +
                           (nHeld == 1 ? "is" : "are") + " alive: " + held +
                           "; Release every policy of the module (and drop the data sources that hold them) before "
                           "dlclose, as its destructor is the module's code");
}

// Enters the unload check while this library is loaded.
struct UnloadCheckEntry {
  UnloadCheckEntry() { hostsim::AddUnloadCheck(&CheckNoPolicyOutlives); }
  UnloadCheckEntry(const UnloadCheckEntry&) = delete;
  UnloadCheckEntry& operator=(const UnloadCheckEntry&) = delete;
  ~UnloadCheckEntry() { hostsim::RemoveUnloadCheck(&CheckNoPolicyOutlives); }
} g_UnloadCheckEntry;

}  // namespace

namespace {

// The policy that holds `helper`. The cast is made before the policy's virtual table is known to
// be mapped, and reads none: the sanitizer's check of the table is not made here.
template <class T, int Tag>
__attribute__((no_sanitize("vptr"))) T* PolicyOf(TvoUtils::solo_refcount_helper<T, Tag>* helper) {
  return static_cast<T*>(helper);
}

}  // namespace

template <class T, int Tag>
unsigned long TvoUtils::solo_refcount_helper<T, Tag>::Release() noexcept {
  ++hostsim::Calls().PolicyRelease;
  const std::int32_t left =
      std::atomic_ref<std::int32_t>(this->m_nRefCount).fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    T* pPolicy = PolicyOf(this);
    if (LoadedObjectOf(VirtualTable(pPolicy)) == nullptr) [[unlikely]] {
      hostsim::ReportViolation(
          "Release of the last reference to a policy whose class's library is no longer loaded: its destructor is "
          "gone with that library; every policy a library made must be released (and the data sources holding "
          "them dropped) before dlclose of that library");
      // Kept rather than destroyed through the missing code, and reachable, so that a leak check
      // does not blame the host's test for what the stand-in chose to keep.
      Leave(pPolicy);
      {
        const std::lock_guard<std::mutex> guard(LedgerLock());
        static auto* s_pKept = new std::vector<const void*>;
        s_pKept->push_back(pPolicy);
      }
      return 0;
    }
    delete pPolicy;
  }
  return static_cast<unsigned long>(left);
}

template class TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0>;

// Clean: the initial mark is the host's to choose, and clean is the less convenient choice for a
// module, which must then mark every policy it installs dirty itself.
WBaseDataSourcePolicy::WBaseDataSourcePolicy() : m_bDataDirty(0) { Enter(this); }

WBaseDataSourcePolicy::WBaseDataSourcePolicy(const WBaseDataSourcePolicy& other)
    : solo_refcount_helper(other), m_bDataDirty(other.m_bDataDirty) {
  Enter(this);
}

WBaseDataSourcePolicy& WBaseDataSourcePolicy::operator=(const WBaseDataSourcePolicy& other) {
  m_bDataDirty = other.m_bDataDirty;
  return *this;
}

WBaseDataSourcePolicy::~WBaseDataSourcePolicy() { Leave(this); }

int WBaseDataSourcePolicy::IsDataDirty() { return m_bDataDirty; }

void WBaseDataSourcePolicy::SetDataDirty(int bDirty) { m_bDataDirty = bDirty; }

std::vector<WBaseDataSourcePolicy*> hostsim::HeldPolicies() {
  std::vector<std::pair<std::uint64_t, WBaseDataSourcePolicy*>> held;
  const std::lock_guard<std::mutex> guard(LedgerLock());
  for (const auto& entry : PolicyLedger().Slots()) {
    if (entry.pPolicy != nullptr && entry.pPolicy->GetRefCount() > 0) {
      held.emplace_back(entry.nMade, const_cast<WBaseDataSourcePolicy*>(entry.pPolicy));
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
