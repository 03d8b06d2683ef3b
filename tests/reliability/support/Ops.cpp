// SPDX-License-Identifier: Apache-2.0
// Operations of a session: their names, their text, random generation and the byte format of the fuzzer.
#include "Ops.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace test_support {
namespace {

// Own bounded draws: the standard distributions differ between libraries, and a corpus made with
// one compiler must mean the same sessions with another.
std::uint64_t Below(std::mt19937_64& rng, std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
// Draws from 0 to 99, so 0 percent never holds and 100 always does. One number is taken from the
// generator whatever the answer, which keeps later draws in step.
bool Chance(std::mt19937_64& rng, unsigned percent) { return Below(rng, 100) < percent; }
// Keeps the top 53 bits, as many as a double's significand holds, and scales them by 2 to the
// power -53. The result is exact and lies in [0, 1): 0 can come up, 1 cannot.
double Unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }
// The table's length is deduced from the array. An entry listed twice is twice as likely, which is
// how some tables below weight their values.
template <class T, std::size_t N>
const T& Pick(std::mt19937_64& rng, const T (&table)[N]) {
  return table[Below(rng, N)];
}

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Whole and quarter turns, their neighbours one unit away and both ends of the 32-bit range, as a
// record's integer fields can hold them.
const std::int32_t kRecordAngles[] = {0, 90000000, 180000000, 270000000,  360000000, -90000000, 45000000,
                                      1, -1,       359999999, -360000000, kMax32,    kMin32,    720000000};

// Besides ordinary angles this holds NaN, both infinities, negative zero and the smallest
// denormal. 2147.483647 and -2147.483648 are kMax32 and kMin32 divided by a million, so scaling by
// a million lands on the edge of the integer range, and 2147.4836475 falls half a unit past it.
const double kAngles[] = {0.0, 45.0, 90.0, -90.0, 270.0, 359.9999995, -45.25, 360.0, -360.0, 400.0, -400.0, 720.0, 1e9,
                          -1e9, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), -0.0,
                          std::numeric_limits<double>::denorm_min(), 2147.483647, 2147.4836475, -2147.483648, 0.0000005,
                          -0.0000005, 0.0000004999, 123.456789,
                          // Just past the limits the table below sets, where clamping decides.
                          -360.0004, 360.0004, 180.0001, -180.0001, 45.4996, 89.9999996, -0.0004};

// Both the lower and the upper limit are drawn from this one table, independently, so a session
// can set a minimum that lies above the maximum.
const double kLimits[] = {-360.0,
                          360.0,
                          0.0,
                          -0.0,
                          180.0,
                          -180.0,
                          90.0,
                          45.5,
                          1e12,
                          -1e12,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          3000.0,
                          -3000.0};

// Half the entries are a plain 0 or 1; the others are integers that are no ordinary flag value.
const std::int32_t kClockwise[] = {0, 1, 1, 0, 2, -1, kMin32, kMax32};

// Keywords, their near misses in letter case and spacing, and strings that are no keyword at all.
const wchar_t* const kKeywords[] = {
    L"EllipseType", L"ArcType",  L"PieType",  L"ellipsetype", L"ARCTYPE",      L"Pietype",   L"",
    L"Ellipse",     L"ArcType ", L" PieType", L"Arc",         L"\x0391rcType", L"PieType\n", L"EllipseTypeEllipseType"};

std::string Narrow(const CString& text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != L'"' && c != L'\\') {
      out += static_cast<char>(c);
    } else {
      // The longest escape is three characters, eight hexadecimal digits, a brace and the
      // terminator, 13 bytes in all.
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

// Non-finite values are spelled out by hand because printf may add a sign or a payload to NaN,
// depending on the library. Seventeen significant digits are enough to read any finite double back
// unchanged, and negative zero keeps its sign as "-0".
std::string DoubleText(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The "int " prefix matters: a double of 45 prints as a bare "45", and without the prefix an int
// sent to the same property would look identical in a log.
std::string ValueText(const hostsim::Value& value) {
  if (const int* n = std::get_if<int>(&value)) {
    return "int " + std::to_string(*n);
  }
  if (const double* d = std::get_if<double>(&value)) {
    return DoubleText(*d);
  }
  return "\"" + Narrow(std::get<CString>(value)) + "\"";
}

// The meaning of `b` depends on the verdict: an on/off flag, a three-way choice, or a number in
// which any negative value means "auto".
std::string VerdictText(std::int32_t which, std::int32_t b) {
  // Random sessions draw only 0 to 2 here, but DecodeOps passes on any 32-bit number, hence the
  // fourth answer.
  const auto tri = [b] { return b == 0 ? "auto" : b == 1 ? "on" : b == 2 ? "off" : "(invalid)"; };
  switch (static_cast<Verdict>(which)) {
    case Verdict::kPickState:
      return std::string("host pick-state ") + (b != 0 ? "on" : "off");
    case Verdict::kFollowingState:
      return std::string("host state ") + (b != 0 ? "following" : "other");
    case Verdict::kFriendly:
      return std::string("host friendly ") + tri();
    case Verdict::kValidSelection:
      return std::string("host valid ") + tri();
    case Verdict::kSelectionType:
      return "host selection-type " + (b < 0 ? std::string("auto") : std::to_string(b));
    case Verdict::kStateMachine:
      return std::string("host state-machine ") + (b != 0 ? "on" : "none");
    case Verdict::kSelectionInfo:
      return std::string("host selection-info ") + (b != 0 ? "on" : "none");
    case Verdict::kSelectionObject:
      return std::string("host selection-object ") + (b != 0 ? "on" : "none");
    // The switch has no default, so a compiler can warn when a new verdict lacks a text. Numbers
    // outside the enumeration also end at the "host ?" below.
    case Verdict::kCount:
      break;
  }
  return "host ?";
}

const char* OnOff(std::int32_t a) { return a != 0 ? "on" : "off"; }

hostsim::Value RandomValue(std::mt19937_64& rng, int property) {
  // Now and then a value of the wrong kind, which the bar must refuse before any call.
  if (Chance(rng, 4)) {
    // The draw does not look at the property, so one time in three it yields the property's own
    // kind after all.
    switch (Below(rng, 3)) {
      case 0:
        return static_cast<int>(Pick(rng, kClockwise));
      case 1:
        return Pick(rng, kAngles);
      default:
        return CString(Pick(rng, kKeywords));
    }
  }
  switch (ValueKindOf(property)) {
    case 0:
      return static_cast<int>(Pick(rng, kClockwise));
    case 2:
      return CString(Pick(rng, kKeywords));
    default:
      break;
  }
  // Properties 11 and 12 are the minimum and maximum angle; they take their table values from
  // kLimits instead of kAngles.
  const bool bLimit = property == 11 || property == 12;
  switch (Below(rng, 4)) {
    case 0:
      // Uniform over [-800, 800), so both values inside the usual -360 to 360 and values well
      // outside it come up.
      return (Unit(rng) - 0.5) * 1600.0;
    case 1:
      // A whole number of degrees, sent as an int: the bar widens it.
      return static_cast<int>(Below(rng, 721)) - 360;
    // Catches rolls 2 and 3, so half of the angles come from a table of edge cases.
    default:
      return bLimit ? Pick(rng, kLimits) : Pick(rng, kAngles);
  }
}

// The properties that a user writes most, a little more often than the read-only ones.
int RandomProperty(std::mt19937_64& rng) {
  // Must list the same indexes as IsWritable.
  static const int kWritable[] = {0, 5, 7, 9, 11, 12};
  // The other 15 percent range over all 14 properties, 8 of them read-only, so about 9 sets in 100
  // go to a property that cannot be written.
  return Chance(rng, 85) ? Pick(rng, kWritable) : static_cast<int>(Below(rng, kPropertyCount));
}

// Draws a size band first and then a count within it: 5 percent empty, 55 percent 1 to 8, 28
// percent 9 to 64, 10 percent 65 to 1000 and 2 percent 1001 to kMaxNodes. Large documents are
// slow, so they are rare. The last band needs kMaxNodes to be above 1000.
std::int32_t RandomNodeCount(std::mt19937_64& rng) {
  const std::uint64_t roll = Below(rng, 100);
  if (roll < 5) {
    return 0;
  }
  if (roll < 60) {
    return static_cast<std::int32_t>(1 + Below(rng, 8));
  }
  if (roll < 88) {
    return static_cast<std::int32_t>(9 + Below(rng, 56));
  }
  if (roll < 98) {
    return static_cast<std::int32_t>(65 + Below(rng, 936));
  }
  return static_cast<std::int32_t>(1001 + Below(rng, kMaxNodes - 1000));
}

// Picks a kind by weight and then fills in just the operands that kind uses. Observe is absent
// from the weights because RandomOps inserts it itself. The order of the draws is part of the
// result: adding or moving one changes the session that a given seed produces.
Op RandomOp(std::mt19937_64& rng) {
  struct Weight {
    OpKind kind;
    unsigned weight;
  };
  static const Weight kWeights[] = {
      {OpKind::kNewDocument, 5},    {OpKind::kCloseDocument, 2}, {OpKind::kAddNodes, 3},
      {OpKind::kSelect, 14},        {OpKind::kSet, 26},          {OpKind::kInvoke, 5},
      {OpKind::kUndo, 6},           {OpKind::kRedo, 4},          {OpKind::kVerdict, 7},
      {OpKind::kRaise, 4},          {OpKind::kImmediate, 4},     {OpKind::kApply, 2},
      {OpKind::kPrefsAvailable, 1}, {OpKind::kPrefsWrite, 3},    {OpKind::kRereadAtOnce, 2},
      {OpKind::kEventsAtOnce, 2},   {OpKind::kFault, 3},         {OpKind::kFlush, 4},
      {OpKind::kRecreateSource, 1}};
  unsigned total = 0;
  for (const Weight& w : kWeights) {
    total += w.weight;
  }
  // Walks the table, subtracting weights until the roll falls inside one. A roll of 8 fails
  // against 5 and leaves 3, fails against 2 and leaves 1, and is below 3, so it picks kAddNodes.
  // The roll is below the total, so some entry always matches.
  std::uint64_t roll = Below(rng, total);
  Op op;
  for (const Weight& w : kWeights) {
    if (roll < w.weight) {
      op.kind = w.kind;
      break;
    }
    roll -= w.weight;
  }
  switch (op.kind) {
    case OpKind::kNewDocument:
      op.a = RandomNodeCount(rng);
      // The low 32 bits of the draw, negative values included, serve as the seed that NodesFor
      // expands into nodes.
      op.b = static_cast<std::int32_t>(rng());
      break;
    case OpKind::kAddNodes:
      op.a = static_cast<std::int32_t>(1 + Below(rng, 6));
      op.b = static_cast<std::int32_t>(rng());
      break;
    case OpKind::kSelect: {
      const std::uint64_t roll2 = Below(rng, 100);
      // Mode 1 selects all, 2 selects none and 0 selects the listed positions; the list is filled
      // for mode 0 only.
      op.a = roll2 < 15 ? 1 : roll2 < 23 ? 2 : 0;
      if (op.a == 0) {
        // At most 46 entries, within the 63 that DecodeOps can read back. Positions may repeat.
        const std::uint64_t count = Chance(rng, 90) ? 1 + Below(rng, 6) : 7 + Below(rng, 40);
        for (std::uint64_t i = 0; i < count; ++i) {
          op.list.push_back(static_cast<std::int32_t>(Below(rng, 64)));
        }
      }
      break;
    }
    case OpKind::kSet:
      op.a = RandomProperty(rng);
      // The property has to be chosen first, since it decides which kind of value is drawn.
      op.value = RandomValue(rng, op.a);
      break;
    case OpKind::kInvoke:
      op.a = static_cast<std::int32_t>(Below(rng, 3));
      break;
    case OpKind::kVerdict:
      op.a = static_cast<std::int32_t>(Below(rng, static_cast<std::uint64_t>(Verdict::kCount)));
      switch (static_cast<Verdict>(op.a)) {
        case Verdict::kFriendly:
        case Verdict::kValidSelection:
          op.b = static_cast<std::int32_t>(Below(rng, 3));
          break;
        case Verdict::kSelectionType:
          // Gives -1 to 3, where -1 stands for "auto".
          op.b = static_cast<std::int32_t>(Below(rng, 5)) - 1;
          break;
        case Verdict::kStateMachine:
        case Verdict::kSelectionInfo:
        case Verdict::kSelectionObject:
          op.b = Chance(rng, 60) ? 1 : 0;
          break;
        default:
          op.b = static_cast<std::int32_t>(Below(rng, 2));
          break;
      }
      break;
    case OpKind::kRaise:
      op.a = static_cast<std::int32_t>(Below(rng, EventNames().size()));
      break;
    case OpKind::kImmediate:
      op.a = Chance(rng, 55) ? 1 : 0;
      break;
    case OpKind::kPrefsAvailable:
      op.a = Chance(rng, 60) ? 1 : 0;
      break;
    case OpKind::kPrefsWrite:
      // Operands in braces are evaluated left to right, so a seed gives the same four numbers with
      // every compiler. As arguments of a function call their order would be unspecified.
      op.list = {static_cast<std::int32_t>(Below(rng, 3)), static_cast<std::int32_t>(Below(rng, 2)),
                 Pick(rng, kRecordAngles), Pick(rng, kRecordAngles)};
      break;
    case OpKind::kRereadAtOnce:
    case OpKind::kEventsAtOnce:
      op.a = static_cast<std::int32_t>(Below(rng, 2));
      break;
    case OpKind::kFault:
      op.a = static_cast<std::int32_t>(Below(rng, 64));
      // A mask of three independent faults, which ToString names; 0 means none.
      op.b = static_cast<std::int32_t>(Below(rng, 8));
      break;
    default:
      break;
  }
  return op;
}

// Decodes integers with the low byte first, whatever the byte order of the machine. It borrows the
// buffer, which must outlive it.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(size) {}
  [[nodiscard]] bool More() const { return m_nAt < m_nSize; }
  // Past the end every byte reads as zero, so a cut-off operation still decodes.
  std::uint8_t U8() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
  std::uint16_t U16() {
    // The low half is read in a statement of its own because each read moves the position; within
    // one expression the two reads could happen in either order. Bytes 34 12 give 0x1234.
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::uint64_t U64() {
    const std::uint64_t lo = U32();
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return lo | (static_cast<std::uint64_t>(U32()) << 32);
  }

 private:
  const std::uint8_t* m_pData;
  std::size_t m_nSize;
  std::size_t m_nAt = 0;
};

// The counterpart of Reader: the low byte goes first, and each call keeps only as many low bits as
// its name says, dropping the rest silently.
class Writer {
 public:
  void U8(std::uint32_t v) { m_Bytes.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  std::vector<std::uint8_t> m_Bytes;
};

// A fuzzed session is kept to a length that runs in milliseconds.
constexpr std::size_t kMaxDecodedOps = 512;
// A node count below this is one byte; this byte announces a count in the next two.
constexpr std::uint8_t kLargeCount = 0xF0;

}  // namespace

// Expands a count and a seed into the same nodes on every call, so an operation needs to carry two
// numbers instead of a whole document. A negative count gives no nodes and a large one is cut to
// kMaxNodes.
std::vector<NodeSpec> NodesFor(std::int32_t count, std::int32_t seed) {
  // The seed passes through an unsigned 32-bit type so that a negative one is not sign-extended,
  // and the arithmetic wraps. The count is mixed in as given, so a document of 4 nodes is not one
  // of 3 with a node added.
  std::mt19937_64 rng(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) * 0x9E3779B97F4A7C15ULL +
                      static_cast<std::uint64_t>(count));
  std::vector<NodeSpec> nodes;
  const std::int32_t n = count < 0 ? 0 : count > kMaxNodes ? kMaxNodes : count;
  nodes.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    NodeSpec spec;
    // Mostly an edge case from the table, otherwise any value from -720000000 to 720000000, both
    // included.
    const auto angle = [&rng] {
      return Chance(rng, 60) ? Pick(rng, kRecordAngles) : static_cast<std::int32_t>(Below(rng, 1440000001)) - 720000000;
    };
    // Of 100 nodes about 15 are no ellipse, 25 are whole ellipses, 35 have two separately drawn
    // angles and 25 are pies.
    const std::uint64_t roll = Below(rng, 100);
    if (roll < 15) {
      spec.bEllipse = false;
    } else if (roll < 40) {
      spec.nStart = spec.nEnd = angle();  // a whole ellipse
    } else if (roll < 75) {
      spec.nStart = angle();
      spec.nEnd = angle();
    } else {
      spec.nStart = angle();
      // A fifth of the pies get equal angles on purpose, the case in which a node marked as a pie
      // has the angles of a whole ellipse.
      spec.nEnd = Chance(rng, 20) ? spec.nStart : angle();
      spec.bPie = true;
    }
    nodes.push_back(spec);
  }
  return nodes;
}

// The position in this list is the property's number, which IsWritable, ValueKindOf and
// RandomValue use as a literal. Reordering the names means changing those too.
const std::vector<CString>& PropertyNames() {
  static constexpr auto kNames = std::to_array<const wchar_t*>(
      {L"ActiveEllipseType", L"EllipseItemEnable", L"EllipseTypeBlank", L"PieTypeBlank", L"ArcTypeBlank",
       L"ClockwiseChecked", L"ClockwiseEnable", L"StartingAngle", L"StartingAngleBlank", L"EndingAngle",
       L"EndingAngleBlank", L"MinStartingEndingAngle", L"MaxStartingEndingAngle", L"AngleUnit"});
  // Stops the build when a name is added without raising kPropertyCount; this is why the names sit
  // in a constexpr array before they become strings.
  static_assert(kNames.size() == kPropertyCount);
  static const std::vector<CString> names(kNames.begin(), kNames.end());
  return names;
}

// RandomOp and DecodeOps write the number of commands as a literal 3, so a new command must be
// added there as well.
const std::vector<CString>& CommandNames() {
  static const std::vector<CString> names = {L"EllipseTypeApplyAsDefault", L"StartingEndingAngleApplyAsDefault",
                                             L"ClockwiseApplyAsDefault"};
  return names;
}

// The last two are a known name in the wrong letter case and a name that matches nothing.
const std::vector<CString>& EventNames() {
  static const std::vector<CString> names = {L"SelectionChange", L"NewDocument", L"CloseDocument", L"selectionchange",
                                             L"NoSuchEvent"};
  return names;
}

bool IsWritable(int index) {
  return index == 0 || index == 5 || index == 7 || index == 9 || index == 11 || index == 12;
}

// Returns 0 for an int, 1 for a double and 2 for a string. Indexes not named here, the read-only
// properties among them, count as ints.
int ValueKindOf(int index) {
  if (index == 0) {
    return 2;
  }
  if (index == 7 || index == 9 || index == 11 || index == 12) {
    return 1;
  }
  return 0;
}

std::string ToString(const Op& op) {
  switch (op.kind) {
    case OpKind::kNewDocument:
      return "new document, " + std::to_string(op.a) + " nodes #" + std::to_string(op.b);
    case OpKind::kCloseDocument:
      return "close document";
    case OpKind::kAddNodes:
      return "add " + std::to_string(op.a) + " nodes #" + std::to_string(op.b);
    case OpKind::kSelect: {
      if (op.a == 1) {
        return "select all";
      }
      if (op.a == 2) {
        return "select none";
      }
      std::string text = "select positions";
      for (const std::int32_t i : op.list) {
        text += " " + std::to_string(i);
      }
      return text;
    }
    case OpKind::kSet: {
      // The remainder keeps the index inside the table even for an operand out of range, so any
      // operation can be printed.
      const std::size_t index = static_cast<std::size_t>(op.a) % PropertyNames().size();
      return "set " + Narrow(PropertyNames()[index]) + " " + ValueText(op.value);
    }
    case OpKind::kInvoke:
      return "do " + Narrow(CommandNames()[static_cast<std::size_t>(op.a) % CommandNames().size()]);
    case OpKind::kUndo:
      return "undo";
    case OpKind::kRedo:
      return "redo";
    case OpKind::kVerdict:
      return VerdictText(op.a, op.b);
    case OpKind::kRaise:
      return "event " + Narrow(EventNames()[static_cast<std::size_t>(op.a) % EventNames().size()]);
    case OpKind::kImmediate:
      return std::string("immediate ") + OnOff(op.a);
    case OpKind::kApply:
      return "apply changes";
    case OpKind::kPrefsAvailable:
      return std::string("prefs available ") + OnOff(op.a);
    case OpKind::kPrefsWrite: {
      std::string text = "prefs written elsewhere:";
      for (const std::int32_t v : op.list) {
        text += " " + std::to_string(v);
      }
      return text;
    }
    case OpKind::kRereadAtOnce:
      return std::string("bar re-reads at once ") + OnOff(op.a);
    case OpKind::kEventsAtOnce:
      return std::string("selection events at once ") + OnOff(op.a);
    case OpKind::kFault: {
      std::string text = "fault at position " + std::to_string(op.a) + ":";
      text += (op.b & 1) != 0 ? " backup-fails" : "";
      text += (op.b & 2) != 0 ? " copy-without-record" : "";
      text += (op.b & 4) != 0 ? " no-record" : "";
      return (op.b & 7) == 0 ? text + " none" : text;
    }
    case OpKind::kFlush:
      return "bar flush";
    case OpKind::kObserve:
      return "observe";
    case OpKind::kRecreateSource:
      return "recreate data source";
    case OpKind::kCount:
      break;
  }
  return "?";
}

// Numbers the steps from 1, one indented line for each.
std::string ToString(const std::vector<Op>& ops) {
  std::string text;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    text += "  " + std::to_string(i + 1) + ". " + ToString(ops[i]) + "\n";
  }
  return text;
}

// `steps` counts observes as well. The loop can overshoot by one, because an operation and its
// observe are added together, and a final observe follows: with 10 steps, a session that reaches 9
// can grow to 11 and end at 12.
std::vector<Op> RandomOps(std::mt19937_64& rng, std::size_t steps) {
  std::vector<Op> ops;
  ops.reserve(steps * 2);
  if (Chance(rng, 80)) {
    Op first;
    first.kind = OpKind::kNewDocument;
    first.a = RandomNodeCount(rng);
    first.b = static_cast<std::int32_t>(rng());
    ops.push_back(first);
  }
  while (ops.size() < steps) {
    ops.push_back(RandomOp(rng));
    if (Chance(rng, 70)) {
      ops.push_back(Op{});  // observe
    }
  }
  // Ends every session with an observe, even when the last random operation drew none.
  ops.push_back(Op{});
  return ops;
}

// Accepts any bytes at all: remainders and masks bring most operands into range, and a missing
// tail reads as zeros. Empty input gives an empty session. The end of input is checked only
// between operations.
std::vector<Op> DecodeOps(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  std::vector<Op> ops;
  while (in.More() && ops.size() < kMaxDecodedOps) {
    Op op;
    // The numeric order of OpKind is part of the byte format. Inserting a kind in the middle would
    // give stored inputs a different meaning.
    op.kind = static_cast<OpKind>(in.U8() % static_cast<unsigned>(OpKind::kCount));
    switch (op.kind) {
      case OpKind::kNewDocument:
      case OpKind::kAddNodes: {
        // Most byte values give a small document, so that a fuzzed session stays quick; the
        // large ones follow an escape byte.
        const std::uint8_t small = in.U8();
        // Values 0 to 239 are the count itself. All 16 values from 0xF0 up announce two more
        // bytes, so F0 E8 03 means 1000 nodes.
        op.a = small < kLargeCount ? small : static_cast<std::int32_t>(in.U16() % (kMaxNodes + 1));
        op.b = static_cast<std::int32_t>(in.U32());
        break;
      }
      case OpKind::kSelect: {
        op.a = in.U8() % 3;
        // The list is read even for "all" and "none", which keeps the layout the same for every
        // mode.
        const unsigned count = in.U8() % 64;
        for (unsigned i = 0; i < count; ++i) {
          op.list.push_back(in.U16());
        }
        break;
      }
      case OpKind::kSet: {
        op.a = in.U8() % kPropertyCount;
        // This tag picks the value's type without regard to the property, so mismatched kinds
        // reach the bar from here too.
        switch (in.U8() % 4) {
          case 0:
            op.value = static_cast<int>(in.U32());
            break;
          case 1: {
            const std::uint64_t bits = in.U64();
            double d;
            // Copies the bit pattern, so every double can occur, including each NaN and the
            // denormals.
            std::memcpy(&d, &bits, sizeof d);
            op.value = d;
            break;
          }
          case 2:
            // Only the index is stored, so the order of kKeywords belongs to the byte format too.
            op.value = CString(kKeywords[in.U8() % std::size(kKeywords)]);
            break;
          default: {
            const unsigned length = in.U8() % 32;
            CString text;
            for (unsigned i = 0; i < length; ++i) {
              text += static_cast<wchar_t>(in.U8());
            }
            op.value = text;
            break;
          }
        }
        break;
      }
      case OpKind::kInvoke:
        op.a = in.U8() % 3;
        break;
      case OpKind::kVerdict:
        op.a = in.U8() % static_cast<unsigned>(Verdict::kCount);
        // Kept at the full 32 bits, so values outside a verdict's usual range are tried as well.
        op.b = static_cast<std::int32_t>(in.U32());
        break;
      case OpKind::kRaise:
        op.a = static_cast<std::int32_t>(in.U8() % EventNames().size());
        break;
      case OpKind::kImmediate:
      case OpKind::kPrefsAvailable:
      case OpKind::kRereadAtOnce:
      case OpKind::kEventsAtOnce:
        op.a = in.U8() & 1;
        break;
      case OpKind::kPrefsWrite:
        for (int i = 0; i < 4; ++i) {
          op.list.push_back(static_cast<std::int32_t>(in.U32()));
        }
        break;
      case OpKind::kFault:
        op.a = in.U16();
        op.b = in.U8() & 7;
        break;
      default:
        break;
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

// Writes the layout that DecodeOps reads, field by field; a change to one needs the same change in
// the other. An operation survives the round trip only if its operands fit: at most 63 positions,
// each below 65536, and at most 31 characters of free text, each below 256.
std::vector<std::uint8_t> EncodeOps(const std::vector<Op>& ops) {
  Writer out;
  for (const Op& op : ops) {
    out.U8(static_cast<std::uint32_t>(op.kind));
    switch (op.kind) {
      case OpKind::kNewDocument:
      case OpKind::kAddNodes:
        // A negative count or one of 240 and more cannot be a single byte, as the decoder would
        // take it for the escape. 300 is written as F0 2C 01.
        if (op.a >= 0 && op.a < kLargeCount) {
          out.U8(static_cast<std::uint32_t>(op.a));
        } else {
          out.U8(kLargeCount);
          out.U16(static_cast<std::uint32_t>(op.a));
        }
        out.U32(static_cast<std::uint32_t>(op.b));
        break;
      case OpKind::kSelect:
        out.U8(static_cast<std::uint32_t>(op.a));
        out.U8(static_cast<std::uint32_t>(op.list.size()));
        for (const std::int32_t i : op.list) {
          out.U16(static_cast<std::uint32_t>(i));
        }
        break;
      case OpKind::kSet:
        out.U8(static_cast<std::uint32_t>(op.a));
        if (const int* n = std::get_if<int>(&op.value)) {
          out.U8(0);
          out.U32(static_cast<std::uint32_t>(*n));
        } else if (const double* d = std::get_if<double>(&op.value)) {
          std::uint64_t bits;
          std::memcpy(&bits, d, sizeof bits);
          out.U8(1);
          out.U64(bits);
        } else {
          const CString& text = std::get<CString>(op.value);
          // One past the last keyword stands for "not found".
          std::size_t index = std::size(kKeywords);
          for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
            if (text == kKeywords[i]) {
              index = i;
              break;
            }
          }
          // Keywords go out as an index, which is shorter and also exact: the one that starts with
          // character 0x391 would lose its high byte in the free-text form below.
          if (index < std::size(kKeywords)) {
            out.U8(2);
            out.U8(static_cast<std::uint32_t>(index));
          } else {
            out.U8(3);
            out.U8(static_cast<std::uint32_t>(text.size()));
            for (const wchar_t c : text) {
              out.U8(static_cast<std::uint32_t>(c) & 0xFF);
            }
          }
        }
        break;
      case OpKind::kInvoke:
      case OpKind::kRaise:
        out.U8(static_cast<std::uint32_t>(op.a));
        break;
      case OpKind::kVerdict:
        out.U8(static_cast<std::uint32_t>(op.a));
        out.U32(static_cast<std::uint32_t>(op.b));
        break;
      case OpKind::kImmediate:
      case OpKind::kPrefsAvailable:
      case OpKind::kRereadAtOnce:
      case OpKind::kEventsAtOnce:
        out.U8(static_cast<std::uint32_t>(op.a));
        break;
      case OpKind::kPrefsWrite:
        // Always four numbers, because the decoder reads four: a short list is padded with zeros
        // and extra entries are dropped.
        for (std::size_t i = 0; i < 4; ++i) {
          out.U32(static_cast<std::uint32_t>(i < op.list.size() ? op.list[i] : 0));
        }
        break;
      case OpKind::kFault:
        out.U16(static_cast<std::uint32_t>(op.a));
        out.U8(static_cast<std::uint32_t>(op.b));
        break;
      // The remaining kinds have no operands, so the kind byte is all they take.
      default:
        break;
    }
  }
  return out.m_Bytes;
}

}  // namespace test_support
