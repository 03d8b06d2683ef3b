// SPDX-License-Identifier: Apache-2.0
// Loading the module into the stand-in host as a host does, and binding the property bar to it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <DataBinding/DataSource.h>
#include <hostsim/PropertyBar.h>

class ITavloCmn_Component;

namespace shell {

/// The module's library, its component, the data source the framework made from it and the bar
/// bound to that data source. At most one load at a time.
class ModuleHost {
 public:
  ModuleHost() = default;
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;
  /// Unloads what is still loaded.
  ~ModuleHost();

  /// `dlopen`s `path` through the descriptor its checks read, creates the component through "CreateQuilCoreComponent",
  /// lets the framework initialise the listeners, creates "WEllipseDataSource" in the frame's context and binds the
  /// fourteen properties and three commands, then reads each property once, as a bar shows its
  /// values. On failure it undoes what it did and says why.
  std::optional<std::string> Load(const std::filesystem::path& path);

  /// Destroys the bar and the frame's data sources and `dlclose`s the module. Says so when the
  /// library is still in the process afterwards.
  std::optional<std::string> Unload();

  /// Hands the values written with immediate mode off to the data source's policy, as the host
  /// does through the data source's exported `ApplyChanges`: immediate mode is on for the call
  /// and back as it was afterwards. Says why when the module does not export it.
  std::optional<std::string> ApplyChanges();

  [[nodiscard]] bool IsLoaded() const { return m_pLibrary != nullptr; }
  [[nodiscard]] hostsim::PropertyBar* Bar() { return m_Bar ? &m_Bar->bar : nullptr; }
  [[nodiscard]] IDataSource* Source() const { return m_pSource; }

  /// libEllipseToolCore.so in the folder of the running executable, or else the installed module
  /// in the library folder beside it.
  static std::filesystem::path DefaultModulePath();

 private:
  /// Opens the file at m_Path once, checks it and maps that very file; why not, or null.
  std::optional<std::string> MapCheckedFile();
  /// The module's entry point, defined in the mapped file itself; null with `why` when there is none.
  void* EntryPoint(std::string* why) const;
  /// Binds the bar to every property and command and reads each property once; why not, or null.
  std::optional<std::string> BindBar();

  void* m_pLibrary = nullptr;
  ITavloCmn_Component* m_pComponent = nullptr;
  IDataSource* m_pSource = nullptr;
  // The bar is not final yet has virtual functions; as a member it is destroyed as exactly
  // itself, which clang accepts where a delete or a direct destructor call draws a warning.
  struct OwnedBar {
    explicit OwnedBar(IDataSource* source) : bar(source) {}
    hostsim::PropertyBar bar;
  };
  std::optional<OwnedBar> m_Bar;
  std::filesystem::path m_Path;
  // The module's file as it was checked and loaded, open while it is loaded.
  int m_nFile = -1;
  // The file was a library of the process before the load (then it is not the module).
  bool m_bWasLoaded = false;
};

}  // namespace shell
