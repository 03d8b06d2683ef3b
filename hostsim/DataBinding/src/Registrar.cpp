// SPDX-License-Identifier: Apache-2.0
// The process-wide registrar of data-source factories, indexed by name and context name.
#include <DataBinding/Registrar.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <hostsim/Calls.h>
#include <hostsim/Unload.h>

#include "MadeSources.h"

namespace {

struct UnloadChecks {
  std::mutex lock;
  std::vector<hostsim::UnloadCheck> checks;
};

// Never destroyed: modules still loaded at exit unregister from their own static destructors.
UnloadChecks& TheUnloadChecks() {
  static auto* s_pChecks = new UnloadChecks;
  return *s_pChecks;
}

void RunUnloadChecks(const void* pInModule) {
  std::vector<hostsim::UnloadCheck> checks;
  {
    const std::lock_guard<std::mutex> guard(TheUnloadChecks().lock);
    checks = TheUnloadChecks().checks;
  }
  for (hostsim::UnloadCheck check : checks) {
    check(pInModule);
  }
}

class Registrar final : public IDataSourceRegistrar {
 public:
  bool Register(IDataSourceFactory* factory) override {
    ++hostsim::Calls().Register;
    if (factory == nullptr) {
      return false;
    }
    auto [it, bInserted] = m_Factories.try_emplace(factory);
    if (!bInserted) {
      return false;
    }
    // The factory's names are read on the first Find, never here: the module builds its
    // registered name lazily and must not be asked for it while it is still being loaded.
    it->second.nSerial = ++m_nSerial;
    m_Unindexed.push_back({factory, it->second.nSerial});
    factory->OnRegister();
    return true;
  }

  bool Unregister(IDataSourceFactory* factory) override {
    ++hostsim::Calls().Unregister;
    auto it = m_Factories.find(factory);
    if (it == m_Factories.end()) {
      return false;
    }
    // The data sources first: destroying one releases its policy, which is then no longer held.
    hostsim::detail::CheckNothingOutlives(factory);
    RunUnloadChecks(factory);
    factory->OnUnregister();
    // The factory may have been taken out by OnUnregister itself.
    it = m_Factories.find(factory);
    if (it == m_Factories.end()) {
      return true;
    }
    if (it->second.bIndexed) {
      RemoveFromIndex(factory, it->second);
    }
    // An entry still waiting in m_Unindexed is recognised as stale by its serial.
    m_Factories.erase(it);
    return true;
  }

  IDataSourceFactory* Find(const wchar_t* name, const wchar_t* contextName) const override {
    IndexPending();
    auto byName = m_Index.find(View(name));
    if (byName == m_Index.end()) {
      return nullptr;
    }
    auto byContext = byName->second.find(View(contextName));
    if (byContext == byName->second.end() || byContext->second.empty()) {
      return nullptr;
    }
    return byContext->second.front();
  }

  std::string WhyNotFound(std::wstring_view name, std::wstring_view contextName) const {
    using hostsim::detail::Narrow;
    IndexPending();
    if (m_Factories.empty()) {
      return "no data-source factory is registered yet: load the module first";
    }
    std::string others;
    if (auto byName = m_Index.find(name); byName != m_Index.end()) {
      for (const auto& [strContext, factories] : byName->second) {
        if (!factories.empty()) {
          others += (others.empty() ? "\"" : ", \"") + Narrow(strContext) + "\"";
        }
      }
    }
    if (!others.empty()) {
      return "its factory is registered for the data context " + others + ", not \"" + Narrow(contextName) + "\"";
    }
    for (const auto& [strName, contexts] : m_Index) {
      if (auto it = contexts.find(contextName); it != contexts.end() && !it->second.empty()) {
        others += (others.empty() ? "\"" : ", \"") + Narrow(strName) + "\"";
      }
    }
    return "no factory of that name is registered; the context \"" + Narrow(contextName) + "\" has " +
           (others.empty() ? std::string("none") : others);
  }

 private:
  struct Entry {
    std::uint64_t nSerial = 0;
    bool bIndexed = false;
    std::wstring strName;
    std::wstring strContext;
  };
  struct Pending {
    IDataSourceFactory* pFactory;
    std::uint64_t nSerial;
  };
  // Factories of one (name, context) pair, earliest registered first; the first one is found.
  using ContextIndex = std::map<std::wstring, std::vector<IDataSourceFactory*>, std::less<>>;

  static std::wstring_view View(const wchar_t* text) { return text == nullptr ? std::wstring_view() : text; }

  void IndexPending() const {
    // Each factory's names are read once, at the first Find after its registration.
    for (const Pending& pending : m_Unindexed) {
      auto it = m_Factories.find(pending.pFactory);
      if (it == m_Factories.end() || it->second.nSerial != pending.nSerial) {
        continue;
      }
      Entry& entry = it->second;
      entry.strName = View(pending.pFactory->GetName());
      entry.strContext = View(pending.pFactory->GetContextName());
      entry.bIndexed = true;
      m_Index[entry.strName][entry.strContext].push_back(pending.pFactory);
    }
    m_Unindexed.clear();
  }

  void RemoveFromIndex(IDataSourceFactory* factory, const Entry& entry) {
    auto byName = m_Index.find(entry.strName);
    if (byName == m_Index.end()) {
      return;
    }
    auto byContext = byName->second.find(entry.strContext);
    if (byContext == byName->second.end()) {
      return;
    }
    std::vector<IDataSourceFactory*>& factories = byContext->second;
    std::erase(factories, factory);
    if (factories.empty()) {
      byName->second.erase(byContext);
      if (byName->second.empty()) {
        m_Index.erase(byName);
      }
    }
  }

  // Find is const for its callers but indexes lazily, hence mutable.
  mutable std::unordered_map<IDataSourceFactory*, Entry> m_Factories;
  mutable std::vector<Pending> m_Unindexed;
  mutable std::map<std::wstring, ContextIndex, std::less<>> m_Index;
  std::uint64_t m_nSerial = 0;
};

}  // namespace

namespace {

Registrar& TheRegistrar() {
  // Never destroyed: factories of modules still loaded at exit unregister from their own static
  // destructors, which may run after this library's.
  static Registrar* const s_pRegistrar = new Registrar;
  return *s_pRegistrar;
}

}  // namespace

IDataSourceRegistrar* IDataSourceRegistrar::GetInstance() { return &TheRegistrar(); }

std::string hostsim::detail::WhyNoFactory(std::wstring_view name, std::wstring_view contextName) {
  return TheRegistrar().WhyNotFound(name, contextName);
}

void hostsim::AddUnloadCheck(UnloadCheck check) {
  const std::lock_guard<std::mutex> guard(TheUnloadChecks().lock);
  TheUnloadChecks().checks.push_back(check);
}

void hostsim::RemoveUnloadCheck(UnloadCheck check) {
  const std::lock_guard<std::mutex> guard(TheUnloadChecks().lock);
  std::erase(TheUnloadChecks().checks, check);
}
