// reljoin INPUT OUTPUT: evaluates the join query of INPUT and writes the
// transcript of INPUT followed by the result block to OUTPUT.

#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "console_texts.h"
#include "input/input_failure.h"
#include "input/input_text.h"
#include "input/line_ends.h"
#include "join/pool_settings.h"
#include "output/output_stream.h"
#include "output/progress.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"
#include "platform/output_file.h"
#include "platform/pause.h"
#include "platform/program_entry.h"
#include "platform/run_stats.h"
#include "platform/signals.h"
#include "platform/status.h"
#include "run.h"

namespace {

// Exit statuses.
constexpr int kWrongArguments = 1;
constexpr int kFileFailure = 2;

int fail(const std::string& message) {
  std::cerr << "reljoin: " << message << std::endl;
  return kFileFailure;
}

// For --help and --version: a text whose loss must not pass as success.
int printOnStandardOutput(const std::string& text) {
  std::cout << text << std::flush;
  if (Status console = standardOutputStatus(); !console.ok()) {
    return fail("cannot write standard output: " + console.text());
  }
  return 0;
}

// The byte of the output's file where the result block begins, once the
// stream is flushed: the stream's own count where the file is the stream's
// alone, and counted back from the file's end where the file held bytes
// before the run (OUTPUT /dev/stdout appended to a log) or the console
// lines share it. A pipe or a device has no byte to name: the stream's
// count.
unsigned long long resultOffset(const OutputStream& outf, const OutputFile& file) {
  const long long end = file.position();
  const uint64_t after = outf.sent() - outf.marked();
  if (end < 0 || static_cast<unsigned long long>(end) < after) return outf.marked();
  return static_cast<unsigned long long>(end) - after;
}

int run(const ProgramArgument& input, const ProgramArgument& output) {
  // The names as the messages on standard error quote them.
  const std::string inputPath = shownOnError(input.shown);
  const std::string outputPath = shownOnError(output.shown);
  // The input is read whole before the output is touched, so a failed read
  // never costs the output file its earlier content.
  runStats();
  // Past a memory cgroup's limit the system would kill the run without a
  // word; within the budget it fails as out of memory instead.
  setLargeBlockBudget(roomBeforeKillBytes());
  std::unique_ptr<WorkerPool> pool = poolFromEnvironment(std::cerr);
  const ParallelRun parallel = [&pool](size_t n, const std::function<void(size_t)>& task) {
    pool->run(n, [&task](int, size_t i) { task(i); });
  };
  InputBytes bytes;
  FileIdentity inputIdentity;
  std::optional<RunStats::Phase> reading(std::in_place, "reading");
  if (Status read = readInputFile(input.path.c_str(), parallel, bytes, inputIdentity); !read.ok()) {
    return fail(inputFailureText(inputPath, read, bytes));
  }
  OutputFile outputFile;
  if (Status opened = outputFile.open(output.path, inputIdentity); !opened.ok()) {
    if (opened.code() == kOutputIsTheInput) {
      return fail("input file '" + inputPath + "' and output file '" + outputPath +
                  "' are the same file; nothing written");
    }
    return fail("cannot open output file '" + outputPath + "': " + opened.text());
  }
  bytes.size = foldLineEnds(bytes.data, bytes.size, parallel);
  reading.reset();
  InputText inpf(std::move(bytes.owner), std::string_view(bytes.data, bytes.size));
  // Worth threads only when the input makes several pieces.
  if (inpf.text().size() >= 2 * pool->lineScanBytes()) {
    RunStats::Phase phase("line scan");
    inpf.setCleanLines(CleanLines(inpf.text(), pool->lineScanBytes(), parallel));
  }
  OutputStream outf(outputFile);
  if (outputFile.replacesExisting()) outf.startWriteOutAsItGoes();

  ProgressMeter progress(outf, outputFile.isTerminal());
  std::cout << kOpenedPrefix << shownOnConsole(input.shown) << kOpenedSuffix << std::endl;
  runPhases(inpf, inputPath, outf, std::cout, std::cerr, *pool);
  std::optional<RunStats::Phase> writing(std::in_place, "writing");
  outf.flush();
  progress.stop();
  const unsigned long long resultAt = resultOffset(outf, outputFile);
  // Only a complete output file takes the place of the old one.
  Status written = outf.status();
  if (written.ok()) written = outputFile.commit();
  if (!written.ok()) {
    return fail("cannot write output file '" + outputPath + "': " + written.text());
  }
  writing.reset();
  runStats().write(std::cerr);
  // From here a broken pipe no longer means the output is as it was.
  reportBrokenPipe();
  if (resultOffsetWanted()) std::cerr << resultOffsetLine(resultAt, outputPath) << std::flush;

  std::cout << kClosingText << std::flush;
  if (standardOutputStatus().ok()) pauseForKey();
  if (Status console = standardOutputStatus(); !console.ok()) {
    return fail("cannot write standard output: " + console.text());
  }
  return 0;
}

}  // namespace

int reljoinMain(const std::vector<ProgramArgument>& args) {
  std::vector<std::string_view> words;
  words.reserve(args.size());
  for (const ProgramArgument& arg : args) words.emplace_back(arg.path);
  switch (requestOf(words)) {
    case Request::kRun:
      break;
    case Request::kHelp:
      return printOnStandardOutput(helpText());
    case Request::kVersion:
      return printOnStandardOutput(versionText());
    case Request::kWrongCount:
      std::cout << kWrongArgumentCount << std::flush;
      std::cerr << kUsageHint << std::flush;
      return kWrongArguments;
  }
  try {
    return run(args[0], args[1]);
  } catch (const std::length_error& tooLarge) {
    return fail("cannot join input file '" + shownOnError(args[0].shown) + "': " + tooLarge.what());
  } catch (const std::bad_alloc&) {
  }
  return fail("out of memory joining input file '" + shownOnError(args[0].shown) +
              "' into output file '" + shownOnError(args[1].shown) + "'");
}
