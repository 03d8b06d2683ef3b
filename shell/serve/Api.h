// SPDX-License-Identifier: Apache-2.0
// The page's requests, checked and carried out on the shell's session through its property bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Scene.h"

namespace shell {
class Session;
}

namespace shell::serve {

/// An HTTP status and the JSON body that goes with it; an error body is {"error": "..."}.
struct Reply {
  int status = 200;
  nlohmann::json body;
};

/// The JSON interface of the page. It reads and writes the bar, the documents and the selection
/// through the session's document view, as the shell's commands do, and refuses, with a message
/// for the page, any request that names an unknown property, command or node, or gives a value of
/// the wrong type.
///
/// Not thread-safe, like the module and the stand-in host behind it: the server calls it from one
/// thread at a time.
class Api {
 public:
  explicit Api(Session& session);
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;
  ~Api();

  /// GET /api/state: the bar's values for `names` (all fourteen when there is no list), read
  /// through the bar, with the policy, the defaults and the active document, a node an object.
  Reply State(const std::optional<std::vector<std::string>>& names);
  /// GET /api/scene: what the page starts from: all fourteen values, the policy, the defaults and
  /// the active document as FullDocument writes it.
  Reply Scene();
  /// What the last operation changed, for the page: the names notified, the values of those
  /// names (of all fourteen when `wholeBar`), the policy, the defaults and the active document as
  /// ChangeTracker::TakeDocument gives it.
  nlohmann::json TakeChange(bool wholeBar);
  /// POST /api/ACTION with a JSON body: set, invoke, select, add, undo, redo, new, close.
  Reply Post(std::string_view action, std::string_view body);
  /// Runs one command line of the shell (a script's or standard input's). Gives the number of the
  /// document it acted on: the one it opened, else the one active when it ran; none without one.
  std::optional<int> RunLine(std::string_view line);

  /// The property names the data source notified since the last call, in the order they came.
  std::vector<std::string> TakeNotified();

 private:
  Reply Run(std::string_view action, const nlohmann::json& request);
  /// The bar's values for `names` (all when none) into `*values`; a reply when it cannot read.
  std::optional<Reply> BarJson(const std::optional<std::vector<std::string>>& names, nlohmann::json* values);
  nlohmann::json Surroundings();

  Session& m_Session;
  ChangeTracker m_Changes;
  std::vector<std::string> m_Notified;
  /// This API's listener on the session's bar notifications.
  int m_ListenId = 0;
  int m_LineNumber = 0;
};

}  // namespace shell::serve
