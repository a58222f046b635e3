// The result of an operation that can fail for reasons outside the program
// (a file that cannot be written, a library that cannot be opened): a code
// and the message for the user. Used by the core, the viewer layer and the
// extraction loader alike; texts the user typed wrongly are exceptions
// instead (IllegalTextError, IntegerTextError), caught by the windows' guard.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace vv {

struct [[nodiscard]] Result {
  // 0 when the operation succeeded; else the system's error number (errno),
  // or EIO where the failure has none of its own.
  int code = 0;
  // Empty on success; else what the user is told.
  std::string message;

  bool ok() const { return code == 0; }
  explicit operator bool() const { return ok(); }

  static Result done() { return {}; }
  static Result failed(int code, std::string message) {
    return {code != 0 ? code : EIO, std::move(message)};
  }
};

}  // namespace vv
