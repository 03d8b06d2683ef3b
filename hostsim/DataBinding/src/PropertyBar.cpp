// SPDX-License-Identifier: Apache-2.0
// A property bar's bindings: checked by descriptor, read and written through the registered delegates.
#include <hostsim/PropertyBar.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <hostsim/Calls.h>

#include "MadeSources.h"
#include "Occupancy.h"

namespace hostsim {

namespace {

enum class ValueKind { kInt, kDouble, kString };

bool IsRegistered(const runtime_type_base& type) { return !IReflectable::NoType().IsSameType(type); }

std::optional<ValueKind> KindOfTypeName(const std::string& name) {
  if (name == "int") {
    return ValueKind::kInt;
  }
  if (name == "double") {
    return ValueKind::kDouble;
  }
  if (name == "CString") {
    return ValueKind::kString;
  }
  return std::nullopt;
}

template <class R>
R CallGetter(const TvoUtils::DelegateMemento& memento) {
  return TvoUtils::Delegate<R()>{memento}();
}

template <class R>
void CallSetter(const TvoUtils::DelegateMemento& memento, const R& value) {
  TvoUtils::Delegate<void(const R&)>{memento}(value);
}

// Writes the violation of a second thread found inside the bar or inside its data source.
struct SecondThread {
  const char* szOperation;
  const CString* pName;  // null for an operation of no name
  const IDataSource* pSource;
  bool bInSource;

  void operator()(bool bLeaving) const {
    std::string what = std::string("PropertyBar::") + szOperation + "(" +
                       (pName != nullptr ? "\"" + detail::Narrow(*pName) + "\"" : std::string()) + ")";
    const std::string where = bInSource && pSource != nullptr
                                  ? "its data source \"" + detail::Narrow(pSource->GetDataSourceName()) + "\""
                                  : std::string("the same property bar");
    what += bLeaving ? " found on its return that another thread had gone into " + where + " meanwhile"
                     : " on one thread while another thread is inside " + where;
    ReportViolation(what + ": " + detail::kOneThread);
  }
};

// A call through the bar: the calling thread inside the bar, then inside its data source, which
// the call reaches through the bar's delegates. The outermost call that took the data source is
// kept in `rpHolding`, so that a bar detached during the call (or whose data source is destroyed
// during it) gives the data source back at once, while it still exists.
class Inside {
 public:
  Inside(detail::Occupancy& bar, detail::Occupancy* pSourceOccupancy, Inside*& rpHolding, const IDataSource* pSource,
         const char* szOperation, const CString* pName)
      : m_rpHolding(rpHolding),
        m_Bar(&bar, SecondThread{szOperation, pName, pSource, false}),
        m_Source(m_Bar.Refused() ? nullptr : pSourceOccupancy, SecondThread{szOperation, pName, pSource, true}) {
    if (m_Source.Holds() && m_rpHolding == nullptr) {
      m_rpHolding = this;
    }
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
  ~Inside() {
    if (m_rpHolding == this) {
      m_rpHolding = nullptr;
    }
  }

  [[nodiscard]] bool Refused() const { return m_Bar.Refused() || m_Source.Refused(); }
  void LeaveSource() { m_Source.Leave(); }

 private:
  Inside*& m_rpHolding;
  detail::Visit<SecondThread> m_Bar;
  detail::Visit<SecondThread> m_Source;
};

}  // namespace

const char* ToString(BindStatus status) {
  switch (status) {
    case BindStatus::kOk:
      return "ok";
    case BindStatus::kNotFound:
      return "not found";
    case BindStatus::kWrongType:
      return "wrong type";
    case BindStatus::kReadOnly:
      return "read-only";
    case BindStatus::kNotBound:
      return "not bound";
  }
  return "?";
}

struct PropertyBar::Impl {
  struct Property {
    ValueKind eKind;
    TvoUtils::DelegateMemento getter;
    TvoUtils::DelegateMemento setter;  // empty when read-only
    std::optional<Value> shown;
    bool bQueued = false;
  };

  DataSourceImpl* m_pListenedTo = nullptr;
  std::unordered_map<CString, Property> m_Properties;
  std::unordered_map<CString, TvoUtils::DelegateMemento> m_Commands;
  // Double-buffered so that a flush neither allocates nor walks a queue that its reads refill.
  std::vector<Property*> m_Queue;
  std::vector<Property*> m_Flushing;
  bool m_bRereadAtOnce = false;
  bool m_bInFlush = false;
  // The source was destroyed while bound: a real bar would call into freed memory from now on.
  bool m_bSourceDestroyed = false;
  std::function<void(const CString&)> m_Observer;
  // Which thread is inside the bar, and inside its data source while the bar listens to it.
  detail::Occupancy m_Occupancy;
  detail::Occupancy* m_pSourceOccupancy = nullptr;
  Inside* m_pHolding = nullptr;

  Inside Enter(const IDataSource* pSource, const char* szOperation, const CString* pName) {
    return Inside(m_Occupancy, m_pSourceOccupancy, m_pHolding, pSource, szOperation, pName);
  }

  // A data source notifies with the same name objects every time (it keeps its names in static
  // storage), so the binding last found for a name's address is remembered. The characters are
  // still compared on a hit: the address may since hold another string. Bindings are never
  // erased, so a remembered one stays valid for the bar's life.
  struct NotifiedName {
    const CString* pName = nullptr;
    std::pair<const CString, Property>* pBinding = nullptr;
  };
  std::array<NotifiedName, 16> m_NotifiedNames{};

  Property* FindNotified(const CString& name) {
    // Names kept side by side in an array fall into consecutive entries.
    const std::uintptr_t nAddress = reinterpret_cast<std::uintptr_t>(&name) / sizeof(CString);
    NotifiedName& cached = m_NotifiedNames[nAddress % m_NotifiedNames.size()];
    if (cached.pName == &name && cached.pBinding->first == name) {
      return &cached.pBinding->second;
    }
    auto it = m_Properties.find(name);
    if (it == m_Properties.end()) {
      return nullptr;
    }
    cached = NotifiedName{&name, &*it};
    return &it->second;
  }

  static void Read(Property& property) {
    switch (property.eKind) {
      case ValueKind::kInt:
        property.shown = CallGetter<int>(property.getter);
        break;
      case ValueKind::kDouble:
        property.shown = CallGetter<double>(property.getter);
        break;
      case ValueKind::kString:
        property.shown = CallGetter<CString>(property.getter);
        break;
    }
  }
};

PropertyBar::PropertyBar(IDataSource* source) : m_pSource(source), m_pImpl(std::make_unique<Impl>()) {
  if (source != nullptr && !detail::IsLiveSource(source)) {
    // A dead pointer is not touched, not even by the cast below.
    m_pSource = nullptr;
    m_pImpl->m_bSourceDestroyed = true;
    ReportViolation(
        "PropertyBar made for a data source that was destroyed; create it again (CreateDataSource) and "
        "bind the new one");
    return;
  }
  if (auto* impl = dynamic_cast<DataSourceImpl*>(source)) {
    m_pImpl->m_pListenedTo = impl;
    impl->AddListener(this);
    m_pImpl->m_pSourceOccupancy = detail::OccupancyOf(impl);
  }
}

PropertyBar::~PropertyBar() { Detach(); }

bool PropertyBar::UsedAfterDestruction(const char* operation, const CString& name) const {
  if (!m_pImpl->m_bSourceDestroyed) {
    return false;
  }
  ReportViolation(std::string("PropertyBar::") + operation + "(\"" + detail::Narrow(name) +
                  "\") after its data source was destroyed: a host's bar would call into freed memory; drop "
                  "or detach the bar before the data source goes (DataContext::DestroyAll)");
  return true;
}

BindStatus PropertyBar::BindProperty(const CString& name) {
  UsedAfterDestruction("BindProperty", name);
  Inside inside = m_pImpl->Enter(m_pSource, "BindProperty", &name);
  if (m_pSource == nullptr || inside.Refused()) {
    return BindStatus::kNotBound;
  }
  IDataSource& source = *m_pSource;
  const CString strGet = L"get_" + name;
  const CString strPut = L"put_" + name;
  const runtime_type_base& getType = source.GetDynamicType(strGet);
  const runtime_type_base& valueType = source.GetDynamicType(name);
  if (!IsRegistered(getType) || !IsRegistered(valueType)) {
    return BindStatus::kNotFound;
  }
  if (!getType.IsFunction() || getType.GetParameterCount() != 0) {
    return BindStatus::kWrongType;
  }
  const runtime_type_base& result = getType.GetResultType();
  const std::optional<ValueKind> kind = KindOfTypeName(result.GetTypeName());
  if (!kind) {
    return BindStatus::kWrongType;
  }
  bool bWritable = false;
  if (valueType.IsSameType(result)) {
    bWritable = true;
  } else if (!valueType.IsConst() || !valueType.GetNonConstType().IsSameType(result)) {
    return BindStatus::kWrongType;
  }
  const runtime_type_base& putType = source.GetDynamicType(strPut);
  if (IsRegistered(putType) != bWritable) {
    return BindStatus::kWrongType;
  }
  if (bWritable) {
    if (!putType.IsFunction() || putType.GetParameterCount() != 1 || !putType.GetResultType().IsVoid()) {
      return BindStatus::kWrongType;
    }
    const runtime_type_base& parameter = putType.GetParameterType(0);
    if (!parameter.IsReference()) {
      return BindStatus::kWrongType;
    }
    const runtime_type_base& referenced = parameter.GetReferencedType();
    if (!referenced.IsConst() || !referenced.GetNonConstType().IsSameType(result)) {
      return BindStatus::kWrongType;
    }
  }
  // The framework checks the descriptors again; a delegate is used only when it hands one back.
  const TvoUtils::DelegateMemento getter = source.GetDynamicDelegate(strGet, getType);
  if (getter.m_pfnCode == nullptr) {
    return BindStatus::kWrongType;
  }
  TvoUtils::DelegateMemento setter;
  if (bWritable) {
    setter = source.GetDynamicDelegate(strPut, putType);
    if (setter.m_pfnCode == nullptr) {
      return BindStatus::kWrongType;
    }
  }
  Impl::Property& property = m_pImpl->m_Properties[name];
  property.eKind = *kind;
  property.getter = getter;
  property.setter = setter;
  property.shown.reset();
  return BindStatus::kOk;
}

BindStatus PropertyBar::BindCommand(const CString& name) {
  UsedAfterDestruction("BindCommand", name);
  Inside inside = m_pImpl->Enter(m_pSource, "BindCommand", &name);
  if (m_pSource == nullptr || inside.Refused()) {
    return BindStatus::kNotBound;
  }
  const runtime_type_base& type = m_pSource->GetDynamicType(name);
  if (!IsRegistered(type)) {
    return BindStatus::kNotFound;
  }
  if (!type.IsFunction() || type.GetParameterCount() != 0 || !type.GetResultType().IsVoid()) {
    return BindStatus::kWrongType;
  }
  const TvoUtils::DelegateMemento command = m_pSource->GetDynamicDelegate(name, type);
  if (command.m_pfnCode == nullptr) {
    return BindStatus::kWrongType;
  }
  m_pImpl->m_Commands[name] = command;
  return BindStatus::kOk;
}

Value PropertyBar::Get(const CString& name, BindStatus* status) {
  UsedAfterDestruction("Get", name);
  Inside inside = m_pImpl->Enter(m_pSource, "Get", &name);
  auto it = m_pImpl->m_Properties.find(name);
  if (m_pSource == nullptr || inside.Refused() || it == m_pImpl->m_Properties.end()) {
    if (status != nullptr) {
      *status = BindStatus::kNotBound;
    }
    return Value{};
  }
  Impl::Property& property = it->second;
  Impl::Read(property);
  if (status != nullptr) {
    *status = BindStatus::kOk;
  }
  return *property.shown;
}

BindStatus PropertyBar::Set(const CString& name, const Value& value) {
  UsedAfterDestruction("Set", name);
  Inside inside = m_pImpl->Enter(m_pSource, "Set", &name);
  auto it = m_pImpl->m_Properties.find(name);
  if (m_pSource == nullptr || inside.Refused() || it == m_pImpl->m_Properties.end()) {
    return BindStatus::kNotBound;
  }
  const Impl::Property& property = it->second;
  if (property.setter.m_pfnCode == nullptr) {
    return BindStatus::kReadOnly;
  }
  switch (property.eKind) {
    case ValueKind::kInt:
      if (!std::holds_alternative<int>(value)) {
        return BindStatus::kWrongType;
      }
      CallSetter<int>(property.setter, std::get<int>(value));
      break;
    case ValueKind::kDouble:
      if (const double* d = std::get_if<double>(&value)) {
        CallSetter<double>(property.setter, *d);
      } else if (const int* n = std::get_if<int>(&value)) {
        CallSetter<double>(property.setter, static_cast<double>(*n));
      } else {
        return BindStatus::kWrongType;
      }
      break;
    case ValueKind::kString:
      if (!std::holds_alternative<CString>(value)) {
        return BindStatus::kWrongType;
      }
      CallSetter<CString>(property.setter, std::get<CString>(value));
      break;
  }
  Flush();
  return BindStatus::kOk;
}

BindStatus PropertyBar::Invoke(const CString& name) {
  UsedAfterDestruction("Invoke", name);
  Inside inside = m_pImpl->Enter(m_pSource, "Invoke", &name);
  auto it = m_pImpl->m_Commands.find(name);
  if (m_pSource == nullptr || inside.Refused() || it == m_pImpl->m_Commands.end()) {
    return BindStatus::kNotBound;
  }
  TvoUtils::Delegate<void()>{it->second}();
  Flush();
  return BindStatus::kOk;
}

const Value* PropertyBar::Shown(const CString& name) const {
  auto it = m_pImpl->m_Properties.find(name);
  if (it == m_pImpl->m_Properties.end() || !it->second.shown) {
    return nullptr;
  }
  return &*it->second.shown;
}

bool PropertyBar::IsWritable(const CString& name) const {
  auto it = m_pImpl->m_Properties.find(name);
  return it != m_pImpl->m_Properties.end() && it->second.setter.m_pfnCode != nullptr;
}

void PropertyBar::SetRereadAtOnce(bool bAtOnce) { m_pImpl->m_bRereadAtOnce = bAtOnce; }

std::size_t PropertyBar::Flush() {
  Impl& impl = *m_pImpl;
  Inside inside = impl.Enter(m_pSource, "Flush", nullptr);
  if (impl.m_bInFlush || inside.Refused()) {
    return 0;
  }
  impl.m_bInFlush = true;
  // One pass over what was queued when the flush began; a read that notifies again queues the
  // property for the next flush rather than looping here.
  std::swap(impl.m_Queue, impl.m_Flushing);
  std::size_t nRead = 0;
  for (Impl::Property* property : impl.m_Flushing) {
    property->bQueued = false;
    if (m_pSource != nullptr) {
      Impl::Read(*property);
      ++nRead;
    }
  }
  impl.m_Flushing.clear();
  impl.m_bInFlush = false;
  return nRead;
}

void PropertyBar::SetNotifyObserver(std::function<void(const CString& name)> observer) {
  m_pImpl->m_Observer = std::move(observer);
}

void PropertyBar::Detach() {
  // The host let the bar go on purpose: from here on a use reads as not bound.
  m_pImpl->m_bSourceDestroyed = false;
  if (m_pImpl->m_pListenedTo != nullptr) {
    m_pImpl->m_pListenedTo->RemoveListener(this);
    m_pImpl->m_pListenedTo = nullptr;
  }
  if (m_pImpl->m_pHolding != nullptr) {
    m_pImpl->m_pHolding->LeaveSource();
    m_pImpl->m_pHolding = nullptr;
  }
  m_pImpl->m_pSourceOccupancy = nullptr;
  m_pSource = nullptr;
  for (Impl::Property* property : m_pImpl->m_Queue) {
    property->bQueued = false;
  }
  m_pImpl->m_Queue.clear();
}

void PropertyBar::OnPropertyChanged(IDataSource& source, const CString& name) {
  if (&source != m_pSource) {
    return;
  }
  Impl& impl = *m_pImpl;
  // The broadcast holds the data source already: only the bar is entered here.
  const detail::Visit visit(&impl.m_Occupancy, SecondThread{"OnPropertyChanged", &name, m_pSource, false});
  if (visit.Refused()) {
    return;
  }
  if (impl.m_Observer) {
    impl.m_Observer(name);
  }
  if (m_pSource == nullptr) {
    return;
  }
  Impl::Property* found = impl.FindNotified(name);
  if (found == nullptr) {
    return;
  }
  Impl::Property& property = *found;
  if (impl.m_bRereadAtOnce) {
    Impl::Read(property);
  } else if (!property.bQueued) {
    property.bQueued = true;
    impl.m_Queue.push_back(&property);
  }
}

void PropertyBar::OnSourceDestroyed(IDataSource& source) {
  if (&source != m_pSource) {
    return;
  }
  // The source is already half destroyed: forget it without calling it back.
  m_pImpl->m_pListenedTo = nullptr;
  Detach();
  m_pImpl->m_bSourceDestroyed = true;
}

}  // namespace hostsim
