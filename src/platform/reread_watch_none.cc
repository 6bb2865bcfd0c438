// Where the system tells no count of the bytes read from the disk
// (Windows, the browser), the watch does nothing.

#include "platform/reread_watch.h"

struct RereadWatch::State {};

RereadWatch::RereadWatch(unsigned long long /*inputBytes*/,
                         const std::function<std::string(unsigned)>& /*message*/)
    : state_(new State) {}

RereadWatch::~RereadWatch() { delete state_; }

void RereadWatch::stop() {}
