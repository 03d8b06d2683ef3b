// SPDX-License-Identifier: Apache-2.0
// The module names the host libraries it needs, so it loads into a host that keeps its own
// libraries out of the global scope, and into one that links only the libraries it calls itself.
// Either way the process ends up with one copy of each host library: the module reuses what is
// loaded by its SONAME. Built twice: ETC_HOST_LIBRARIES (the five files) for the host that opens
// them RTLD_LOCAL and links none, without it for the host linked against four of the five.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include <DataBinding/Registrar.h>
#include <TvoUtils/Component.h>

#ifndef ETC_HOST_LIBRARIES
#include <hostsim/Application.h>
#endif

namespace {

/// How many objects mapped in this process have a file name that starts with `name` (a SONAME,
/// which the file opened by its full version name starts with too).
int MappedCopies(const std::string& name) {
  struct Search {
    std::string name;
    int count = 0;
  } search{"/" + name, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const char* slash = std::strrchr(info->dlpi_name, '/');
        if (slash != nullptr && std::strncmp(slash, s->name.c_str(), s->name.size()) == 0) {
          ++s->count;
        }
        return 0;
      },
      &search);
  return search.count;
}

const char* const kHostLibraries[] = {"libTvoUtils.so.1", "libDataBinding.so.1", "libTvoFrmWk.so.1", "libVgxCore.so.1",
                                      "libBaseToolCore.so.1"};

#ifdef ETC_HOST_LIBRARIES

TEST(HostLibrariesLocal, ModuleLoadsBesideHostLibrariesOpenedLocally) {
  // Opened in dependency order by path, none of them into the global scope.
  std::vector<void*> opened;
  for (const char* path : {ETC_HOST_LIBRARIES}) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    opened.push_back(handle);
  }
  void* module = dlopen(ETC_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << "dlopen: " << dlerror();
  for (const char* name : kHostLibraries) {
    EXPECT_EQ(MappedCopies(name), 1) << name << " is not mapped exactly once";
  }

  // The module's load-time factory reached the registrar that this process opened.
  auto* pfnRegistrar =
      reinterpret_cast<IDataSourceRegistrar* (*)()>(dlsym(opened[1], "_ZN20IDataSourceRegistrar11GetInstanceEv"));
  ASSERT_NE(pfnRegistrar, nullptr) << dlerror();
  EXPECT_NE(pfnRegistrar()->Find(L"WEllipseDataSource", L"frame"), nullptr);
  auto* pfnEntry = reinterpret_cast<ITavloCmn_Component* (*)()>(dlsym(module, "CreateQuilCoreComponent"));
  ASSERT_NE(pfnEntry, nullptr) << dlerror();
  EXPECT_NE(pfnEntry(), nullptr);

  ASSERT_EQ(dlclose(module), 0) << dlerror();
  EXPECT_EQ(dlopen(ETC_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed after dlclose";
  EXPECT_EQ(pfnRegistrar()->Find(L"WEllipseDataSource", L"frame"), nullptr) << "the factory outlived its module";
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
    EXPECT_EQ(dlclose(*it), 0) << dlerror();
  }
}

#else

TEST(HostLibrariesFourOfFive, ModuleBringsTheToolBaseTheHostDoesNotLink) {
  ASSERT_EQ(MappedCopies("libBaseToolCore.so.1"), 0) << "this host must not link the tool base";
  void* module = dlopen(ETC_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << "dlopen: " << dlerror();
  for (const char* name : kHostLibraries) {
    EXPECT_EQ(MappedCopies(name), 1) << name << " is not mapped exactly once";
  }

  // The framework makes the data source through the module's factory, whose base class lives in
  // the library the module brought in.
  DataContext& frame = hostsim::Application::Instance().FrameContext();
  IDataSource* source = frame.CreateDataSource(L"WEllipseDataSource");
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->GetDataSourceName(), L"WEllipseDataSource");
  frame.DestroyAll();

  ASSERT_EQ(dlclose(module), 0) << dlerror();
  EXPECT_EQ(dlopen(ETC_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed after dlclose";
}

#endif

}  // namespace
