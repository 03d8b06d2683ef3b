// SPDX-License-Identifier: Apache-2.0
// The registered name of a data-source class, from its run-time type name.
#include <binding/DataSourceTemplateMembers.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace etc_detail {

CString RegisteredNameFromTypeName(const char* typeName) {
  // This platform's run-time names are mangled; others spell a class as "class Name".
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeName, nullptr, nullptr, &status), std::free);
  std::string_view name = status == 0 && demangled ? std::string_view(demangled.get()) : std::string_view(typeName);
  for (std::string_view prefix : {std::string_view("class "), std::string_view("struct ")}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  return CString(name.begin(), name.end());
}

}  // namespace etc_detail
