#pragma once

#include <exception>
#include <string>

namespace pymeshport {

/// What went wrong in a call on a file, sorted into the module's exception classes.
struct CallFailure {
  enum class Kind {
    error,
    notFound,
    isDirectory,
    accessDenied,
    unsupported,
    corrupt,
    badParameter,
    badParameterValue,
    outOfMemory
  };
  Kind kind = Kind::error;
  std::string message;  ///< names the file first
};

/// The failure that the exception `thrown` of a call on the file at `path` stands for, with
/// the text that scenetool gives the same failure.
CallFailure failureOf(std::exception_ptr thrown, const std::string& path);

/// Thrown by the module's own code where a call fails without an exception of its own.
class CallError : public std::exception {
 public:
  explicit CallError(CallFailure failure) : m_failure(std::move(failure)) {}
  const CallFailure& failure() const { return m_failure; }
  const char* what() const noexcept override { return m_failure.message.c_str(); }

 private:
  CallFailure m_failure;
};

}  // namespace pymeshport
