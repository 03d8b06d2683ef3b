// SPDX-License-Identifier: Apache-2.0
// Text and JSON forms of the shell's output.
#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "Text.h"

namespace shell {

std::string Output::Dump(const nlohmann::ordered_json& object) {
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Output::Write(const char* data, std::size_t size) {
  if (size >= kHeldBytes - m_nHeld) {
    Drain();
    m_Out.write(data, static_cast<std::streamsize>(size));
    return;
  }
  std::memcpy(m_Held.get() + m_nHeld, data, size);
  m_nHeld += size;
}

void Output::Drain() {
  if (m_nHeld == 0) {
    return;
  }
  m_Out.write(m_Held.get(), static_cast<std::streamsize>(m_nHeld));
  m_nHeld = 0;
}

void Output::WriteLine() {
  m_Line += '\n';
  Write(m_Line.data(), m_Line.size());
}

void Output::Result(std::string_view text, const nlohmann::ordered_json& object) {
  if (m_bJson) {
    m_Line = Dump(object);
  } else {
    m_Line = text;
  }
  WriteLine();
}

void Output::Numbered(std::string_view key, int number) {
  // The line is put together where it waits: "{"" ":}" or " " around the key, the ten digits and
  // sign of an int, and the newline.
  if (key.size() > kLineRoom - 6 - 12) {
    Result(std::string(key) + " " + std::to_string(number), nlohmann::ordered_json{{std::string(key), number}});
    return;
  }
  char* const line = m_Held.get() + m_nHeld;
  char* at = line;
  if (m_bJson) {
    *at++ = '{';
    *at++ = '"';
  }
  at = std::copy(key.begin(), key.end(), at);
  if (m_bJson) {
    *at++ = '"';
    *at++ = ':';
  } else {
    *at++ = ' ';
  }
  at = std::to_chars(at, line + kLineRoom, number).ptr;
  if (m_bJson) {
    *at++ = '}';
  }
  *at++ = '\n';
  m_nHeld += static_cast<std::size_t>(at - line);
  if (m_nHeld >= kHeldBytes) {
    Drain();
  }
}

void Output::Message(std::string_view severity, std::string_view where, int line, const std::string& message) {
  // What went to standard output so far comes first, so that a message follows what caused it.
  Flush();
  // Each message is made whole first and written at once: standard error is unbuffered, and a
  // message written in pieces tears where another process shares the stream.
  std::string text;
  if (m_bJson) {
    nlohmann::ordered_json object;
    object[std::string(severity)] = message;
    if (!where.empty()) {
      object["file"] = std::string(where);
    }
    if (line > 0) {
      object["line"] = line;
    }
    text = Dump(object);
  } else if (!where.empty()) {
    text = EscapeControls(where) + ":" + std::to_string(line) + ": " + std::string(severity) + ": " +
           EscapeControls(message);
  } else if (line > 0) {
    text = std::string(severity) + ": line " + std::to_string(line) + ": " + EscapeControls(message);
  } else {
    text = std::string(severity) + ": " + EscapeControls(message);
  }
  text += '\n';
  m_Err.write(text.data(), static_cast<std::streamsize>(text.size()));
  m_Err.flush();
}

void Output::Echo(std::string_view line) {
  Drain();
  const std::size_t first = line.find_first_not_of(" \t\r\v\f");
  if (first == std::string_view::npos) {
    if (!m_bJson) {
      m_Out << "\n";
    }
    return;
  }
  const std::size_t last = line.find_last_not_of(" \t\r\v\f");
  const std::string_view trimmed = line.substr(first, last - first + 1);
  if (trimmed.starts_with("#!")) {
    // Directives for the test driver are not part of the story.
    return;
  }
  if (m_bJson) {
    if (trimmed.front() != '#') {
      nlohmann::ordered_json object;
      object["input"] = std::string(trimmed);
      m_Out << Dump(object) << "\n";
    }
    return;
  }
  if (trimmed.front() == '#') {
    m_Out << EscapeControls(trimmed) << "\n";
  } else {
    m_Out << "> " << EscapeControls(trimmed) << "\n";
  }
}

}  // namespace shell
