// SPDX-License-Identifier: Apache-2.0
// The by-name map of a bound object's delegates and types, and the "nothing registered" descriptor.
#include <DataBinding/Reflectable.h>

#include <cstdint>
#include <typeinfo>
#include <unordered_map>

#include <hostsim/Calls.h>

namespace {

// Stands for "no entry": the same type only as itself, every transform leads back to it.
class NoTypeDescriptor final : public runtime_type_base {
 public:
  constexpr NoTypeDescriptor() noexcept = default;

  bool IsDifferentType(const runtime_type_base& other) const override { return !IsSameType(other); }
  // Compares dynamic types rather than addresses, so the answer does not depend on which
  // NoTypeDescriptor instance is passed.
  bool IsSameType(const runtime_type_base& other) const override { return typeid(other) == typeid(NoTypeDescriptor); }
  const runtime_type_base& GetConstType() const override { return *this; }
  const runtime_type_base& GetPointerType() const override { return *this; }
  const runtime_type_base& GetReferenceType() const override { return *this; }
  bool IsConst() const override { return false; }
  bool IsFunction() const override { return false; }
  bool IsPointer() const override { return false; }
  bool IsReference() const override { return false; }
  bool IsVoid() const override { return false; }
  const runtime_type_base& GetNonConstType() const override { return *this; }
  const runtime_type_base& GetPointeeType() const override { return *this; }
  const runtime_type_base& GetReferencedType() const override { return *this; }
  int GetParameterCount() const override { return 0; }
  const runtime_type_base& GetParameterType(int /*index*/) const override { return *this; }
  const runtime_type_base& GetResultType() const override { return *this; }
  std::string GetTypeName() const override { return {}; }
};

// Constant-initialised, so code running during another module's static initialisation can already
// take a reference to it.
constinit const NoTypeDescriptor kNoType;

}  // namespace

struct IReflectable::Map {
  enum class Kind { kDelegate, kType };
  struct Entry {
    Kind eKind;
    TvoUtils::DelegateMemento memento;
    // Not owned: this is the address of the descriptor passed at registration, which must outlive
    // this map and each copy made from it.
    const runtime_type_base* pType;
  };
  // Delegates and types share one key space, so a name has a single entry of one kind or the
  // other.
  std::unordered_map<CString, Entry> m_Entries;

  static std::unique_ptr<Map> CopyRebased(const Map& from, const IReflectable* fromOwner, const IReflectable* toOwner);
};

// Delegates bind the complete object, which sits at a fixed distance from its IReflectable
// part; moving each bound pointer by the distance between the two parts rebinds it exactly.
std::unique_ptr<IReflectable::Map> IReflectable::Map::CopyRebased(const Map& from, const IReflectable* fromOwner,
                                                                  const IReflectable* toOwner) {
  // The copied mementos still point into the source object until the loop below has moved them.
  auto map = std::make_unique<Map>(from);
  // Unsigned arithmetic wraps, so a target at a lower address works too: from 0x2000 to 0x1000, an
  // object pointer of 0x2010 becomes 0x1010.
  const std::uintptr_t delta = reinterpret_cast<std::uintptr_t>(toOwner) - reinterpret_cast<std::uintptr_t>(fromOwner);
  for (auto& [name, entry] : map->m_Entries) {
    // A null pointer has to stay null; adding the distance would turn it into a meaningless
    // address.
    if (entry.memento.m_pObject != nullptr) {
      entry.memento.m_pObject =
          reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(entry.memento.m_pObject) + delta);
    }
  }
  return map;
}

IReflectable::IReflectable() = default;

IReflectable::IReflectable(const IReflectable& other)
    : m_pMap(other.m_pMap ? Map::CopyRebased(*other.m_pMap, &other, this) : nullptr) {}

IReflectable& IReflectable::operator=(const IReflectable& other) {
  if (this != &other) {
    // Replaces this object's own entries rather than merging them. The new map is complete before
    // the old one is released, so an exception while copying leaves the old entries in place.
    m_pMap = other.m_pMap ? Map::CopyRebased(*other.m_pMap, &other, this) : nullptr;
  }
  return *this;
}

IReflectable::~IReflectable() = default;

TvoUtils::DelegateMemento IReflectable::GetDynamicDelegate(const CString& name, const runtime_type_base& type) {
  if (!m_pMap) {
    return {};
  }
  auto it = m_pMap->m_Entries.find(name);
  // The stored type must match the requested one. An unknown name, a type entry and a mismatch all
  // give the same empty memento.
  if (it == m_pMap->m_Entries.end() || it->second.eKind != Map::Kind::kDelegate ||
      !it->second.pType->IsSameType(type)) {
    return {};
  }
  return it->second.memento;
}

const runtime_type_base& IReflectable::GetDynamicType(const CString& name) {
  if (!m_pMap) {
    return kNoType;
  }
  auto it = m_pMap->m_Entries.find(name);
  // The kind is not checked, so the name of a delegate yields the type it was registered with.
  return it == m_pMap->m_Entries.end() ? kNoType : *it->second.pType;
}

const runtime_type_base& IReflectable::NoType() noexcept { return kNoType; }

void IReflectable::_AddDelegate(const CString& name, const TvoUtils::DelegateMemento& delegate,
                                const runtime_type_base& type) {
  ++hostsim::Calls().AddDelegate;
  if (!m_pMap) {
    m_pMap = std::make_unique<Map>();
  }
  // The first registration of a name wins: a later one, of either kind, leaves the entry
  // unchanged, though the call is still counted.
  m_pMap->m_Entries.try_emplace(name, Map::Entry{Map::Kind::kDelegate, delegate, &type});
}

void IReflectable::_AddType(const CString& name, const runtime_type_base& type) {
  ++hostsim::Calls().AddType;
  if (!m_pMap) {
    m_pMap = std::make_unique<Map>();
  }
  m_pMap->m_Entries.try_emplace(name, Map::Entry{Map::Kind::kType, {}, &type});
}
