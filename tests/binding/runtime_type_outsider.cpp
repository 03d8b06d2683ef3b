// SPDX-License-Identifier: Apache-2.0
// Must not compile: OUTSIDER_TYPE names a type without a descriptor.
#include <binding/RuntimeType.h>

const runtime_type_base& g_outsider = RuntimeType<OUTSIDER_TYPE>();
