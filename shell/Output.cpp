// Text and JSON forms of the shell's output, and the files it writes.
#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OutputFile.h"
#include "Text.h"

namespace shell {

std::string Output::Dump(const nlohmann::ordered_json& object) {
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Output::Result(const std::string& text, const nlohmann::ordered_json& object) {
  if (m_bJson) {
    m_Out << Dump(object) << "\n";
  } else {
    m_Out << text << "\n";
  }
}

void Output::Message(std::string_view severity, std::string_view where, int line, const std::string& message) {
  // What went to standard output so far comes first, so that a message follows what caused it.
  m_Out.flush();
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

std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text) {
  std::string refusal;
  const int fd = OpenRegularForWriting(path, &refusal);
  if (fd < 0) {
    return refusal;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      return "cannot write " + path + ": " + std::strerror(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace shell
