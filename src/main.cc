// reljoin [OPTION]... INPUT OUTPUT: evaluates the join query of INPUT and
// writes the transcript of INPUT followed by the result block to OUTPUT, or
// the result alone in the form that an option asks for.

#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "console_texts.h"
#include "csv_run.h"
#include "input/input_failure.h"
#include "input/prepare_input.h"
#include "output/output_stream.h"
#include "output/progress.h"
#include "platform/console.h"
#include "platform/input_change.h"
#include "platform/input_file.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"
#include "platform/output_file.h"
#include "platform/pause.h"
#include "platform/program_entry.h"
#include "platform/reread_watch.h"
#include "platform/run_stats.h"
#include "platform/signals.h"
#include "platform/status.h"
#include "platform/test_knobs.h"
#include "pool/pool_settings.h"
#include "pool/worker_pool.h"
#include "run.h"

namespace {

// Exit statuses.
constexpr int kWrongArguments = 1;
constexpr int kFileFailure = 2;
// A signal ended the run once the output file was complete: the console,
// or the lines that standard error gets after the output, may be cut short.
constexpr int kStoppedOnceComplete = 3;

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

// Takes what the console is given and drops it: where OUTPUT is standard
// output, the console lines would land among the output's bytes.
class DroppedConsole : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

Status readInputBytes(const ProgramArgument& input, const ParallelRun& parallel, InputBytes& bytes,
                      FileIdentity& identity) {
  if (input.path == kStandardStream) return readStandardInput(bytes, identity);
  return readInputFile(input.path.c_str(), parallel, bytes, identity);
}

// True once a mapped input no longer looks as it did when it was mapped.
bool inputChanged(const InputBytes& bytes) { return bytes.unchanged && !bytes.unchanged(); }

// The message for a `-` that names a standard stream which the process was
// started without, or "" when neither does: such an input is no empty
// input, and such an output no place to write.
std::string missingStreamText(const ProgramArgument& input, const ProgramArgument& output) {
  if (Status missing = missingStandardStream(0); input.path == kStandardStream && !missing.ok()) {
    return "cannot read standard input: " + missing.text();
  }
  if (Status missing = missingStandardStream(1); output.path == kStandardStream && !missing.ok()) {
    return "cannot write standard output: " + missing.text();
  }
  return "";
}

Status openOutput(const ProgramArgument& output, const std::vector<FileIdentity>& inputs,
                  OutputFile& file) {
  if (output.path == kStandardStream) return file.openStandardOutput(inputs);
  return file.open(output.path, inputs);
}

// Puts the flushed output in the old one's place, where it is complete,
// then ends the "writing" phase and writes the stats and the result's
// offset (`resultAt`) where they are asked for: 0, or the exit status of a
// failed write.
int putOutputInPlace(const OutputStream& outf, OutputFile& outputFile,
                     const std::string& outputPath, unsigned long long resultAt,
                     std::optional<RunStats::Phase>& writing) {
  // Only a complete output file takes the place of the old one.
  Status written = outf.status();
  const std::string completeLine =
      "reljoin: output file '" + outputPath + "' is complete; the run was stopped by ";
  // From the moment the new file has the output's name, no signal may end
  // the run with the status that says the output is as it was: not while
  // the old file is being removed either.
  if (written.ok()) {
    written = outputFile.commit([&completeLine] {
      noteOutputComplete(kStoppedOnceComplete, completeLine);
      passTestGate(testKnobs().commitGate);
    });
  }
  if (!written.ok()) {
    return fail("cannot write output file '" + outputPath + "': " + written.text());
  }
  writing.reset();
  runStats().write(std::cerr);
  if (resultOffsetWanted()) std::cerr << resultOffsetLine(resultAt, outputPath) << std::flush;
  return 0;
}

// The whole run once the command line has named the files: reads INPUT,
// opens OUTPUT, joins, and puts the output in place; the exit status.
int joinFileIntoFile(const ProgramArgument& input, const ProgramArgument& output, OutputForm form) {
  // The names as the messages on standard error quote them.
  const std::string inputPath = shownOnError(input.shown);
  const std::string outputPath = shownOnError(output.shown);
  // With OUTPUT on standard output, that stream carries the output's bytes
  // alone: no console line, no closing text, no wait for a key. So does a
  // run with INPUT from standard input wait for no key: what was typed there
  // was the input.
  const bool outputOnStandardOutput = output.path == kStandardStream;
  const bool pauseAllowed = !outputOnStandardOutput && input.path != kStandardStream;
  if (const std::string missing = missingStreamText(input, output); !missing.empty()) {
    return fail(missing);
  }
  DroppedConsole dropped;
  std::ostream droppedConsole(&dropped);
  std::ostream& console = outputOnStandardOutput ? droppedConsole : std::cout;
  // The input is read whole before the output is touched, so a failed read
  // never costs the output file its earlier content.
  runStats();
  // Past a memory cgroup's limit the system would kill the run without a
  // word, and memory that other processes take meanwhile is gone: each
  // large block must fit in the room as it is then, or the run fails as out
  // of memory, naming the figure.
  followMemoryRoom();
  std::unique_ptr<WorkerPool> pool = poolFromEnvironment(std::cerr);
  InputBytes bytes;
  FileIdentity inputIdentity;
  std::optional<RunStats::Phase> reading(std::in_place, "reading");
  if (Status read = readInputBytes(input, onThreadsOf(*pool), bytes, inputIdentity); !read.ok()) {
    return fail(inputFailureText(inputPath, read, bytes));
  }
  OutputFile outputFile;
  if (Status opened = openOutput(output, {inputIdentity}, outputFile); !opened.ok()) {
    if (opened.code() == kOutputIsTheInput) {
      return fail("input file '" + inputPath + "' and output file '" + outputPath +
                  "' are the same file; nothing written");
    }
    return fail("cannot open output file '" + outputPath + "': " + opened.text());
  }
  // A mapped input whose pages memory cannot hold is read from the disk
  // again at every touch: the run ends rather than thrash for hours.
  std::optional<RereadWatch> rereads;
  if (bytes.unchanged) {
    rereads.emplace(bytes.size, [&inputPath, &outputPath](unsigned timesOver) {
      return "out of memory joining input file '" + inputPath + "' into output file '" +
             outputPath + "'" + rereadReason(timesOver, memoryRoom());
    });
  }
  InputText inpf = prepareInput(bytes, *pool, &reading);
  // Folding and the line scan have been over every byte: a change from
  // before them stops the run before it says a word.
  if (inputChanged(bytes)) {
    return fail(inputFailureText(inputPath, Status::Error(kInputChanged), bytes));
  }
  OutputStream outf(outputFile);

  ProgressMeter progress(outf, outputFile.isTerminal());
  console << kOpenedPrefix << shownOnConsole(input.shown) << kOpenedSuffix << std::endl;
  runPhases(inpf, inputPath, outf, console, std::cerr, *pool, form);
  std::optional<RunStats::Phase> writing(std::in_place, "writing");
  outf.flush();
  progress.stop();
  const unsigned long long resultAt = resultOffset(outf, outputFile);
  passTestGate(testKnobs().endGate);
  // A mapped input that another process changed meanwhile gave the run
  // whatever bytes it held at each read: nothing made of them may stand.
  // Asked before the output's own status, since a write of the transcript
  // from a part that vanished fails as well.
  if (inputChanged(bytes)) {
    return fail(inputFailureText(inputPath, Status::Error(kInputChanged), bytes));
  }
  if (rereads) rereads->stop();
  if (const int failed = putOutputInPlace(outf, outputFile, outputPath, resultAt, writing)) {
    return failed;
  }

  console << kClosingText << std::flush;
  if (pauseAllowed && standardOutputStatus().ok()) pauseForKey(kPausePrompt);
  if (Status console = standardOutputStatus(); !console.ok()) {
    return fail("cannot write standard output: " + console.text());
  }
  return 0;
}

// Two FILEs that name one pipe or device, by any names (`-` too): the
// second read would find the bytes gone to the first, or, for a FIFO, wait
// for ever to open. Refused before any file is opened, as `-` twice is:
// the exit status, or 0 where no two FILEs are one stream.
int refuseOneStreamTwice(const std::vector<const ProgramArgument*>& inputs) {
  std::vector<FileIdentity> streams;
  streams.reserve(inputs.size());
  for (const ProgramArgument* input : inputs) {
    streams.push_back(input->path == kStandardStream ? standardInputStreamIdentity()
                                                     : streamIdentityOf(input->path.c_str()));
  }
  for (size_t j = 1; j < streams.size(); ++j) {
    if (!streams[j].known()) continue;
    for (size_t i = 0; i < j; ++i) {
      if (streams[i].device != streams[j].device || streams[i].inode != streams[j].inode) continue;
      std::cerr << "reljoin: FILEs '" << shownOnError(inputs[i]->shown) << "' and '"
                << shownOnError(inputs[j]->shown)
                << "' name one pipe or device, which can be only one of the FILEs\n"
                << kCsvUsageHint << std::flush;
      return kWrongArguments;
    }
  }
  return 0;
}

// A --from-csv run once the command line has named the files: reads every
// FILE, opens OUTPUT, joins, and puts the output in place; the exit status.
// Standard output gets the output's bytes where OUTPUT is "-", and nothing
// otherwise.
int joinCsvFilesIntoFile(const std::vector<const ProgramArgument*>& inputs,
                         const ProgramArgument& output, char delimiter) {
  const std::string outputPath = shownOnError(output.shown);
  for (const ProgramArgument* input : inputs) {
    if (const std::string missing = missingStreamText(*input, output); !missing.empty()) {
      return fail(missing);
    }
  }
  if (const int refused = refuseOneStreamTwice(inputs)) return refused;
  runStats();
  followMemoryRoom();
  std::unique_ptr<WorkerPool> pool = poolFromEnvironment(std::cerr);
  std::vector<InputBytes> bytes(inputs.size());
  std::vector<FileIdentity> identities(inputs.size());
  std::optional<RunStats::Phase> reading(std::in_place, "reading");
  unsigned long long mappedBytes = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (Status read = readInputBytes(*inputs[i], onThreadsOf(*pool), bytes[i], identities[i]);
        !read.ok()) {
      return fail(inputFailureText(shownOnError(inputs[i]->shown), read, bytes[i]));
    }
    if (bytes[i].unchanged) mappedBytes += bytes[i].size;
  }
  reading.reset();
  OutputFile outputFile;
  if (Status opened = openOutput(output, identities, outputFile); !opened.ok()) {
    if (opened.code() == kOutputIsTheInput) {
      return fail("output file '" + outputPath + "' is one of the input files; nothing written");
    }
    return fail("cannot open output file '" + outputPath + "': " + opened.text());
  }
  std::optional<RereadWatch> rereads;
  if (mappedBytes > 0) {
    rereads.emplace(mappedBytes, [&outputPath](unsigned timesOver) {
      return "out of memory joining the input files into output file '" + outputPath + "'" +
             rereadReason(timesOver, memoryRoom());
    });
  }
  // The first input found changed, or none.
  auto changedInput = [&]() -> const ProgramArgument* {
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (inputChanged(bytes[i])) return inputs[i];
    }
    return nullptr;
  };
  std::vector<CsvInput> files;
  files.reserve(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    files.push_back({shownOnError(inputs[i]->shown), relationNameOf(inputs[i]->path),
                     bytes[i].owner, std::string_view(bytes[i].data, bytes[i].size)});
  }
  OutputStream outf(outputFile);
  ProgressMeter progress(outf, outputFile.isTerminal());
  try {
    runCsvPhases(files, delimiter, outf, std::cerr, *pool);
  } catch (const InputChangedError&) {
    // A long scan found a mapped input changed: named where the look at
    // the files tells which.
    const ProgramArgument* changed = changedInput();
    return fail(inputFailureText(shownOnError((changed ? changed : inputs.front())->shown),
                                 Status::Error(kInputChanged), {}));
  }
  std::optional<RunStats::Phase> writing(std::in_place, "writing");
  outf.flush();
  progress.stop();
  const unsigned long long resultAt = resultOffset(outf, outputFile);
  passTestGate(testKnobs().endGate);
  if (const ProgramArgument* changed = changedInput()) {
    return fail(inputFailureText(shownOnError(changed->shown), Status::Error(kInputChanged), {}));
  }
  if (rereads) rereads->stop();
  return putOutputInPlace(outf, outputFile, outputPath, resultAt, writing);
}

}  // namespace

int reljoinMain(const std::vector<ProgramArgument>& args) {
  std::vector<std::string_view> words;
  words.reserve(args.size());
  for (const ProgramArgument& arg : args) words.emplace_back(arg.path);
  const CommandLine line = parseCommandLine(words);
  switch (line.request) {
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
    case Request::kUnknownOption:
      std::cerr << unknownOptionLine(shownOnError(args[line.unknown].shown)) << kUsageHint
                << std::flush;
      return kWrongArguments;
    case Request::kWrongUse:
      std::cerr << "reljoin: " << line.problem;
      if (line.argument != CommandLine::kNoArgument) {
        std::cerr << ": '" << shownOnError(args[line.argument].shown) << "'";
      }
      std::cerr << "\n" << kCsvUsageHint << std::flush;
      return kWrongArguments;
  }
  const ProgramArgument& input = args[line.fromCsv ? line.files.front() : line.input];
  const ProgramArgument& output = args[line.output];
  // What the messages of a failed join name.
  const std::string inputsNamed = line.files.size() > 1
                                      ? std::string("the input files")
                                      : "input file '" + shownOnError(input.shown) + "'";
  try {
    if (line.fromCsv) {
      std::vector<const ProgramArgument*> inputs;
      for (size_t file : line.files) inputs.push_back(&args[file]);
      return joinCsvFilesIntoFile(inputs, output, line.delimiter);
    }
    return joinFileIntoFile(input, output, line.form);
  } catch (const InputChangedError&) {
    // A long scan found the mapped input changed (platform/input_change.h).
    return fail(inputFailureText(shownOnError(input.shown), Status::Error(kInputChanged), {}));
  } catch (const std::length_error& tooLarge) {
    return fail("cannot join " + inputsNamed + ": " + tooLarge.what());
  } catch (const std::logic_error& fault) {
    // A fault of the program's own: said as one, never as the input's.
    return fail(std::string("internal error: ") + fault.what());
  } catch (const std::bad_alloc&) {
  }
  return fail("out of memory joining " + inputsNamed + " into output file '" +
              shownOnError(output.shown) + "'" + outOfMemoryReason(lastMemoryRefusal()));
}
