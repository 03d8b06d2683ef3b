// SPDX-License-Identifier: Apache-2.0
// Object nodes of a document and the graphics core's functions on them.
#pragma once

#include <cstdint>
#include <cstring>

#include <VgxCore/Api.h>

class IQuilDocComponent;
struct DISPOBJ;
namespace TvoUtl {
class ITaskProgress;
namespace Base {
/// The host's event class.
class Event;
}  // namespace Base
}  // namespace TvoUtl

/// The property number of an ellipse object's `ELLPATH` record.
inline constexpr unsigned int kEllipsePropId = 30;
/// The object kind of an ellipse node.
inline constexpr std::int32_t kObjectKindEllipse = 2;
/// The byte offset of the object kind in an object's record.
inline constexpr std::size_t kObjectKindOffset = 76;

/// An object node of a document. Its second member points to the object's record, which holds
/// the object kind as a 32-bit integer at byte 76.
struct WNodeHandle {
  void* m_pOwner;
  unsigned char* m_pRecord;
};

/// The object kind of `node`, read from its record. Inline, the host's choice: the contract gives
/// only where the kind lies.
inline std::int32_t GetObjectKind(const WNodeHandle* node) noexcept {
  std::int32_t kind;
  std::memcpy(&kind, node->m_pRecord + kObjectKindOffset, sizeof kind);
  return kind;
}

/// The address of `node`'s own property record number `nPropId`, or null. For `kEllipsePropId`
/// it is the node's `ELLPATH`, which may be read and changed in place.
VGXCORE_API void* GetObjectProp(WNodeHandle* node, unsigned int nPropId, unsigned int* pReserved);
/// A new copy of `node` that is not part of the document yet, or null.
VGXCORE_API WNodeHandle* OBJBackupObject(IQuilDocComponent* doc, WNodeHandle* node);
/// Destroys a copy that never entered the document.
VGXCORE_API int OBJDeleteObject(IQuilDocComponent* doc, WNodeHandle* node);
/// Builds `node`'s display.
VGXCORE_API DISPOBJ* CreateDisplay(IQuilDocComponent* doc, WNodeHandle* node, TvoUtl::ITaskProgress* progress);
