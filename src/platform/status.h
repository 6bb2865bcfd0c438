#ifndef RELJOIN_PLATFORM_STATUS_H_
#define RELJOIN_PLATFORM_STATUS_H_

#include <string>

// What a call that can fail gives back: success, or the reason it failed as
// a number. Every fallible call of the program's file and console code
// answers with one, and the caller, which knows the file's name, builds the
// message. Running out of memory is thrown instead (std::bad_alloc, from
// the heap and from the large blocks' budget, memory_budget.h), and so is a
// size beyond what a container can hold (std::length_error), and so is a
// fault of the program's own (std::logic_error, said as an internal
// error); the program catches all three once, at the top.
//
// A reason is the system's own error number (errno on POSIX, a Windows
// error code, both above zero), or one of the program's own codes, which
// are below zero.
enum ProgramError : int {
  // The input file's size or time of modification differs after the read
  // from before, or a mapped input no longer looks as it did.
  kInputChanged = -1,
  // The input holds more bytes than the system has memory available.
  kInputTooLarge = -2,
  // The output is the input file itself, under this or any other name.
  kOutputIsTheInput = -3,
  // The output's name changed between looking at it and opening it: the
  // caller looks again. Never leaves OutputFile::open().
  kLookAgain = -4,
};

// The words for a program's own code, without a line end.
inline const char* programErrorText(ProgramError error) {
  switch (error) {
    case kInputChanged:
      return "the file changed while it was read";
    case kInputTooLarge:
      return "the file holds more bytes than the system has memory available";
    case kOutputIsTheInput:
      return "the output file is the input file";
    case kLookAgain:
      return "the file's name changed while it was opened";
  }
  return "unknown program error";
}

// The system's text for `error`, an errno value on POSIX or a Windows error
// code, without a line end (files_posix.cc, system_windows.cc).
std::string systemErrorText(int error);

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  // Failure for `code`; a code of 0 is success.
  static Status Error(int code) { return Status(code); }

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }

  // The reason in words, without a line end: the system's text for a
  // system error number, programErrorText() for one of the program's codes.
  std::string text() const {
    if (code_ < 0) return programErrorText(static_cast<ProgramError>(code_));
    return systemErrorText(code_);
  }

 private:
  explicit Status(int code) : code_(code) {}
  int code_ = 0;
};

#endif  // RELJOIN_PLATFORM_STATUS_H_
