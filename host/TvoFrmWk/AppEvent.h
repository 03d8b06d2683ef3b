// SPDX-License-Identifier: Apache-2.0
// Application events: listeners, their subscriptions, and the framework's event table.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <DataBinding/RuntimeTypeBase.h>
#include <TvoFrmWk/Api.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

/// One handler of an event: the signature descriptor, then the object and code address that
/// together form a delegate memento. Ordered by object pointer, then by the code address compared
/// byte by byte in memory order; the descriptor takes no part.
struct EventHandlerEntry {
  const runtime_type_base* m_pSignature = nullptr;
  void* m_pObject = nullptr;
  TvoUtils::DelegateCode m_pfnCode = nullptr;

  friend bool operator==(const EventHandlerEntry& a, const EventHandlerEntry& b) noexcept {
    return a.m_pObject == b.m_pObject && std::memcmp(&a.m_pfnCode, &b.m_pfnCode, sizeof a.m_pfnCode) == 0;
  }
  friend bool operator<(const EventHandlerEntry& a, const EventHandlerEntry& b) noexcept {
    const auto pa = reinterpret_cast<std::uintptr_t>(a.m_pObject);
    const auto pb = reinterpret_cast<std::uintptr_t>(b.m_pObject);
    if (pa != pb) {
      return pa < pb;
    }
    return std::memcmp(&a.m_pfnCode, &b.m_pfnCode, sizeof a.m_pfnCode) < 0;
  }

  /// Calls the handler on its object.
  void Invoke() const { reinterpret_cast<void (*)(void*)>(m_pfnCode)(m_pObject); }
};
static_assert(sizeof(EventHandlerEntry) == 3 * sizeof(void*));

/// The framework's event table: each event name, compared ordinally and case-sensitively, maps
/// to its ordered set of handlers. A name is present only while its set is not empty. A
/// subscription looks up, inserts and erases in the map and touches nothing else.
/// The map as the table's one member is the host's choice: whatever else the framework keeps
/// about its events it keeps beside the table.
struct AppEventTable {
  std::map<CString, std::set<EventHandlerEntry>> m_Map;
};

/// The listener side of application events, with which a listener tells the framework
/// `InitEventMap`, `RegisterAppEventListeners` and `UnregisterAppEventListeners`.
class TVOFRMWK_API IAppEventListener {
 public:
  /// Makes the listener's subscriptions; a second call adds none.
  virtual void InitEventMap() = 0;
  /// Enters every subscription into the framework's event table.
  virtual void RegisterAppEventListeners() = 0;
  /// Takes every subscription out of the framework's event table.
  virtual void UnregisterAppEventListeners() = 0;

 protected:
  ~IAppEventListener() = default;
};

// The host destroys a listener as its own type, never through a base: its destructor is not
// virtual, which -Wnon-virtual-dtor would report in every program that includes this header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A listener of application events. Constructing one makes it known to the framework, which
/// calls `InitEventMap` and then `RegisterAppEventListeners` on it before it delivers any event
/// to it; destroying one takes its handlers out of the table and frees its subscriptions.
class TVOFRMWK_API AppEventListener : public IAppEventListener {
 public:
  /// A subscription of one member function to one event name.
  class TVOFRMWK_API EventRegisterBase {
   public:
    explicit EventRegisterBase(CString name) : m_strEventName(std::move(name)) {}
    virtual void RegisterEvent(AppEventTable& table) = 0;
    virtual void UnregisterEvent(AppEventTable& table) = 0;

    CString m_strEventName;

   protected:
    // Always destroyed as its exact type, by the shared pointer made for it.
    ~EventRegisterBase() = default;
  };

  /// A subscription of `T`'s member function without arguments or result; defined by the module
  /// that subscribes.
  template <class T>
  class EventRegister0;

  /// `bKnown` true makes the listener known to the framework.
  explicit AppEventListener(bool bKnown);
  /// A copy is a listener of its own: known to the framework like the original, with no
  /// subscriptions yet; its `InitEventMap` subscribes its own handlers.
  AppEventListener(const AppEventListener& other);
  /// Leaves this listener's subscriptions alone: they are bound to this object.
  AppEventListener& operator=(const AppEventListener& other);
  ~AppEventListener();

  void RegisterAppEventListeners() override;
  void UnregisterAppEventListeners() override;

  /// Subscribes `owner`'s member `Handler` to `name`; called from `InitEventMap` overrides.
  /// Defined with `EventRegister0`.
  template <auto Handler>
  void SubscribeEvent(const CString& name, TvoUtils::MemberClass<Handler>* owner);

  std::vector<std::shared_ptr<EventRegisterBase>> m_EventRegisters;
  bool m_bEventMapInitialized = false;

 private:
  bool m_bKnown = false;
};
#pragma GCC diagnostic pop
