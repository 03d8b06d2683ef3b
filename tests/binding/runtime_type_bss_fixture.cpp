// SPDX-License-Identifier: Apache-2.0
// A library whose descriptor-shaped object is built at load: the section check must reject it.
#include <cstdlib>

namespace runtime_type_detail {

struct Probe {
  Probe() noexcept : m_nValue(std::rand()) {}
  int m_nValue;
};

// Shaped like the real descriptor holder, but dynamically initialised.
template <class T>
struct Instance {
  static const Probe kObject;
};
template <class T>
const Probe Instance<T>::kObject{};

template struct Instance<int>;

}  // namespace runtime_type_detail
