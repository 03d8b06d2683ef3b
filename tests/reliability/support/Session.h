// SPDX-License-Identifier: Apache-2.0
// A session that runs the same operations on the module (in the stand-in host, through its
// property bar and events) and on the reference model, and compares them after every step.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <hostsim/PropertyBar.h>

#include "Model.h"
#include "Ops.h"

class WEllipseDataSource;

namespace test_support {

/// Makes the tool component and lets the framework enter its subscription; once per process.
void PrepareProcess();

/// The dirty mark of a policy just made, as the host's policy base sets it.
int NewPolicyDirty();

class Session {
 public:
  /// The application reset to its defaults, a data source made by the framework and a bar bound
  /// to its fourteen properties and three commands.
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  /// Releases the bar and resets the application, which destroys the data source.
  ~Session();

  /// Runs `op` on both sides; what differs afterwards, in words, or nothing.
  std::optional<std::string> Run(const Op& op);

 private:
  void MakeSource();
  void Execute(const Op& op, std::string& mismatch);
  void AddNodes(std::int32_t count, std::int32_t seed);
  [[nodiscard]] std::string Compare() const;

  Model m_Model;
  WEllipseDataSource* m_pSource = nullptr;
  std::unique_ptr<hostsim::PropertyBar> m_pBar;
  std::vector<CString> m_Notified;
  bool m_bRereadAtOnce = false;
};

struct Failure {
  std::size_t step;  // index of the operation after which the difference showed; ops.size() for teardown
  std::string what;
};

/// Runs `ops` in a new session; the first difference, or a ledger that is not empty at the end.
std::optional<Failure> RunOps(const std::vector<Op>& ops);

/// Drops operations from a sequence while `stillFails` holds for what is left; at most `runs`
/// attempts. Without a predicate, a sequence fails when RunOps finds a difference.
std::vector<Op> Shrink(std::vector<Op> ops, std::size_t runs,
                       const std::function<bool(const std::vector<Op>&)>& stillFails = {});

/// A failure report: the seed, the shortest sequence found and what differed.
std::string Report(std::uint64_t seed, const std::vector<Op>& original, const std::vector<Op>& shortest,
                   const Failure& failure);

}  // namespace test_support
