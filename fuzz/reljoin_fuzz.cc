// libFuzzer target: the fuzzer's bytes are an input file. Runs the whole of
// reljoin on them (reading, joining, writing) in memory and aborts, so that
// libFuzzer keeps the input, when anything that must hold for every input
// does not:
//   - the whole input is read;
//   - the output file begins with the transcript: the input after CR LF
//     folding less the left-out characters, each of which directly follows a
//     ")" of the transcript, or blanks and tabs after one, and is itself no
//     blank or tab;
//   - then come one line break, a header line "result(...)" and tuple lines,
//     and nothing fails to be written;
//   - when every input tuple has one field per attribute of its relation
//     and no query entry names two blocks, every result tuple has one field
//     per attribute of the header (several blocks of one name in one step
//     may mix widths: a product after a join keeps the joined tuples);
//   - output file and console equal those of a plain second rendering of
//     the rules (reference_model.h), byte for byte;
//   - the warnings are lines `reljoin: input:LINE: warning: ...` in line
//     order, a bounded number of them, and name every query entry that the
//     second rendering finds no block for.
// The second run reads the input as the program reads a file: mapped,
// folded where it lies, its clean lines found beforehand.
// Together with the sanitizers this also catches crashes, leaks, undefined
// behaviour, and (through -timeout and -rss_limit_mb) hangs and runaway
// memory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "input/input_text.h"
#include "input/prepare_input.h"
#include "output/output_stream.h"
#include "output/string_file.h"
#include "platform/input_file.h"
#include "pool/worker_pool.h"
#include "reference_model.h"
#include "run.h"

namespace {

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7f || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\nreljoin_fuzz: broken invariant: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

void check(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) broken(what, detail);
}

// Where two texts first differ, with some context from each.
std::string difference(std::string_view expected, std::string_view actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t from = at > 40 ? at - 40 : 0;
  return "sizes: expected " + std::to_string(expected.size()) + ", got " +
         std::to_string(actual.size()) + "; first difference at byte " + std::to_string(at) +
         "\n  expected: ..." + printable(expected.substr(from, 120)) + "\n  got:      ..." +
         printable(actual.substr(from, 120));
}

void checkEqual(std::string_view expected, std::string_view actual, const char* what) {
  if (expected != actual) broken(what, difference(expected, actual));
}

size_t fieldCount(std::string_view tuple) {
  size_t n = 1;
  for (char c : tuple) n += c == ',';
  return n;
}

// The positions of the input that the transcript left out, from the pieces
// that InputText gives (views into its own bytes).
std::vector<size_t> leftOutOf(const InputText& inpf) {
  const char* base = inpf.text().data();
  const size_t size = inpf.text().size();
  std::vector<size_t> out;
  size_t next = 0;
  for (std::string_view piece : inpf.transcript()) {
    const size_t start = static_cast<size_t>(piece.data() - base);
    check(start >= next && start + piece.size() <= size, "transcript pieces in input order");
    for (size_t p = next; p < start; ++p) out.push_back(p);
    next = start + piece.size();
  }
  for (size_t p = next; p < size; ++p) out.push_back(p);
  return out;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A left-out character directly follows a ")" that is in the transcript, with
// only blanks and tabs between them, and is neither a blank nor a tab.
// The warnings: their form, their order, their bound, and a warning for
// each name with no block in `modelDiag` (the model's own lines, one
// "no relation named 'X'" each).
void checkWarnings(const std::string& modelDiag, const std::string& diag, size_t inputLines) {
  const std::string prefix = "reljoin: input:";
  size_t lines = 0;
  size_t lastLine = 0;
  bool inSteps = false;
  for (size_t at = 0; at < diag.size();) {
    const size_t end = diag.find('\n', at);
    check(end != std::string::npos, "every warning ends with a line feed");
    const std::string line = diag.substr(at, end - at);
    at = end + 1;
    ++lines;
    check(line.compare(0, prefix.size(), prefix) == 0, "a warning starts with its place",
          printable(line));
    size_t digits = prefix.size();
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    check(digits > prefix.size() && line.compare(digits, 11, ": warning: ") == 0,
          "a warning has a line number", printable(line));
    const size_t number = std::stoul(line.substr(prefix.size(), digits - prefix.size()));
    check(number >= 1 && number <= inputLines, "a warning's line is in the input", printable(line));
    // The warnings about the join's steps follow those about the input,
    // each group in line order of its own. They end in fixed words with
    // blanks, which no quoted name or tuple of the input holds.
    const bool aboutAStep =
        endsWith(line,
                 "; if a join was meant, give the attribute to join on one name in both "
                 "headers") ||
        endsWith(line, "; an attribute that means something else in each needs a name of its own");
    if (aboutAStep && !inSteps) {
      inSteps = true;
      lastLine = 0;
    }
    check(aboutAStep || !inSteps, "the warnings about the input come first", printable(line));
    check(number >= lastLine, "warnings come in line order", printable(line));
    lastLine = number;
  }
  // A dozen kinds, each a few groups of a few lines and one counting line.
  check(lines <= 300, "warnings are bounded", std::to_string(lines) + " lines");

  const std::string named = "no relation named '";
  const bool counted = diag.find("more query entries that name no relation") != std::string::npos;
  for (size_t at = modelDiag.find(named); at != std::string::npos;
       at = modelDiag.find(named, at + 1)) {
    const size_t from = at + named.size();
    const std::string name = modelDiag.substr(from, modelDiag.find("'\n", from) - from);
    bool plain = !name.empty() && name.size() <= 40;
    for (unsigned char c : name) plain = plain && c > 0x20 && c < 0x7f && c != '\\';
    if (!plain || counted) continue;
    check(diag.find(named + name + "'") != std::string::npos,
          "a warning names each query entry with no block", printable(name));
  }
}

void checkLeftOut(const std::string& folded, const std::vector<size_t>& leftOut) {
  for (size_t i = 0; i < leftOut.size(); ++i) {
    const size_t p = leftOut[i];
    size_t j = p;
    while (j > 0 && (folded[j - 1] == ' ' || folded[j - 1] == '\t')) --j;
    const char* broke = nullptr;
    if (folded[p] == ' ' || folded[p] == '\t') {
      broke = "a left-out character is no blank or tab";
    } else if (j == 0 || folded[j - 1] != ')') {
      broke = "a left-out character follows a \")\"";
    } else if (i > 0 && leftOut[i - 1] == j - 1) {
      broke = "the \")\" before a left-out character is in the transcript";
    }
    if (broke != nullptr) {
      broken(broke, "left out at byte " + std::to_string(p) + " in \"" +
                        printable(std::string_view(folded).substr(p > 40 ? p - 40 : 0, 60)) + "\"");
    }
  }
}

// A file that holds `raw`: the same one for every input, removed when the
// fuzzer ends.
const std::string& inputFile(const std::string& raw) {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/reljoin-fuzz-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) std::abort();
    close(fd);
    static std::string removed;
    removed = name;
    std::atexit([] { unlink(removed.c_str()); });
    return name;
  }();
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || write(fd, raw.data(), raw.size()) != static_cast<ssize_t>(raw.size())) std::abort();
  close(fd);
  return path;
}

bool everyInputTupleFits(const ModelRun& model) {
  for (const ModelRelation& r : model.relations) {
    for (const std::string& t : r.tuples) {
      if (fieldCount(t) != r.attrs.size()) return false;
    }
  }
  for (const std::string& name : model.queryList) {
    size_t blocks = 0;
    for (const ModelRelation& r : model.relations) blocks += r.name == name;
    if (blocks > 1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const ModelRun model = runModel(raw, ModelLimits());
  if (model.tooBig) return 0;

  static WorkerPool oneThread(1);
  InputText inpf = prepareInput(raw, oneThread);
  const std::string bytes(inpf.text());
  checkEqual(model.folded, bytes, "CR LF folding");

  // One stream for all runs: its 1 MB buffer, made anew for every input,
  // would cost more than the run itself. Each run ends with everything
  // handed over, so nothing carries from one input to the next.
  static StringFile file;
  static OutputStream outf(file);
  file.contents.clear();
  const std::string& written = file.contents;
  std::ostringstream console;
  std::ostringstream diag;
  runPhases(inpf, "input", outf, console, diag, oneThread);
  outf.flush();
  check(outf.status().ok(), "every write succeeds");

  // The same input on three threads, with morsels of a few bytes so that
  // even a small input is cut into many, read from a file as the program
  // reads one: the bytes must not change.
  {
    static StringFile fileAgain;
    static OutputStream outfAgain(fileAgain);
    static WorkerPool threeThreads(3, 7);
    InputBytes mapped;
    FileIdentity identity;
    const std::string& path = inputFile(raw);
    check(readInputFile(path.c_str(), onThreadsOf(threeThreads), mapped, identity).ok(),
          "the input file is read");
    InputText again = prepareInput(mapped, threeThreads);
    checkEqual(bytes, std::string(again.text()), "CR LF folding where the file lies");
    fileAgain.contents.clear();
    const std::string& writtenAgain = fileAgain.contents;
    std::ostringstream consoleAgain;
    std::ostringstream diagAgain;
    runPhases(again, "input", outfAgain, consoleAgain, diagAgain, threeThreads);
    outfAgain.flush();
    check(!mapped.unchanged || mapped.unchanged(), "the input file is as it was");
    checkEqual(written, writtenAgain, "output file on three threads");
    checkEqual(console.str(), consoleAgain.str(), "console on three threads");
    checkEqual(diag.str(), diagAgain.str(), "warnings on three threads");
  }

  // Properties that need no second rendering.
  check(inpf.atEnd() && inpf.rest().empty(), "the whole input is read");
  const std::vector<size_t> leftOut = leftOutOf(inpf);
  checkLeftOut(bytes, leftOut);
  std::string transcript;
  for (std::string_view piece : inpf.transcript()) transcript.append(piece);
  if (written.compare(0, transcript.size(), transcript) != 0) {
    broken("the output file begins with the transcript", difference(transcript, written));
  }
  std::string_view block = std::string_view(written).substr(transcript.size());
  if (block.substr(0, 8) != "\nresult(") {
    broken("a line break and \"result(\" follow the transcript", printable(block.substr(0, 80)));
  }
  const size_t headerEnd = block.find('\n', 1);
  if (headerEnd == std::string_view::npos || block[headerEnd - 1] != ')') {
    broken("the header line ends with \")\"", printable(block.substr(0, 200)));
  }
  check(block.back() == '\n', "the output file ends with a line break");

  // Properties against the second rendering.
  if (leftOut != model.leftOut) {
    broken("left-out characters are the ones the rules give",
           std::to_string(leftOut.size()) + " left out, expected " +
               std::to_string(model.leftOut.size()));
  }
  checkEqual(model.output, written, "output file");
  checkEqual(model.console, console.str(), "console");
  size_t inputLines = 1;
  for (char c : bytes) inputLines += c == '\n';
  checkWarnings(model.diag, diag.str(), inputLines);

  if (everyInputTupleFits(model)) {
    std::string_view rows = block.substr(headerEnd + 1);
    while (!rows.empty()) {
      const size_t end = rows.find('\n');
      if (fieldCount(rows.substr(0, end)) != model.result.attrs.size()) {
        broken("every result tuple has one field per header attribute",
               printable(rows.substr(0, end)));
      }
      rows.remove_prefix(end + 1);
    }
  }
  return 0;
}
