// The POSIX entry point: arguments are byte strings that open and show as
// they are.

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/program_entry.h"
#include "platform/signals.h"

namespace {

// A standard stream that the caller closed would hand its number to the
// next file opened, and the console lines would land in the output file; so
// each closed one is opened on /dev/null first. It is noted too, so that
// INPUT or OUTPUT naming it (`-`, /dev/stdin) fails rather than reading the
// null device's empty input or writing the output into it.
void keepStandardStreamsApart() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      noteMissingStandardStream(fd, Status::Error(EBADF));
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreamsApart();
  installSignalHandling();
  watchStandardOutput();
  std::vector<ProgramArgument> args;
  for (int i = 1; i < argc; ++i) args.push_back({argv[i], argv[i]});
  return withStandardErrorNoted(reljoinMain(args));
}
