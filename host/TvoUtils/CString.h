// SPDX-License-Identifier: Apache-2.0
// The wide-character string in which every name, keyword and text crosses the host interfaces.
#pragma once

#include <string>

/// A wide string; operations that take a plain pointer take its null-terminated characters.
using CString = std::wstring;
