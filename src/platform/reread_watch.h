#ifndef RELJOIN_PLATFORM_REREAD_WATCH_H_
#define RELJOIN_PLATFORM_REREAD_WATCH_H_

#include <functional>
#include <string>

// Where memory cannot hold a mapped input beside the run's own memory (a
// memory cgroup's limit, most often), the system drops the input's pages
// and reads them from the disk again at the next touch: a run that touches
// them at random then spends minutes in the system for each second of its
// own work. The watch ends such a run instead: a thread of its own asks
// the system ten times a second how many bytes the process has read from
// the disk, and once that passes kRereadTimes the input's size (and
// kRereadSlackBytes), it removes the unfinished output and ends the
// process with status 2 and the line that `message` gives for the times
// over that the input was read ("reljoin: " and the line end added). An
// input of less than kRereadLeastBytes is not watched: reading it again
// costs little, and a run of a small input starts no thread for it. Only
// POSIX tells the figure; elsewhere the watch does nothing
// (reread_watch_none.cc).
//
// Sixteen times: a run makes a few passes over its input (line ends, the
// clean lines, the blocks, the rows), and where memory holds only part of
// it, each pass may read it again, with the system's read-ahead besides;
// runs that shared a cgroup and ended well were seen to read it up to 15
// times over, runs that thrash read it hundreds of times. A higher bar
// only lets runs that thrash together hold each other back for longer,
// where ending some of them early lets the others finish.
constexpr unsigned kRereadTimes = 16;
constexpr unsigned long long kRereadSlackBytes = 64ull << 20;
constexpr unsigned long long kRereadLeastBytes = 1ull << 20;

class RereadWatch {
 public:
  RereadWatch(unsigned long long inputBytes, const std::function<std::string(unsigned)>& message);
  // Stops the watch, waiting for its thread.
  ~RereadWatch();
  RereadWatch(const RereadWatch&) = delete;
  RereadWatch& operator=(const RereadWatch&) = delete;

  // Stops the watch: once it returns, the watch ends nothing. Called before
  // the output takes the old one's place.
  void stop();

 private:
  struct State;
  State* state_;
};

#endif  // RELJOIN_PLATFORM_REREAD_WATCH_H_
