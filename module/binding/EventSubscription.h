// SPDX-License-Identifier: Apache-2.0
// Subscriptions of member functions to application events, and their entries in the framework's
// event table. Apart from the installed headers because the host declares the subscription
// templates and only the module's own listeners instantiate them.
#pragma once

#include <TvoFrmWk/AppEvent.h>
#include <binding/RuntimeType.h>

/// A subscription of `T::*handler` on one owner to one event name. The code address in the
/// table is a plain function that calls the member on its object, so that the framework can
/// call it the same way whichever compiler built the module.
template <class T>
class AppEventListener::EventRegister0 final : public AppEventListener::EventRegisterBase {
 public:
  using Handler = void (T::*)();

  EventRegister0(CString name, T* pObject, Handler pfnHandler, TvoUtils::DelegateCode pfnCode)
      : EventRegisterBase(std::move(name)), m_pObject(pObject), m_pfnHandler(pfnHandler), m_pfnCode(pfnCode) {}
  EventRegister0(const EventRegister0&) = delete;
  EventRegister0& operator=(const EventRegister0&) = delete;
  ~EventRegister0() = default;

  /// Enters the handler under the name; an equal entry already there is left as it is.
  void RegisterEvent(AppEventTable& table) override { table.m_Map[m_strEventName].insert(MakeEntry()); }

  /// Takes the handler out; a name left without handlers leaves the table.
  void UnregisterEvent(AppEventTable& table) override {
    auto it = table.m_Map.find(m_strEventName);
    if (it == table.m_Map.end()) {
      return;
    }
    it->second.erase(MakeEntry());
    if (it->second.empty()) {
      table.m_Map.erase(it);
    }
  }

  T* m_pObject;
  Handler m_pfnHandler;

 private:
  [[nodiscard]] EventHandlerEntry MakeEntry() const {
    return EventHandlerEntry{&RuntimeType<void()>(), static_cast<void*>(m_pObject), m_pfnCode};
  }

  TvoUtils::DelegateCode m_pfnCode;
};

template <auto Handler>
void AppEventListener::SubscribeEvent(const CString& name, TvoUtils::MemberClass<Handler>* owner) {
  using T = TvoUtils::MemberClass<Handler>;
  // Built first and moved in, so that a failure leaves the list as it was.
  auto pRegister = std::make_shared<EventRegister0<T>>(name, owner, Handler, TvoUtils::MemberCode<Handler>());
  m_EventRegisters.push_back(std::move(pRegister));
}
