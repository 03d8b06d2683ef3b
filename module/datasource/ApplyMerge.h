// The merge of an apply loop: what WEllipseDataSource::MergeChangedData(ELLPATH&) writes into
// every selected record, decided once per apply instead of once per record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <VgxCore/BitFlags.h>
#include <VgxCore/Records.h>
#include <EllipseToolCore/EllipseRecords.h>
#include <datasource/Constants.h>
#include <EllipseToolCore/WEllipseDataSource.h>

namespace etc_detail {

/// Merges the data source's changed values into one record after another, leaving the records,
/// the flag sets and the values exactly as the same sequence of MergeChangedData calls would.
///
/// After one merge the data source is a fixed point of the merge: the clockwise exchange has been
/// made and the blank flags it clears are clear. The records that follow then all take the same
/// values, except where the record decides: a whole ellipse with one angle or none changed, whose
/// record's own angles may differ and then turn both angle flags on. A listener or a host call
/// may change the data source between two records (a property written from a notification, a
/// flag set through the pointer the data source hands out): the fields are compared with what
/// the plan was made from before every record, and a difference makes the next record go through
/// MergeChangedData itself and the plan be made again.
class ApplyMerge {
 public:
  explicit ApplyMerge(WEllipseDataSource& source) noexcept : m_Source(source) {}
  ApplyMerge(const ApplyMerge&) = delete;
  ApplyMerge& operator=(const ApplyMerge&) = delete;

  /// What `m_Source.MergeChangedData(r)` returns: always true.
  int Into(ELLPATH& r) {
    if (!m_bPlanned || !Unchanged()) {
      return Replan(r);
    }
    // Both angles at once, as one 64-bit word: the ones not changed are kept, the others set.
    unsigned char* const pAngles = reinterpret_cast<unsigned char*>(&r) + offsetof(ELLPATH, nStartAngle);
    std::uint64_t nAngles;
    std::memcpy(&nAngles, pAngles, sizeof nAngles);
    nAngles = (nAngles & m_nKeepAngles) | m_nSetAngles;
    if (m_bRecordDecides && static_cast<std::uint32_t>(nAngles) != static_cast<std::uint32_t>(nAngles >> 32)) {
      return Replan(r);
    }
    std::memcpy(pAngles, &nAngles, sizeof nAngles);
    if (m_bType) {
      r.bPie = m_bPie;
    }
    return 1;
  }

 private:
  // The fields the merge reads or writes, in the data source's order.
  struct Fields {
    WBitFlags changed;
    WBitFlags blank;
    EEllipseType eType;
    int bClockwise;
    std::int32_t nStartingAngle;
    std::int32_t nEndingAngle;
  };
  static_assert(std::has_unique_object_representations_v<WBitFlags>, "flag sets compare as bytes");
  static_assert(offsetof(ELLPATH, nEndAngle) == offsetof(ELLPATH, nStartAngle) + 4, "the angles are one word");
  static_assert(std::endian::native == std::endian::little, "the starting angle is the word's low half");

  [[nodiscard]] bool Unchanged() const noexcept {
    const WEllipseDataSource& s = m_Source;
    return std::memcmp(&s.m_ChangedFlags, &m_Fields.changed, sizeof(WBitFlags)) == 0 &&
           std::memcmp(&s.m_BlankFlags, &m_Fields.blank, sizeof(WBitFlags)) == 0 &&
           s.m_eEllipseType == m_Fields.eType && s.m_bClockwise == m_Fields.bClockwise &&
           s.m_nStartingAngle == m_Fields.nStartingAngle && s.m_nEndingAngle == m_Fields.nEndingAngle;
  }

  // This record through the data source's own merge, then the plan for the records after it,
  // from the fields as that merge left them.
  int Replan(ELLPATH& r) {
    const int nMerged = m_Source.MergeChangedData(r);
    const WEllipseDataSource& s = m_Source;
    m_Fields = Fields{s.m_ChangedFlags, s.m_BlankFlags, s.m_eEllipseType, s.m_bClockwise, s.m_nStartingAngle,
                      s.m_nEndingAngle};
    const bool bType = s.m_ChangedFlags.IsFlagSet(eChangedEllipseType) != 0;
    const bool bStarting = s.m_ChangedFlags.IsFlagSet(eChangedStartingAngle) != 0;
    const bool bEnding = s.m_ChangedFlags.IsFlagSet(eChangedEndingAngle) != 0;
    m_bPie = s.m_eEllipseType == ePie ? 1 : 0;
    std::uint32_t nEndAngle = static_cast<std::uint32_t>(MirrorAngle(s.m_nStartingAngle));
    std::uint32_t nStartAngle = static_cast<std::uint32_t>(MirrorAngle(s.m_nEndingAngle));
    const bool bWhole = bType && s.m_eEllipseType == eEllipse;
    // With both angles written the record has no say: every record gets the same pair.
    if (bWhole && bStarting && bEnding && nStartAngle != nEndAngle) {
      nStartAngle = kWholeEllipseObjectAngle;
      nEndAngle = kWholeEllipseObjectAngle;
    }
    constexpr std::uint64_t kLow = 0xFFFFFFFFU;
    m_nKeepAngles = (bEnding ? 0 : kLow) | (bStarting ? 0 : kLow << 32);
    m_nSetAngles = (bEnding ? std::uint64_t{nStartAngle} : 0) | (bStarting ? std::uint64_t{nEndAngle} << 32 : 0);
    m_bType = bType;
    m_bRecordDecides = bWhole && !(bStarting && bEnding);
    m_bPlanned = true;
    return nMerged;
  }

  WEllipseDataSource& m_Source;
  Fields m_Fields{};
  bool m_bPlanned = false;
  bool m_bRecordDecides = false;
  bool m_bType = false;
  std::int32_t m_bPie = 0;
  std::uint64_t m_nKeepAngles = ~std::uint64_t{0};
  std::uint64_t m_nSetAngles = 0;
};

}  // namespace etc_detail
