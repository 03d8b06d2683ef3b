// SPDX-License-Identifier: Apache-2.0
// The one observer of the bar's notifications: it hands each notified property name to every listener.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "session/ModuleHost.h"

namespace shell {

/// The bar allows one observer; the shell has several readers of what it notifies (`watch`, the
/// page's event stream), so this one owns it and passes the names on, in the order they came.
class BarWatch {
 public:
  using Listener = std::function<void(const std::string& name)>;

  explicit BarWatch(ModuleHost& host) : m_Host(host) {}
  BarWatch(const BarWatch&) = delete;
  BarWatch& operator=(const BarWatch&) = delete;
  ~BarWatch();

  /// Observes the bar now bound, if any; again after every load, since each load makes a new bar.
  void Attach();
  /// Adds a listener, called for every notification from now on; the number removes it.
  int Listen(Listener listener);
  void Remove(int id);

 private:
  void Notify(const std::string& name) const;

  ModuleHost& m_Host;
  std::vector<std::pair<int, Listener>> m_Listeners;
  int m_NextId = 0;
};

}  // namespace shell
