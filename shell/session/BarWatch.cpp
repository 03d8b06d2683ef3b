// SPDX-License-Identifier: Apache-2.0
// The bar's notifications, observed once and handed to the shell's listeners.
#include "session/BarWatch.h"

#include <algorithm>

#include "Text.h"

namespace shell {

// The observer set by Attach captures this object, so the bar must drop it before the object goes.
BarWatch::~BarWatch() {
  if (hostsim::PropertyBar* bar = m_Host.Bar()) {
    bar->SetNotifyObserver(nullptr);
  }
}

void BarWatch::Attach() {
  if (hostsim::PropertyBar* bar = m_Host.Bar()) {
    bar->SetNotifyObserver([this](const CString& name) { Notify(Narrow(name)); });
  }
}

int BarWatch::Listen(Listener listener) {
  // Numbers start at 1 and are not handed out again after a Remove.
  m_Listeners.emplace_back(++m_NextId, std::move(listener));
  return m_NextId;
}

void BarWatch::Remove(int id) {
  std::erase_if(m_Listeners, [id](const auto& entry) { return entry.first == id; });
}

void BarWatch::Notify(const std::string& name) const {
  // Listeners run while the vector is being walked, so none may call Listen or Remove from inside
  // its callback.
  for (const auto& [id, listener] : m_Listeners) {
    listener(name);
  }
}

}  // namespace shell
