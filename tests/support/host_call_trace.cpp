// SPDX-License-Identifier: Apache-2.0
// Stands in front of three stand-in host functions (the map registrations and the policy
// release): this executable's definitions take precedence over the shared library's, record the
// call while a recording is alive, and pass it on to the library's definition.
#include "support/host_call_trace.h"

#include <BaseToolCore/DataSourcePolicy.h>
#include <DataBinding/Reflectable.h>

#include "support/next_definition.h"

namespace test_support {
namespace {

struct State {
  bool bRecording = false;
  std::vector<MapCall> mapCalls;
  std::vector<PolicyRelease> releases;
};

State& Trace() {
  static State s_State;
  return s_State;
}

}  // namespace

Recording::Recording() {
  State& state = Trace();
  state.mapCalls.clear();
  state.releases.clear();
  state.bRecording = true;
}

Recording::~Recording() { Trace().bRecording = false; }

const std::vector<MapCall>& Recording::MapCalls() const { return Trace().mapCalls; }
const std::vector<PolicyRelease>& Recording::Releases() const { return Trace().releases; }

}  // namespace test_support

void IReflectable::_AddDelegate(const CString& name, const TvoUtils::DelegateMemento& delegate,
                                const runtime_type_base& type) {
  using Fn = void (*)(IReflectable*, const CString&, const TvoUtils::DelegateMemento&, const runtime_type_base&);
  static const Fn s_pfnNext = test_support::NextDefinition<Fn>(
      "_ZN12IReflectable12_AddDelegateERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEERKN8TvoUtils15"
      "DelegateMementoERK17runtime_type_base");
  if (test_support::Trace().bRecording) {
    test_support::Trace().mapCalls.push_back({test_support::MapCall::Kind::kDelegate, name, delegate, &type});
  }
  s_pfnNext(this, name, delegate, type);
}

void IReflectable::_AddType(const CString& name, const runtime_type_base& type) {
  using Fn = void (*)(IReflectable*, const CString&, const runtime_type_base&);
  static const Fn s_pfnNext = test_support::NextDefinition<Fn>(
      "_ZN12IReflectable8_AddTypeERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEERK17runtime_type_base");
  if (test_support::Trace().bRecording) {
    test_support::Trace().mapCalls.push_back({test_support::MapCall::Kind::kType, name, {}, &type});
  }
  s_pfnNext(this, name, type);
}

// The release is a member of an explicitly instantiated template, which cannot be defined a
// second time as a member; a plain function under its symbol name takes its place.
using PolicyRefCount = TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0>;
unsigned long TracedPolicyRelease(PolicyRefCount* pSelf) noexcept
    __asm__("_ZN8TvoUtils20solo_refcount_helperI21WBaseDataSourcePolicyLi0EE7ReleaseEv");

unsigned long TracedPolicyRelease(PolicyRefCount* pSelf) noexcept {
  using Fn = unsigned long (*)(PolicyRefCount*);
  static const Fn s_pfnNext =
      test_support::NextDefinition<Fn>("_ZN8TvoUtils20solo_refcount_helperI21WBaseDataSourcePolicyLi0EE7ReleaseEv");
  if (test_support::Trace().bRecording) {
    auto* pPolicy = dynamic_cast<WEllipseDataSourcePolicy*>(static_cast<WBaseDataSourcePolicy*>(pSelf));
    if (pPolicy != nullptr) {
      test_support::Trace().releases.push_back({pPolicy->GetPolicyType(), pSelf->GetRefCount() == 1});
    }
  }
  return s_pfnNext(pSelf);
}
