// SPDX-License-Identifier: Apache-2.0
// The built module, loaded with dlopen into this process as a host loads it, and the set-up that
// every integration test shares.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <DataBinding/Registrar.h>
#include <TvoUtils/Component.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

namespace test_support {

/// The module's file; a test is built only together with it.
inline constexpr const char* kModulePath = ETC_MODULE_PATH;

/// The module, or another library at `szPath`, opened on `Load` and closed on `Unload` or destruction.
class LoadedModule {
 public:
  explicit LoadedModule(const char* szPath = kModulePath) : m_szPath(szPath) {}
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() { Unload(); }

  /// Opens the module; false (with the loader's message on stderr) when it cannot be loaded.
  bool Load() {
    if (m_pHandle == nullptr) {
      m_pHandle = dlopen(m_szPath, RTLD_NOW | RTLD_LOCAL);
      if (m_pHandle == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
      }
    }
    return m_pHandle != nullptr;
  }

  /// Closes the module; true when the library has really left the process.
  bool Unload() {
    if (m_pHandle != nullptr) {
      dlclose(m_pHandle);
      m_pHandle = nullptr;
    }
    return !IsResident(m_szPath);
  }

  /// Whether the library is mapped in this process, asked without loading it.
  static bool IsResident(const char* szPath = kModulePath) {
    void* pHandle = dlopen(szPath, RTLD_NOW | RTLD_NOLOAD);
    if (pHandle == nullptr) {
      return false;
    }
    dlclose(pHandle);
    return true;
  }

  /// The symbol `szName` of the open library, or null.
  [[nodiscard]] void* Symbol(const char* szName) const {
    return m_pHandle != nullptr ? dlsym(m_pHandle, szName) : nullptr;
  }

  /// The module's entry point looked up by its plain name, or null.
  [[nodiscard]] ITavloCmn_Component* (*EntryPoint() const)() {
    if (m_pHandle == nullptr) {
      return nullptr;
    }
    return reinterpret_cast<ITavloCmn_Component* (*)()>(dlsym(m_pHandle, "CreateQuilCoreComponent"));
  }

  /// The component the entry point returns, or null.
  [[nodiscard]] ITavloCmn_Component* CreateComponent() const {
    auto* pfnEntry = EntryPoint();
    return pfnEntry != nullptr ? pfnEntry() : nullptr;
  }

 private:
  const char* m_szPath;
  void* m_pHandle = nullptr;
};

/// The registered factory of the ellipse data source in the frame context, or null.
inline IDataSourceFactory* EllipseFactory() {
  return IDataSourceRegistrar::GetInstance()->Find(L"WEllipseDataSource", L"frame");
}

/// A fresh stand-in with the module not loaded; at the end the frame's data sources go before
/// the module does, as their code is the module's.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(LoadedModule::IsResident()) << "an earlier test left the module loaded";
    App().Reset();
    hostsim::Calls().Reset();
  }
  void TearDown() override {
    App().Reset();
    m_Module.Unload();
  }

  static hostsim::Application& App() { return hostsim::Application::Instance(); }

  LoadedModule m_Module;
};

}  // namespace test_support
