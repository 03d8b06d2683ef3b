// SPDX-License-Identifier: Apache-2.0
// Records alike: the one idea behind the read loop's and the apply loop's passing over most of a
// large selection. Apart from the exported classes because it reads the data source through its
// public members only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <VgxCore/BitFlags.h>
#include <VgxCore/Records.h>
#include <datasource/ValueWrites.h>

namespace etc_detail {

/// The last record a loop compared or merged, and the data source as it stood before that step.
/// A record alike it (the same angles and pie flag) met while the data source still stands as it
/// did, and still does after the step, gets the same outcome: the step need not be taken again.
/// The data source is seen through its flag sets, compared by their bytes, and its values
/// through the count of value writes on this thread.
class AlikeRecord {
 public:
  explicit AlikeRecord(WEllipseDataSource& source)
      : m_pChanged(source.GetChangedDataFlags()), m_pBlank(source.GetBlankDataFlags()), m_pWrites(&ValueWrites()) {}

  /// Remembers `r` and the data source as it stands, before a step is taken for `r`.
  void Remember(const ELLPATH& r) noexcept {
    std::memcpy(m_Fields, Fields(r), kFieldsSize);
    std::memcpy(&m_Changed, m_pChanged, sizeof(WBitFlags));
    std::memcpy(&m_Blank, m_pBlank, sizeof(WBitFlags));
    m_nWrites = *m_pWrites;
    m_bKept = false;
  }
  /// After the step: the record is kept for the records alike it only when the step left the
  /// data source as it found it.
  void KeepIfSourceUnchanged() noexcept { m_bKept = SourceUnchanged(); }
  /// Forgets the record: nothing is alike it until the next Remember.
  void Forget() noexcept { m_bKept = false; }

  /// True when a record is kept, `r` is alike it and the data source still stands as it did.
  [[nodiscard]] bool Matches(const ELLPATH& r) const noexcept {
    return m_bKept && std::memcmp(Fields(r), m_Fields, kFieldsSize) == 0 && SourceUnchanged();
  }

  /// The fields a step reads and writes: both angles and the pie flag; the bytes before them are
  /// the graphics core's, never touched.
  static unsigned char* Fields(ELLPATH& r) noexcept { return reinterpret_cast<unsigned char*>(&r) + kFieldsOffset; }
  static const unsigned char* Fields(const ELLPATH& r) noexcept {
    return reinterpret_cast<const unsigned char*>(&r) + kFieldsOffset;
  }
  static constexpr std::size_t kFieldsOffset = offsetof(ELLPATH, nStartAngle);
  static constexpr std::size_t kFieldsSize = sizeof(ELLPATH) - kFieldsOffset;
  static_assert(offsetof(ELLPATH, bPie) + sizeof(ELLPATH::bPie) == sizeof(ELLPATH), "the pie flag ends the record");

 private:
  [[nodiscard]] bool SourceUnchanged() const noexcept {
    return *m_pWrites == m_nWrites && std::memcmp(m_pChanged, &m_Changed, sizeof(WBitFlags)) == 0 &&
           std::memcmp(m_pBlank, &m_Blank, sizeof(WBitFlags)) == 0;
  }

  const WBitFlags* m_pChanged;
  const WBitFlags* m_pBlank;
  const std::uint64_t* m_pWrites;
  bool m_bKept = false;
  unsigned char m_Fields[kFieldsSize]{};
  WBitFlags m_Changed;
  WBitFlags m_Blank;
  std::uint64_t m_nWrites = 0;
};

}  // namespace etc_detail
