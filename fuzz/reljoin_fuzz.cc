// libFuzzer target: runs the whole program, as `reljoin [OPTION] INPUT
// OUTPUT` and `reljoin --from-csv ... FILE... OUTPUT` run it, through its
// own entry (reljoinMain), and aborts, so that libFuzzer keeps the input,
// when anything that must hold for every input does not.
//
// The fuzzer's first two bytes choose how the program runs (Shape below):
// the form of the output (the transcript, --result, --csv) or --from-csv
// (below), the threads (RELJOIN_THREADS, 1 to 8), the morsel size (1 to 64
// bytes, which makes the line scan's and the line folding's pieces tiny
// too), whether a regular input is read rather than mapped, INPUT as a file
// or as "-" (standard input, redirected from the file), OUTPUT as a file
// (new, or replacing the last one) or as "-" (standard output, redirected
// to a file), and whether RELJOIN_RESULT_OFFSET asks for the offset line.
// The rest is the input file. The files are in a folder of their own on a
// tmpfs (/dev/shm, else TMPDIR, else /tmp), so no input costs a disk write.
//
// Checked on every input of the other forms:
//   - the exit status is 0;
//   - the output file (or standard output) equals, byte for byte, the form
//     that the plain second rendering of the rules (reference_model.h)
//     gives; so do the console lines, between the program's opening line
//     and its closing text (none where OUTPUT is "-");
//   - standard error holds the warnings that the same input gives in memory
//     on one thread with the program's own morsels, and then the offset
//     line where it was asked for, at the byte the model gives;
// and on that run in memory:
//   - the whole input is read;
//   - the output begins with the transcript: the input after CR LF folding
//     less the left-out characters, each of which directly follows a ")" of
//     the transcript, or blanks and tabs after one, and is itself no blank
//     or tab; they are the ones the model leaves out;
//   - then come one line break, a header line "result(...)" and tuple lines;
//   - when every input tuple has one field per attribute of its relation
//     and no query entry names two blocks, every result tuple has one field
//     per attribute of the header (several blocks of one name in one step
//     may mix widths: a product after a join keeps the joined tuples);
//   - output and console equal the model's;
//   - the warnings are lines `reljoin: NAME:LINE: warning: ...` in line
//     order, a bounded number of them, and name every query entry that the
//     model finds no block for.
//
// The --from-csv form, `reljoin --from-csv [--delimiter C] FILE... OUTPUT`,
// takes a third byte: the delimiter (',' by default, ';', "\t" or a tab
// itself), how the rest is split into one to three FILEs (at each byte 0x1C,
// or by lengths that its first bytes give), which FILE is "-" where INPUT
// is, and --csv as well. Its model is csv_model.h: a plain CSV reader, the
// model's join, a plain CSV writer. Checked on every input:
//   - the exit status is 0, standard output is empty where OUTPUT is a file;
//   - OUTPUT equals, byte for byte, the model's CSV; so does the output of
//     the same files joined in memory on one thread (runCsvPhases);
//   - standard error holds the warnings of that run in memory, and then the
//     offset line where it was asked for;
//   - the warnings are lines `reljoin: FILE:LINE: warning: ...` at a line of
//     that FILE, a bounded number of them; those about the files' faults
//     come in file and line order, and tell of each kind of fault that the
//     model finds in a file (fewer or more fields, an unclosed or stray
//     quote, a repeated or empty name, no header), and of no other.
//
// Together with the sanitizers this also catches crashes, leaks, undefined
// behaviour, and (through -timeout and -rss_limit_mb) hangs and runaway
// memory.

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "console_texts.h"
#include "csv_model.h"
#include "csv_run.h"
#include "input/input_text.h"
#include "input/prepare_input.h"
#include "output/output_stream.h"
#include "output/string_file.h"
#include "output/write_result.h"
#include "platform/console.h"
#include "platform/program_entry.h"
#include "platform/signals.h"
#include "platform/test_knobs_env.h"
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

std::string gShapeText;  // the shape of the run under way, for the reports

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\nreljoin_fuzz: broken invariant: %s\n%s\nrun: %s\n", what, detail.c_str(),
               gShapeText.c_str());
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

// ---------------------------------------------------------------------------
// How the program runs: the fuzzer's first two bytes.

struct FormChoice {
  const char* option;  // nullptr: none, the transcript
  OutputForm form;
  bool readsCsv = false;  // --from-csv: the input is CSV files
};

// The forms that the first byte's low two bits choose among, the value
// taken modulo their number. The last reads CSV files: a form that reads
// another kind of input takes its place at the end, with the model's
// reading of it.
const FormChoice kForms[] = {
    {nullptr, OutputForm::kTranscript},
    {"--result", OutputForm::kResultBlock},
    {"--csv", OutputForm::kCsv},
    {"--from-csv", OutputForm::kCsv, true},
};
constexpr size_t kFormCount = sizeof kForms / sizeof kForms[0];

// The delimiters of the --from-csv form, and how the command line gives them.
struct DelimiterChoice {
  char delimiter;
  std::vector<std::string> words;
};

const DelimiterChoice kDelimiters[] = {
    {',', {}},
    {';', {"--delimiter", ";"}},
    {'\t', {"--delimiter", "\\t"}},
    {'\t', {"--delimiter=\t"}},
};

// The byte between two files of the --from-csv form, where the files are
// split at a separator: ASCII's file separator.
constexpr char kFileSeparator = '\x1c';
constexpr size_t kMostCsvFiles = 3;

struct Shape {
  const FormChoice* form = &kForms[0];
  int threads = 1;          // RELJOIN_THREADS
  size_t morselBytes = 1;   // the tests' morsel size
  bool readInput = false;   // read a regular input rather than map it
  bool inputStdin = false;  // INPUT is "-"
  bool outputStdout = false;
  bool newOutput = false;   // no output file before the run
  bool offsetLine = false;  // RELJOIN_RESULT_OFFSET=1
  // The --from-csv form's own choices.
  const DelimiterChoice* delimiter = &kDelimiters[0];
  bool splitByLengths = false;  // else at each kFileSeparator
  size_t files = 1;             // the files, where split by lengths
  size_t stdinFile = 0;         // which file is "-" where INPUT is "-", modulo their number
  bool csvOption = false;       // --csv as well, which changes nothing
};

// Byte 0: bits 0-1 the form, 2-4 the threads less one, 5 read, 6 INPUT
// "-", 7 OUTPUT "-". Byte 1: bits 0-5 the morsel size less one, 6 the
// offset line, 7 a new output file. For --from-csv, byte 2 as well: bits
// 0-1 the delimiter (kDelimiters), 2 the split by lengths, 3-4 the files
// less one (modulo 3) for that split, 5-6 the file that is "-" where INPUT
// is, 7 --csv. A missing byte counts as 0.
Shape shapeOf(const uint8_t* data, size_t size) {
  const unsigned a = size > 0 ? data[0] : 0;
  const unsigned b = size > 1 ? data[1] : 0;
  const unsigned c = size > 2 ? data[2] : 0;
  Shape s;
  s.form = &kForms[(a & 3u) % kFormCount];
  s.threads = static_cast<int>((a >> 2) & 7u) + 1;
  s.readInput = (a & 0x20u) != 0;
  s.inputStdin = (a & 0x40u) != 0;
  s.outputStdout = (a & 0x80u) != 0;
  s.morselBytes = (b & 63u) + 1;
  s.offsetLine = (b & 0x40u) != 0;
  s.newOutput = (b & 0x80u) != 0;
  if (s.form->readsCsv) {
    s.delimiter = &kDelimiters[c & 3u];
    s.splitByLengths = (c & 4u) != 0;
    s.files = ((c >> 3) & 3u) % kMostCsvFiles + 1;
    s.stdinFile = (c >> 5) & 3u;
    s.csvOption = (c & 0x80u) != 0;
  }
  return s;
}

// The shape's bytes: two, or three for --from-csv.
size_t shapeBytes(const Shape& s) { return s.form->readsCsv ? 3 : 2; }

std::string describe(const Shape& s) {
  return std::string(s.form->option != nullptr ? s.form->option : "(transcript)") +
         ", RELJOIN_THREADS=" + std::to_string(s.threads) + ", morsels of " +
         std::to_string(s.morselBytes) + (s.readInput ? ", read" : ", mapped") +
         (s.inputStdin ? ", INPUT -" : ", INPUT file") +
         (s.outputStdout ? ", OUTPUT -"
          : s.newOutput  ? ", OUTPUT new file"
                         : ", OUTPUT file") +
         (s.offsetLine ? ", RELJOIN_RESULT_OFFSET=1" : "") +
         (!s.form->readsCsv  ? ""
          : s.splitByLengths ? ", " + std::to_string(s.files) + " files split by lengths"
                             : std::string(", files split at \\x1c")) +
         (s.form->readsCsv && !s.delimiter->words.empty()
              ? ", delimiter '" + printable(std::string(1, s.delimiter->delimiter)) + "'"
              : "") +
         (s.csvOption ? ", --csv" : "");
}

// ---------------------------------------------------------------------------
// The files, in a folder of their own.

// A folder on a tmpfs where there is one: /dev/shm, else TMPDIR, else /tmp.
std::string tmpfsFolder() {
  std::vector<std::string> candidates = {"/dev/shm"};
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') candidates.emplace_back(tmp);
  candidates.emplace_back("/tmp");
  for (const std::string& folder : candidates) {
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
        access(folder.c_str(), W_OK) == 0) {
      return folder;
    }
  }
  return candidates[1 % candidates.size()];
}

struct Files {
  std::string folder;
  std::string input;
  std::string output;
  std::string captured;  // standard output while a run lasts
  int inputWriter = -1;  // the input file, rewritten for each input
  int capture = -1;
  int savedStdout = -1;
};

Files gFiles;

// Empties and removes a folder of this target's, one level deep.
void removeFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(folder.c_str());
}

void removeFiles() { removeFolder(gFiles.folder); }

// The folder of each run of this target is named by its process, so that a
// run that crashed, and so never removed its own, is known by its process
// being gone: the next run removes it.
const char kFolderPrefix[] = "reljoin-fuzz-";

void removeFoldersOfEndedRuns(const std::string& parent) {
  DIR* dir = opendir(parent.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> ended;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const size_t prefix = sizeof kFolderPrefix - 1;
    if (name.compare(0, prefix, kFolderPrefix) != 0 || name.size() == prefix ||
        name.find_first_not_of("0123456789", prefix) != std::string::npos) {
      continue;
    }
    struct stat process;
    if (stat(("/proc/" + name.substr(prefix)).c_str(), &process) != 0 && errno == ENOENT) {
      ended.push_back(parent + "/" + name);
    }
  }
  closedir(dir);
  for (const std::string& folder : ended) removeFolder(folder);
}

std::string readWhole(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fd);
  return out;
}

std::string readCaptured() {
  std::string out;
  char buffer[1 << 16];
  off_t at = 0;
  for (ssize_t n; (n = pread(gFiles.capture, buffer, sizeof buffer, at)) > 0; at += n) {
    out.append(buffer, n);
  }
  return out;
}

void redirectStdoutToCapture() {
  if (ftruncate(gFiles.capture, 0) != 0 || lseek(gFiles.capture, 0, SEEK_SET) != 0 ||
      dup2(gFiles.capture, STDOUT_FILENO) < 0) {
    std::abort();
  }
}

void restoreStdout() {
  if (dup2(gFiles.savedStdout, STDOUT_FILENO) < 0) std::abort();
}

// The signal handling that the entry point sets up, tried once; libFuzzer's
// own handlers then come back, so that its timeouts and crash reports work.
void tryTheSignalHandling() {
  std::vector<struct sigaction> before(NSIG);
  for (int s = 1; s < NSIG; ++s) sigaction(s, nullptr, &before[s]);
  installSignalHandling();
  for (int s = 1; s < NSIG; ++s) sigaction(s, &before[s], nullptr);
}

void setUp() {
  const std::string parent = tmpfsFolder();
  removeFoldersOfEndedRuns(parent);
  const std::string name = parent + "/" + kFolderPrefix + std::to_string(getpid());
  // A folder of this name is one that an earlier process of this number
  // left: this one takes it over, if it is a folder of this user's.
  if (mkdir(name.c_str(), 0700) != 0) {
    struct stat seen;
    if (errno != EEXIST || lstat(name.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode) ||
        seen.st_uid != geteuid()) {
      std::abort();
    }
  }
  gFiles.folder = name;
  gFiles.input = name + "/input.txt";
  gFiles.output = name + "/output.txt";
  gFiles.captured = name + "/stdout";
  std::atexit(removeFiles);
  gFiles.inputWriter = open(gFiles.input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  gFiles.capture = open(gFiles.captured.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  gFiles.savedStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  // Standard input is the input file for good: "-" reads it, and the
  // pause for a key, which waits only on a terminal, never waits.
  const int reader = open(gFiles.input.c_str(), O_RDONLY);
  if (gFiles.inputWriter < 0 || gFiles.capture < 0 || gFiles.savedStdout < 0 || reader < 0 ||
      dup2(reader, STDIN_FILENO) < 0) {
    std::abort();
  }
  close(reader);
  // The console goes through the program's own buffer, which takes
  // standard output for no terminal: it is the capture file.
  std::fflush(stdout);
  redirectStdoutToCapture();
  watchStandardOutput();
  restoreStdout();
  tryTheSignalHandling();
}

void writeInput(std::string_view bytes) {
  if (ftruncate(gFiles.inputWriter, 0) != 0 ||
      pwrite(gFiles.inputWriter, bytes.data(), bytes.size(), 0) !=
          static_cast<ssize_t>(bytes.size()) ||
      lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
    std::abort();
  }
}

// ---------------------------------------------------------------------------
// One run of the program.

struct ProgramRun {
  int status = -1;
  std::string consoleOut;  // standard output, when OUTPUT is a file
  std::string output;      // the output file, or standard output for "-"
  std::string diag;        // standard error
};

// Runs the program on `words`, its command line.
ProgramRun runProgram(const Shape& shape, const std::vector<std::string>& words) {
  TestKnobs knobs;
  knobs.morselBytes = shape.morselBytes;
  knobs.readInput = shape.readInput;
  // A run that the sanitizers slow past a second draws no progress line
  // where standard error is a terminal.
  knobs.progressAfterMs = 1ll << 40;
  // The memory that the system has is a fixed gigabyte, whatever other
  // processes take meanwhile: a machine that runs short must not pass for
  // a fault of the input's.
  knobs.memoryBytes = 1ull << 30;
  setTestKnobs(knobs);
  const std::string threads = std::to_string(shape.threads);
  setenv("RELJOIN_THREADS", threads.c_str(), 1);
  if (shape.offsetLine) {
    setenv("RELJOIN_RESULT_OFFSET", "1", 1);
  } else {
    unsetenv("RELJOIN_RESULT_OFFSET");
  }
  if (shape.newOutput) unlink(gFiles.output.c_str());

  std::vector<ProgramArgument> args;
  args.reserve(words.size());
  for (const std::string& word : words) args.push_back({word, word});

  ProgramRun run;
  std::stringbuf diag;
  std::streambuf* const cerrBefore = std::cerr.rdbuf(&diag);
  std::fflush(stdout);
  redirectStdoutToCapture();
  run.status = reljoinMain(args);
  std::cout.flush();
  restoreStdout();
  std::cerr.rdbuf(cerrBefore);
  run.diag = diag.str();
  if (shape.outputStdout) {
    run.output = readCaptured();
  } else {
    run.consoleOut = readCaptured();
    run.output = readWhole(gFiles.output);
  }
  return run;
}

// ---------------------------------------------------------------------------
// The run in memory, on one thread.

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

// The warnings: their form, their order, their bound, and a warning for
// each name with no block in `modelDiag` (the model's own lines, one
// "no relation named 'X'" each).
void checkWarnings(const std::string& modelDiag, const std::string& diag, const std::string& name,
                   size_t inputLines) {
  const std::string prefix = "reljoin: " + name + ":";
  size_t lines = 0;
  size_t lastLine = 0;
  bool inSteps = false;
  size_t stepRuns = 0;  // the times the line went back among the steps' warnings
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
    // The warnings about the join's steps follow those about the input.
    // They end in fixed words with blanks, which no quoted name or tuple of
    // the input holds. Those about the input come in line order; those about
    // the steps come in two runs, each in line order: before the rows are
    // made, and once they are.
    const bool aboutAStep =
        endsWith(line,
                 "; if a join was meant, give the attribute to join on one name in both "
                 "headers") ||
        endsWith(line,
                 "; an attribute that means something else in each needs a name of its own") ||
        endsWith(line, " means something else in each, give it a name of its own");
    if (aboutAStep && !inSteps) {
      inSteps = true;
      lastLine = 0;
    }
    check(aboutAStep || !inSteps, "the warnings about the input come first", printable(line));
    if (number < lastLine && inSteps && stepRuns == 0) {
      ++stepRuns;
    } else {
      check(number >= lastLine, "warnings come in line order", printable(line));
    }
    lastLine = number;
  }
  // A dozen kinds, each a few groups of a few lines and one counting line.
  check(lines <= 300, "warnings are bounded", std::to_string(lines) + " lines");

  const std::string named = "no relation named '";
  const bool counted = diag.find("more query entries that name no relation") != std::string::npos;
  for (size_t at = modelDiag.find(named); at != std::string::npos;
       at = modelDiag.find(named, at + 1)) {
    const size_t from = at + named.size();
    const std::string entry = modelDiag.substr(from, modelDiag.find("'\n", from) - from);
    bool plain = !entry.empty() && entry.size() <= 40;
    for (unsigned char c : entry) plain = plain && c > 0x20 && c < 0x7f && c != '\\';
    if (!plain || counted) continue;
    check(diag.find(named + entry + "'") != std::string::npos,
          "a warning names each query entry with no block", printable(entry));
  }
}

// A left-out character directly follows a ")" that is in the transcript, with
// only blanks and tabs between them, and is neither a blank nor a tab.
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

// The pool of the runs in memory: one thread, the program's own morsels.
WorkerPool& oneThread() {
  static WorkerPool pool(1);
  return pool;
}

// One stream for all runs in memory: its 1 MB buffer, made anew for every
// input, would cost more than the run itself. Each run ends with
// everything handed over, so nothing carries from one input to the next.
struct MemoryOutput {
  StringFile file;
  OutputStream outf{file};
};

MemoryOutput& memoryOutput() {
  static MemoryOutput output;
  output.file.contents.clear();
  return output;
}

// Runs the phases on `raw` in memory on one thread with the program's own
// morsels, checks what needs the reader's own view of the input, and gives
// the warnings.
std::string runInMemory(std::string_view raw, const ModelRun& model, const std::string& name) {
  InputText inpf = prepareInput(raw, oneThread());
  const std::string bytes(inpf.text());
  checkEqual(model.folded, bytes, "CR LF folding");

  MemoryOutput& memory = memoryOutput();
  OutputStream& outf = memory.outf;
  const std::string& written = memory.file.contents;
  std::ostringstream console;
  std::ostringstream diag;
  runPhases(inpf, name, outf, console, diag, oneThread());
  outf.flush();
  check(outf.status().ok(), "every write succeeds");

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
  checkEqual(model.output, written, "output in memory");
  checkEqual(model.console, console.str(), "console in memory");
  size_t inputLines = 1;
  for (char c : bytes) inputLines += c == '\n';
  checkWarnings(model.diag, diag.str(), name, inputLines);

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
  return diag.str();
}

const std::string& expectedOutput(const ModelRun& model, OutputForm form) {
  switch (form) {
    case OutputForm::kResultBlock:
      return model.resultBlock;
    case OutputForm::kCsv:
      return model.csv;
    case OutputForm::kTranscript:
      break;
  }
  return model.output;
}

// ---------------------------------------------------------------------------
// The --from-csv form: the input is up to three CSV files.

// The files that `rest` holds: split at each kFileSeparator (the last file
// takes any further ones), or, by lengths, the first shape.files - 1 bytes
// giving the sizes of all files but the last, which takes what is left.
std::vector<std::string> csvFilesOf(const Shape& shape, std::string_view rest) {
  std::vector<std::string> files;
  if (!shape.splitByLengths) {
    while (files.size() + 1 < kMostCsvFiles) {
      const size_t at = rest.find(kFileSeparator);
      if (at == std::string_view::npos) break;
      files.emplace_back(rest.substr(0, at));
      rest.remove_prefix(at + 1);
    }
    files.emplace_back(rest);
    return files;
  }
  const size_t counts = std::min(shape.files - 1, rest.size());
  const std::string_view lengths = rest.substr(0, counts);
  rest.remove_prefix(counts);
  for (size_t i = 0; i + 1 < shape.files; ++i) {
    const size_t length = i < lengths.size() ? static_cast<unsigned char>(lengths[i]) : 0;
    files.emplace_back(rest.substr(0, length));
    rest.remove_prefix(std::min(length, rest.size()));
  }
  files.emplace_back(rest);
  return files;
}

void writeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      close(fd) != 0) {
    std::abort();
  }
}

// Which fault of a file's a warning's text tells of, by its fixed words
// (the input's own bytes stand in quotes between them); kCount for none of
// them: a counting line, a warning about a step.
CsvNote noteOf(const std::string& text) {
  auto starts = [&](const char* s) { return text.compare(0, std::strlen(s), s) == 0; };
  auto ends = [&](const char* s) { return endsWith(text, s); };
  if (starts("the file holds no header, so ")) return CsvNote::kEmptyFile;
  if (starts("the quote that opens a field of ") &&
      ends(" here is never closed, so reljoin reads the rest of the file as that field's value; "
           "end the field with '\"' (and write a quote inside it as '\"\"')")) {
    return CsvNote::kUnclosedQuote;
  }
  if (starts("record '") &&
      ends("; reljoin reads the missing fields as empty; write one field for each attribute")) {
    return CsvNote::kFewerFields;
  }
  if (starts("record '") && ends("; write one field for each attribute, in quotes where a value "
                                 "holds the delimiter")) {
    return CsvNote::kMoreFields;
  }
  // Both kinds of stray quote share one group of warnings, and so one note.
  if (starts("field '") &&
      (ends(" holds a quote but does not begin with one, so reljoin keeps the quote as a byte of "
            "the value; to quote a field, put all of it in quotes and double each quote inside "
            "it") ||
       ends(" goes on after its closing quote, so reljoin keeps the text after the quote as more "
            "of the value; put all of the field in quotes and double each quote inside it"))) {
    return CsvNote::kQuoteInField;
  }
  if (starts("field ") && ends(" is empty, so its attribute has the empty name, which a join "
                               "matches with the empty name of another file; name every column")) {
    return CsvNote::kEmptyName;
  }
  if (starts("attribute '") && ends("; give each attribute its own name")) {
    return CsvNote::kRepeatedName;
  }
  return CsvNote::kCount;
}

const char* const kNoteNames[] = {"fewer fields", "more fields",   "unclosed quote", "stray quote",
                                  "stray quote",  "repeated name", "empty name",     "empty file"};

// The warnings of a --from-csv run: lines `reljoin: FILE:LINE: warning: `
// at a line of one of `paths`, a bounded number of them; those about the
// files' faults come in file order and line order, and tell of each fault
// that the model finds in a file, and of no other.
void checkCsvWarnings(const CsvModelRun& model, const std::string& diag,
                      const std::vector<std::string>& paths) {
  constexpr size_t kNotes = static_cast<size_t>(CsvNote::kCount);
  std::vector<std::array<bool, kNotes>> told(paths.size());
  size_t lines = 0;
  size_t lastFile = 0;
  size_t lastLine = 0;
  for (size_t at = 0; at < diag.size();) {
    const size_t end = diag.find('\n', at);
    check(end != std::string::npos, "every warning ends with a line feed");
    const std::string line = diag.substr(at, end - at);
    at = end + 1;
    ++lines;
    size_t file = 0;
    std::string prefix;
    for (; file < paths.size(); ++file) {
      prefix = "reljoin: " + paths[file] + ":";
      if (line.compare(0, prefix.size(), prefix) == 0) break;
    }
    check(file < paths.size(), "a warning starts with the place in a FILE", printable(line));
    size_t digits = prefix.size();
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    check(digits > prefix.size() && digits - prefix.size() < 10 &&
              line.compare(digits, 11, ": warning: ") == 0,
          "a warning has a line number", printable(line));
    const size_t number = std::stoul(line.substr(prefix.size(), digits - prefix.size()));
    check(number >= 1 && number <= model.files[file].lines, "a warning's line is in its FILE",
          printable(line));
    const CsvNote note = noteOf(line.substr(digits + 11));
    if (note == CsvNote::kCount) continue;
    told[file][static_cast<size_t>(note)] = true;
    check(file > lastFile || (file == lastFile && number >= lastLine),
          "the warnings about the files come in file order and line order", printable(line));
    lastFile = file;
    lastLine = number;
  }
  check(lines <= 200, "warnings are bounded", std::to_string(lines) + " lines");
  for (size_t f = 0; f < paths.size(); ++f) {
    std::array<bool, kNotes> found = model.files[f].notes;
    found[static_cast<size_t>(CsvNote::kQuoteInField)] =
        found[static_cast<size_t>(CsvNote::kQuoteInField)] ||
        found[static_cast<size_t>(CsvNote::kTextAfterQuote)];
    found[static_cast<size_t>(CsvNote::kTextAfterQuote)] = false;
    for (size_t n = 0; n < kNotes; ++n) {
      if (found[n] != told[f][n]) {
        broken(found[n] ? "a warning tells of each fault that a file has"
                        : "a warning tells only of faults that a file has",
               std::string(kNoteNames[n]) + " in file " + std::to_string(f) +
                   "; standard error:\n" + printable(diag));
      }
    }
  }
}

// Runs the --from-csv phases on `files` in memory on one thread with the
// program's own morsels, checks the output and the warnings, and gives the
// warnings.
std::string runCsvInMemory(const std::vector<std::string>& files,
                           const std::vector<std::string>& paths, char delimiter,
                           const CsvModelRun& model) {
  std::vector<CsvInput> inputs;
  for (size_t i = 0; i < files.size(); ++i) {
    auto bytes = std::make_shared<const std::string>(files[i]);
    inputs.push_back({paths[i], relationNameOf(paths[i]), bytes, *bytes});
  }
  MemoryOutput& memory = memoryOutput();
  std::ostringstream diag;
  runCsvPhases(inputs, delimiter, memory.outf, diag, oneThread());
  memory.outf.flush();
  check(memory.outf.status().ok(), "every write succeeds");
  checkEqual(model.csv, memory.file.contents, "CSV output in memory");
  checkCsvWarnings(model, diag.str(), paths);
  return diag.str();
}

void runCsvForm(const Shape& shape, std::string_view rest) {
  const std::vector<std::string> files = csvFilesOf(shape, rest);
  const char delimiter = shape.delimiter->delimiter;
  const CsvModelRun model = runCsvModel(files, delimiter, ModelLimits());
  if (model.tooBig) return;
  const size_t stdinFile = shape.inputStdin ? shape.stdinFile % files.size() : files.size();
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.push_back(i == stdinFile ? "-" : gFiles.folder + "/" + char('a' + i) + ".csv");
  }
  gShapeText = describe(shape);
  for (size_t i = 0; i < files.size(); ++i) {
    gShapeText += (i == 0 ? "; files of " : ", ") + std::to_string(files[i].size()) + " bytes" +
                  (i == stdinFile ? " (-)" : "");
  }
  const std::string warnings = runCsvInMemory(files, paths, delimiter, model);

  for (size_t i = 0; i < files.size(); ++i) {
    if (i == stdinFile) {
      writeInput(files[i]);
    } else {
      writeFile(paths[i], files[i]);
    }
  }
  const std::string outputName = shape.outputStdout ? "-" : gFiles.output;
  std::vector<std::string> words = {"--from-csv"};
  words.insert(words.end(), shape.delimiter->words.begin(), shape.delimiter->words.end());
  if (shape.csvOption) words.emplace_back("--csv");
  words.insert(words.end(), paths.begin(), paths.end());
  words.push_back(outputName);
  const ProgramRun run = runProgram(shape, words);
  check(run.status == 0, "the run ends with status 0",
        "status " + std::to_string(run.status) + "; standard error:\n" + printable(run.diag));
  checkEqual(model.csv, run.output, "output file");
  checkEqual("", run.consoleOut, "console");
  std::string diag = warnings;
  if (shape.offsetLine) {
    diag += "reljoin: result block at byte 0 of output file '" + outputName + "'\n";
  }
  checkEqual(diag, run.diag, "standard error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  static_cast<void>(ready);
  const Shape shape = shapeOf(data, size);
  const size_t skipped = std::min(size, shapeBytes(shape));
  const std::string_view raw(reinterpret_cast<const char*>(data) + skipped, size - skipped);
  if (shape.form->readsCsv) {
    runCsvForm(shape, raw);
    return 0;
  }
  const ModelRun model = runModel(raw, ModelLimits());
  if (model.tooBig) return 0;
  gShapeText = describe(shape);

  const std::string inputName = shape.inputStdin ? "-" : gFiles.input;
  const std::string outputName = shape.outputStdout ? "-" : gFiles.output;
  const std::string warnings = runInMemory(raw, model, inputName);

  writeInput(raw);
  std::vector<std::string> words;
  if (shape.form->option != nullptr) words.emplace_back(shape.form->option);
  words.push_back(inputName);
  words.push_back(outputName);
  const ProgramRun run = runProgram(shape, words);
  check(run.status == 0, "the run ends with status 0",
        "status " + std::to_string(run.status) + "; standard error:\n" + printable(run.diag));
  checkEqual(expectedOutput(model, shape.form->form), run.output, "output file");
  std::string console;
  if (!shape.outputStdout) {
    console = std::string(kOpenedPrefix) + inputName + kOpenedSuffix + "\n" + model.console +
              kClosingText;
  }
  checkEqual(console, run.consoleOut, "console");
  std::string diag = warnings;
  if (shape.offsetLine) {
    const size_t offset =
        shape.form->form == OutputForm::kTranscript ? model.transcript.size() + 1 : 0;
    diag += "reljoin: result block at byte " + std::to_string(offset) + " of output file '" +
            outputName + "'\n";
  }
  checkEqual(diag, run.diag, "standard error");
  return 0;
}
