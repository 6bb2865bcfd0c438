#include "output/progress.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <system_error>

#include "model/row_count.h"
#include "platform/shown_line.h"
#include "platform/terminal.h"
#include "platform/test_knobs.h"

namespace {

// The one meter of the run, for the phases to reach; guarded by gMeterMutex.
std::mutex gMeterMutex;
ProgressMeter* gMeter = nullptr;
// Counting rows costs a pass over them, so it is done only for a meter.
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gRows{0};

constexpr std::chrono::milliseconds kRedraw{250};

// How long a run goes before the line shows: a second, or what the tests'
// setting says, so that they can see the line on a small input without
// waiting.
std::chrono::milliseconds showAfter() {
  if (testKnobs().progressAfterMs >= 0)
    return std::chrono::milliseconds(testKnobs().progressAfterMs);
  return std::chrono::milliseconds(1000);
}

std::string megabytes(uint64_t bytes) { return withCommas(bytes / 1000000) + " MB"; }

}  // namespace

std::string progressText(ProgressPhase phase, uint64_t sent, uint64_t rows, long long seconds) {
  std::string text = "reljoin: ";
  if (phase == ProgressPhase::kReading) {
    text += "reading the input";
  } else if (rows == 0) {
    // The transcript goes out while the indexes are built.
    text += "joining, " + megabytes(sent) + " written";
  } else {
    text += "writing the result, " + withCommas(rows) + (rows == 1 ? " row, " : " rows, ") +
            megabytes(sent) + " written";
  }
  return text + ", " + std::to_string(seconds) + " s";
}

ProgressMeter::ProgressMeter(const OutputStream& output, bool outputIsTerminal)
    : output_(output), start_(std::chrono::steady_clock::now()), after_(showAfter()) {
  if (outputIsTerminal || !standardErrorIsTerminal()) return;
  {
    std::lock_guard<std::mutex> lock(gMeterMutex);
    if (gMeter != nullptr) return;
    gMeter = this;
  }
  gRows.store(0, std::memory_order_relaxed);
  gCounting.store(true, std::memory_order_relaxed);
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (const std::system_error&) {
    // No thread, no redraws; the phases still draw the line as they change.
  }
}

ProgressMeter::~ProgressMeter() { stop(); }

void ProgressMeter::stop() {
  {
    std::lock_guard<std::mutex> lock(gMeterMutex);
    if (gMeter != this) return;
    gMeter = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    eraseLocked();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  gCounting.store(false, std::memory_order_relaxed);
}

void ProgressMeter::enter(ProgressPhase phase) {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = phase;
  if (phase == ProgressPhase::kTalking) {
    eraseLocked();
  } else {
    drawLocked();
  }
}

void ProgressMeter::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto next = start_ + after_;
  while (!stopping_) {
    if (wake_.wait_until(lock, next) == std::cv_status::timeout) {
      drawLocked();
      next = std::chrono::steady_clock::now() + kRedraw;
    }
  }
}

void ProgressMeter::drawLocked() {
  if (stopping_ || phase_ == ProgressPhase::kTalking) return;
  const auto lasted = std::chrono::steady_clock::now() - start_;
  if (lasted < after_) return;
  std::string text = progressText(phase_, output_.sent(), gRows.load(std::memory_order_relaxed),
                                  std::chrono::duration_cast<std::chrono::seconds>(lasted).count());
  // Kept within the terminal's width, asked each time since a window may be
  // resized: a line that wrapped could not be redrawn in place.
  if (int columns = standardErrorColumns(); columns > 1) {
    text.resize(std::min(text.size(), static_cast<size_t>(columns - 1)));
  }
  // Blanks cover what a longer line before left.
  std::string line = "\r" + text;
  if (shown_ > text.size()) line.append(shown_ - text.size(), ' ');
  if (!beginShownLine(line.size() - 1)) {
    stopping_ = true;
    return;
  }
  std::cerr << line << std::flush;
  shown_ = text.size();
  // A signal that ends the run erases the line it knows of; one that came
  // while this line was on its way leaves it to this draw.
  if (recordShownLine(shown_)) {
    eraseLocked();
    stopping_ = true;
  }
}

void ProgressMeter::eraseLocked() {
  if (shown_ == 0) return;
  size_t blanks = shown_;
  if (int columns = standardErrorColumns(); columns > 1) {
    blanks = std::min(blanks, static_cast<size_t>(columns - 1));
  }
  // Drawn as any line is, so that a signal's handler waits for it.
  static_cast<void>(beginShownLine(blanks));
  std::cerr << '\r' << std::string(blanks, ' ') << '\r' << std::flush;
  shown_ = 0;
  recordShownLine(0);
}

void progressPhase(ProgressPhase phase) {
  std::lock_guard<std::mutex> lock(gMeterMutex);
  if (gMeter != nullptr) gMeter->enter(phase);
}

void progressRows(std::string_view rows) {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  gRows.fetch_add(static_cast<uint64_t>(std::count(rows.begin(), rows.end(), '\n')),
                  std::memory_order_relaxed);
}
