// The browser's entry point. The page starts the program once per run in a
// fresh instance, with the input and output in the instance's memory file
// system and all three standard streams connected, so there is neither a
// closed stream to stand in for nor a signal to meet.

#include <vector>

#include "platform/console.h"
#include "platform/program_entry.h"

int main(int argc, char** argv) {
  watchStandardOutput();
  std::vector<ProgramArgument> args;
  for (int i = 1; i < argc; ++i) args.push_back({argv[i], argv[i]});
  return withStandardErrorNoted(reljoinMain(args));
}
