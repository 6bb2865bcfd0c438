#include "platform/run_stats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/process_times.h"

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
}

double RunStats::wallSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RunStats::add(Line line) {
  std::lock_guard<std::mutex> lock(mu_);
  lines_.push_back(std::move(line));
}

RunStats::Phase::Phase(std::string name) : name_(std::move(name)) {
  if (!runStats().enabled()) return;
  wall_ = runStats().wallSeconds();
  cpu_ = processCpuSeconds();
}

RunStats::Phase::~Phase() {
  RunStats& stats = runStats();
  if (!stats.enabled()) return;
  stats.add(Line{name_, stats.wallSeconds() - wall_, processCpuSeconds() - cpu_});
}

void RunStats::write(std::ostream& diag) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  for (const Line& line : lines_) {
    diag << "reljoin: stats: " << line.name << ": " << seconds(line.wall) << " s wall, "
         << seconds(line.cpu) << " s cpu\n";
  }
  diag << "reljoin: stats: total: " << seconds(wallSeconds()) << " s wall, "
       << seconds(processCpuSeconds()) << " s cpu, peak " << (peakMemoryBytes() >> 20) << " MiB, "
       << threads_.load() << " threads" << std::endl;
  lines_.clear();
  enabled_ = false;
}

RunStats& runStats() {
  static RunStats stats;
  return stats;
}
