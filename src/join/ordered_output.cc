/*
 * Threads share a turn counter under one mutex; the thread holding the turn writes, and on
 * finishing also writes the completed morsels that directly follow.
 */
#include "join/ordered_output.h"

#include <utility>

OrderedOutput::OrderedOutput(const RowSink& sink, size_t window, size_t spillBytes)
    : sink_(sink), window_(window), spillBytes_(spillBytes), holdBytes_(8 * spillBytes) {}

void OrderedOutput::waitToStart(size_t m) {
  std::unique_lock<std::mutex> lock(mu_);
  // With turn 3 and window 4, morsels up to 6 may start.
  moved_.wait(lock, [&] { return aborted_ || m < turn_ + window_; });
}

void OrderedOutput::spill(size_t m, RowBuffer& rows) {
  std::unique_lock<std::mutex> lock(mu_);
  if (m != turn_) {
    if (rows.size() < holdBytes_) return;
    moved_.wait(lock, [&] { return aborted_ || m == turn_; });
    if (aborted_) return;
  }
  // Only the thread whose turn it is writes, so the sink needs no lock of its own.
  lock.unlock();
  sink_(rows.view());
  rows.clear();
}

void OrderedOutput::finish(size_t m, RowBuffer& rows) {
  std::unique_lock<std::mutex> lock(mu_);
  if (m != turn_) {
    // The move takes the buffer's memory along, so an emptied one, if there is any, replaces it.
    done_.emplace(m, std::move(rows));
    if (!reusable_.empty()) {
      rows = std::move(reusable_.back());
      reusable_.pop_back();
    }
    return;
  }
  lock.unlock();
  sink_(rows.view());
  rows.clear();
  lock.lock();
  // The turn moves and the next morsel is looked up under one hold of the lock: a morsel finishing
  // meanwhile is either found here or sees that the turn is its own.
  ++turn_;
  for (auto next = done_.find(turn_); next != done_.end(); next = done_.find(turn_)) {
    RowBuffer waiting = std::move(next->second);
    done_.erase(next);
    lock.unlock();
    sink_(waiting.view());
    waiting.clear();
    lock.lock();
    reusable_.push_back(std::move(waiting));
    ++turn_;
  }
  lock.unlock();
  moved_.notify_all();
}

void OrderedOutput::abort() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    aborted_ = true;
  }
  moved_.notify_all();
}
