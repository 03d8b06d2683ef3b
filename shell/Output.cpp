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
  if (m_bJson) {
    nlohmann::ordered_json object;
    object[std::string(severity)] = message;
    if (!where.empty()) {
      object["file"] = std::string(where);
    }
    if (line > 0) {
      object["line"] = line;
    }
    m_Err << Dump(object) << "\n";
    return;
  }
  if (!where.empty()) {
    m_Err << EscapeControls(where) << ":" << line << ": ";
    m_Err << severity << ": " << EscapeControls(message) << "\n";
  } else if (line > 0) {
    m_Err << severity << ": line " << line << ": " << EscapeControls(message) << "\n";
  } else {
    m_Err << severity << ": " << EscapeControls(message) << "\n";
  }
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
