#ifndef RELJOIN_OUTPUT_PROGRESS_H_
#define RELJOIN_OUTPUT_PROGRESS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "output/output_stream.h"

// A sign of life for long runs: while standard error is a terminal and the
// run has lasted over a second, one line on it, redrawn in place four times
// a second (the phase, how far it got, the rows written so far), erased at
// the end. When standard error is not a terminal there is no line, no
// thread and no counting, so logs and captured output stay as they are.
//
// The line shows only in a quiet phase, one in which the run writes nothing
// else on the console; entering any other phase erases it first, so it
// never mixes with the console lines or the warnings.
enum class ProgressPhase {
  kTalking,  // console lines or warnings may come: no line
  kReading,  // reading the query and the blocks
  kWriting,  // the transcript, the join and the result block
};

class ProgressMeter {
 public:
  // Watches the run from now on where standard error is a terminal;
  // `output` is the stream that the run writes. With `outputIsTerminal`
  // (the output is itself a terminal, such as /dev/stderr on one) there is
  // no line: the result's rows show there, and a line redrawn among them
  // would break them. The watching thread is no part of the run: if it
  // cannot start, the run goes on without redraws.
  ProgressMeter(const OutputStream& output, bool outputIsTerminal);
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Erases the line and ends the thread; call it before writing anything
  // more on the console. Calling it again does nothing.
  void stop();

 private:
  friend void progressPhase(ProgressPhase phase);
  void enter(ProgressPhase phase);
  void watch();
  void drawLocked();
  void eraseLocked();

  const OutputStream& output_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds after_;
  std::mutex mutex_;
  std::condition_variable wake_;
  ProgressPhase phase_ = ProgressPhase::kTalking;
  bool stopping_ = false;
  size_t shown_ = 0;  // columns of the line on the terminal now
  std::thread thread_;
};

// The phases say where they are; without a running meter this does nothing.
void progressPhase(ProgressPhase phase);

// The result writer hands each piece of rows here to be counted; nothing is
// counted unless a meter runs.
void progressRows(std::string_view rows);

// The text of the line: the phase, the bytes written to the output and the
// rows among them, and the seconds so far.
std::string progressText(ProgressPhase phase, uint64_t sent, uint64_t rows, long long seconds);

#endif  // RELJOIN_OUTPUT_PROGRESS_H_
