#ifndef RELJOIN_PLATFORM_STATUS_H_
#define RELJOIN_PLATFORM_STATUS_H_

#include <string>

// What a call that can fail gives back: success, or the reason it failed as
// a number. Every fallible call of the program's file and console code
// answers with one, and the caller, which knows the file's name, builds the
// message. Running out of memory is the one failure that is thrown instead
// (std::bad_alloc), and the program catches it once, at the top.
//
// A reason is the system's own error number (errno on POSIX, a Windows
// error code), or one of the program's codes below zero, which the code
// that defines it also names in words.
class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  // Failure for `code`; a code of 0 is success.
  static Status Error(int code) { return Status(code); }

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }

  // The system's text for the reason, without a line end. Only for a
  // system error number.
  inline std::string text() const;

 private:
  explicit Status(int code) : code_(code) {}
  int code_ = 0;
};

// The system's text for `error`, an errno value on POSIX or a Windows error
// code, without a line end.
std::string systemErrorText(int error);

std::string Status::text() const { return systemErrorText(code_); }

#endif  // RELJOIN_PLATFORM_STATUS_H_
