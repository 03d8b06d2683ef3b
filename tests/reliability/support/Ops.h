// SPDX-License-Identifier: Apache-2.0
// The operations of a random or fuzzed session, as data: what a host or a user can do to the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <VgxCore/Records.h>
#include <hostsim/PropertyBar.h>

namespace test_support {

enum class OpKind : std::uint8_t {
  kNewDocument,  // a: node count, b: seed of the nodes
  kCloseDocument,
  kAddNodes,  // a: node count, b: seed of the nodes
  kSelect,    // a: 0 the positions in `list`, 1 all, 2 none
  kSet,       // a: property (map order), value
  kInvoke,    // a: command (map order)
  kUndo,
  kRedo,
  kVerdict,         // a: Verdict, b: its value (see VerdictText)
  kRaise,           // a: index into EventNames()
  kImmediate,       // a: on
  kApply,           // the host asks the data source to apply
  kPrefsAvailable,  // a: on
  kPrefsWrite,      // list: the four fields, written by another part of the application
  kRereadAtOnce,    // a: on
  kEventsAtOnce,    // a: on
  kFault,           // a: node position, b: NodeFaults bits (1 backup fails, 2 copy without record, 4 no record)
  kFlush,           // the bar re-reads what was notified
  kObserve,         // the bar reads all fourteen properties and the result is compared
  kRecreateSource,  // the framework destroys the data source and makes a new one
  kCount
};

enum class Verdict : std::uint8_t {
  kPickState,        // b: 0 off, else on
  kFollowingState,   // b: 0 another state, else the selection-following state
  kFriendly,         // b: 0 auto, 1 on, 2 off
  kValidSelection,   // b: 0 auto, 1 on, 2 off
  kSelectionType,    // b: -1 auto, else the type
  kStateMachine,     // b: 0 none, else one
  kSelectionInfo,    // b: 0 none, else one
  kSelectionObject,  // b: 0 none, else one
  kCount
};

struct Op {
  OpKind kind = OpKind::kObserve;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::vector<std::int32_t> list;
  hostsim::Value value;
};

/// One node to add: its kind and, for ellipses, the stored record values.
struct NodeSpec {
  bool bEllipse = true;
  std::int32_t nStart = 0;
  std::int32_t nEnd = 0;
  bool bPie = false;
};

/// The largest document an operation makes.
inline constexpr std::int32_t kMaxNodes = 10000;

/// The nodes that `count` and `seed` stand for; the same on every call.
std::vector<NodeSpec> NodesFor(std::int32_t count, std::int32_t seed);

/// How many properties the data source binds, and so how many names `PropertyNames` gives.
inline constexpr int kPropertyCount = 14;
/// The fourteen property names and three command names, in the property map's order.
const std::vector<CString>& PropertyNames();
const std::vector<CString>& CommandNames();
/// Events an operation may raise, including names that no one subscribes.
const std::vector<CString>& EventNames();
/// Whether property `index` has a setter, and the kind of value it takes (0 int, 1 double, 2 string).
bool IsWritable(int index);
int ValueKindOf(int index);

/// One line per operation, readable in a failure report.
std::string ToString(const Op& op);
std::string ToString(const std::vector<Op>& ops);

/// Random operations for the model-based tests; `steps` operations from `rng`.
std::vector<Op> RandomOps(std::mt19937_64& rng, std::size_t steps);

/// Operations from arbitrary bytes (the fuzzer's input); every byte string decodes to something.
/// `EncodeOps` is its inverse for the operations it produces, so generated sessions can seed a
/// corpus.
std::vector<Op> DecodeOps(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> EncodeOps(const std::vector<Op>& ops);

}  // namespace test_support
