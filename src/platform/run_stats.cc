/*
 * Collects the wall and processor time of phases and the peak of private memory, and prints them
 * once. Each Phase takes its place and start times when constructed, and on destruction hands a
 * finished Line to the list that mu_ guards. Meanwhile a sampler thread, stopped through
 * samplerMu_, raises privatePeak_. write() prints the sorted lines, joins the sampler and turns
 * enabled_ off, so a phase still open then leaves no line.
 */
#include "platform/run_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/internal/process_times.h"

namespace {

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

}  // namespace

RunStats::RunStats() : start_(std::chrono::steady_clock::now()) {
  const char* asked = std::getenv("RELJOIN_STATS");
  enabled_ = asked != nullptr && std::strcmp(asked, "1") == 0;
  startSampling();
}

RunStats::RunStats(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {
  startSampling();
}

RunStats::~RunStats() { stopSampling(); }

void RunStats::startSampling() {
  if (!enabled_) return;
  privatePeak_ = privateMemoryBytes();
  // Where the system tells nothing, or no thread can start, the peak is
  // what the samples at the start and at the end say.
  if (privatePeak_ == 0) return;
  try {
    sampler_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(samplerMu_);
      // The wait gives up samplerMu_ while it sleeps. It returns false after a millisecond without
      // a stop, which takes a sample, and true once samplerStop_ is set, which ends the thread.
      while (!samplerWake_.wait_for(lock, std::chrono::milliseconds(1),
                                    [this] { return samplerStop_; })) {
        const unsigned long long now = privateMemoryBytes();
        if (now > privatePeak_.load(std::memory_order_relaxed)) privatePeak_ = now;
      }
    });
  } catch (const std::exception&) {
  }
}

void RunStats::stopSampling() {
  // Not joinable when no sampler started or an earlier call joined it, so write() and the
  // destructor may both come here.
  if (!sampler_.joinable()) return;
  {
    // Set under the lock, so the sampler cannot find the flag unset and then miss the wake-up
    // before it sleeps.
    std::lock_guard<std::mutex> lock(samplerMu_);
    samplerStop_ = true;
  }
  samplerWake_.notify_all();
  sampler_.join();
}

double RunStats::wallSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RunStats::add(Line line) {
  std::lock_guard<std::mutex> lock(mu_);
  lines_.push_back(std::move(line));
}

void RunStats::addLine(std::string text) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  added_.push_back(std::move(text));
}

RunStats::Phase::Phase(std::string name, RunStats& stats) : stats_(stats), name_(std::move(name)) {
  if (!stats_.enabled()) return;
  // Phases that begin together on several threads still get different numbers, so the sort in
  // write() meets no ties.
  order_ = stats_.phasesBegun_.fetch_add(1);
  wall_ = stats_.wallSeconds();
  cpu_ = processCpuSeconds();
}

RunStats::Phase::~Phase() {
  if (!stats_.enabled()) return;
  stats_.add(Line{order_, name_, stats_.wallSeconds() - wall_, processCpuSeconds() - cpu_});
}

void RunStats::write(std::ostream& diag) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  // Phases that ran side by side end in any order; they are told in the
  // order they began.
  std::sort(lines_.begin(), lines_.end(),
            [](const Line& a, const Line& b) { return a.order < b.order; });
  for (const Line& line : lines_) {
    diag << "reljoin: stats: " << line.name << ": " << seconds(line.wall) << " s wall, "
         << seconds(line.cpu) << " s cpu\n";
  }
  for (const std::string& text : added_) diag << "reljoin: stats: " << text << '\n';
  stopSampling();
  const unsigned long long privatePeak = std::max(privatePeak_.load(), privateMemoryBytes());
  // The shift rounds down to whole MiB: 1,572,864 bytes print as 1.
  diag << "reljoin: stats: total: " << seconds(wallSeconds()) << " s wall, "
       << seconds(processCpuSeconds()) << " s cpu, peak " << (peakMemoryBytes() >> 20)
       << " MiB, private peak " << (privatePeak >> 20) << " MiB, " << threads_.load() << " threads"
       << std::endl;
  lines_.clear();
  added_.clear();
  enabled_ = false;
}

RunStats& runStats() {
  static RunStats stats;
  return stats;
}
