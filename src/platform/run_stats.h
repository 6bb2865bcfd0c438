#ifndef RELJOIN_PLATFORM_RUN_STATS_H_
#define RELJOIN_PLATFORM_RUN_STATS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// What RELJOIN_STATS=1 reports on standard error after a run: one line per
// phase, in the order the phases began (a phase that another thread ends
// still has the place where it began, so the order is the same on every
// run),
//   reljoin: stats: PHASE: W s wall, C s cpu
// then the lines that the run added (addLine), in the order added, and a
// last line
//   reljoin: stats: total: W s wall, C s cpu, peak N MiB, private peak P MiB, T threads
// The cpu of a phase is the whole process's during it, so a phase that ran
// on every thread shows more cpu than wall, and one that ran on one thread
// while others idled shows about as much. T counts the threads that ran,
// the main one included. N is the most memory the process held in RAM at
// once, the pages of the mapped input among them; P the most of its own
// (privateMemoryBytes()), sampled every millisecond by a thread of its own,
// which T does not count. Without the variable nothing is measured.
class RunStats;

// The run's one instance.
RunStats& runStats();

class RunStats {
 public:
  // Reads RELJOIN_STATS; the run's clock starts here.
  RunStats();
  // Enabled or not whatever the environment says, for tests.
  explicit RunStats(bool enabled);
  ~RunStats();
  RunStats(const RunStats&) = delete;
  RunStats& operator=(const RunStats&) = delete;

  bool enabled() const { return enabled_; }
  void threadStarted() { threads_.fetch_add(1, std::memory_order_relaxed); }

  // Times one phase from construction to destruction, which may happen on
  // another thread; its line takes its place at construction.
  class Phase {
   public:
    explicit Phase(std::string name, RunStats& stats = runStats());
    ~Phase();
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

   private:
    RunStats& stats_;
    std::string name_;
    size_t order_ = 0;
    double wall_ = 0;
    double cpu_ = 0;
  };

  // One more line after the phases' lines, `text` after "reljoin: stats: ".
  void addLine(std::string text);

  // The lines, once, when enabled.
  void write(std::ostream& diag);

 private:
  struct Line {
    size_t order;
    std::string name;
    double wall;
    double cpu;
  };
  double wallSeconds() const;
  void add(Line line);
  void startSampling();
  void stopSampling();

  bool enabled_ = false;
  std::chrono::steady_clock::time_point start_;
  std::atomic<int> threads_{1};
  std::atomic<size_t> phasesBegun_{0};
  std::mutex mu_;
  std::vector<Line> lines_;
  std::vector<std::string> added_;
  // The private memory's sampler.
  std::thread sampler_;
  std::mutex samplerMu_;
  std::condition_variable samplerWake_;
  bool samplerStop_ = false;
  std::atomic<unsigned long long> privatePeak_{0};
};

#endif  // RELJOIN_PLATFORM_RUN_STATS_H_
