// bench-gen: writes the benchmark workloads of reljoin at a given size, the
// same for the same seed on every machine.
//
//   bench-gen --rows N [--seed S] --out DIR [--workloads w1,w2,w3,w4]
//   bench-gen --describe [--workloads w1,w2,w3,w4]
//
// --describe writes the schema of the workloads on stdout instead, one line
// per relation in query order: the workload, the relation's name and its
// attributes, separated by tabs, the attributes as "name type" separated by
// commas, e.g. "w1<TAB>R<TAB>k int,a char(8),b int". bench/run.sh reads it
// for everything it must know of the workloads.
// For each workload it creates DIR/<w>/ holding
//   input.txt     the reljoin input file: the query line, then one block per
//                 relation (header line, tuple lines, an empty line);
//   <Rel>.csv     each relation for sqlite3's .import: a header line with the
//                 attribute names, then the rows;
//   <Rel>.rows    each relation for coreutils sort and join: the rows alone.
// Rows are the same bytes in all three: values separated by commas, no
// blanks, every value at least two characters (keys are zero-padded to two
// digits), so reljoin keeps every tuple and all tools see the same values.
//
// Workloads, at N rows:
//   w1  q(R,S)      R(k int, a char(8), b int), S(k int, c char(8)), N rows
//                   each, keys uniform in [0,N): about one match per R row.
//   w2  q(A,B,C,D)  A(k1 int, a char(8)), B(k1 int, k2 int),
//                   C(k2 int, k3 int), D(k3 int, d char(8)), N rows each,
//                   keys uniform in [0,N): about N rows after every step.
//   w3  q(R,S)      R(x int, p char(8)), S(y int, q char(8)), round(sqrt(N))
//                   rows each: a product of about N rows.
//   w4  q(R,S)      as w1, but about 10% of R and 90 rows of S carry one hot
//                   key: about 10N result rows.

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "bench-gen: %s\n", message.c_str());
  std::exit(2);
}

// SplitMix64: tiny, fast, and fully specified, so the data depend on the
// seed alone and never on the standard library's distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0 (multiply-shift; the bias is below 2^-32).
  uint64_t below(uint64_t n) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }

 private:
  uint64_t state_;
};

// A file written through one large buffer; any failure ends the program.
class Out {
 public:
  explicit Out(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) die("cannot create '" + path + "': " + std::strerror(errno));
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out() {
    if (std::ferror(file_) != 0 || std::fclose(file_) != 0) {
      die("cannot write '" + path_ + "': " + std::strerror(errno));
    }
  }
  void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), file_); }

 private:
  std::string path_;
  std::FILE* file_;
};

// One row under construction: values appended with their separating commas.
class Row {
 public:
  void clear() { text_.clear(); }
  // Appends n in decimal, zero-padded to at least two digits.
  void number(uint64_t n) {
    separate();
    char digits[24];
    int len = 0;
    do {
      digits[len++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    if (len == 1) digits[len++] = '0';
    while (len > 0) text_.push_back(digits[--len]);
  }
  // Appends eight random lowercase letters.
  void word(Rng& rng) {
    separate();
    uint64_t bits = rng.next();
    for (int i = 0; i < 8; ++i, bits >>= 8)
      text_.push_back(static_cast<char>('a' + (bits & 0xFF) % 26));
  }
  const std::string& text() const { return text_; }

 private:
  void separate() {
    if (!text_.empty()) text_.push_back(',');
  }
  std::string text_;
};

struct Attr {
  const char* name;
  const char* type;
};

// One relation of a workload: its schema, row count and row maker.
struct RelationSpec {
  std::string name;
  std::vector<Attr> attrs;
  uint64_t rows;
  // Fills `row` with row number i; `rng` is this relation's own stream.
  std::function<void(uint64_t i, Rng& rng, Row& row)> makeRow;
};

struct Workload {
  std::string name;
  std::vector<RelationSpec> relations;
};

uint64_t mix(uint64_t seed, const std::string& text) {
  uint64_t h = seed ^ 0xCBF29CE484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

void makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    die("cannot create folder '" + path + "': " + std::strerror(errno));
  }
}

// Writes input.txt, <Rel>.csv and <Rel>.rows of one workload into dir.
void writeWorkload(const Workload& w, uint64_t seed, const std::string& dir) {
  makeDir(dir);
  Out input(dir + "/input.txt");
  std::string line = "q(";
  for (size_t i = 0; i < w.relations.size(); ++i) {
    line += (i == 0 ? "" : ",") + w.relations[i].name;
  }
  input.write(line + ")\n");

  Row row;
  for (const RelationSpec& rel : w.relations) {
    Out csv(dir + "/" + rel.name + ".csv");
    Out rows(dir + "/" + rel.name + ".rows");
    std::string header = rel.name + "(";
    std::string names;
    for (size_t i = 0; i < rel.attrs.size(); ++i) {
      header += std::string(i == 0 ? "" : ", ") + rel.attrs[i].name + " " + rel.attrs[i].type;
      names += std::string(i == 0 ? "" : ",") + rel.attrs[i].name;
    }
    input.write(header + ")\n");
    csv.write(names + "\n");

    Rng rng(mix(seed, w.name + "/" + rel.name));
    for (uint64_t i = 0; i < rel.rows; ++i) {
      row.clear();
      rel.makeRow(i, rng, row);
      line = row.text();
      line.push_back('\n');
      input.write(line);
      csv.write(line);
      rows.write(line);
    }
    input.write("\n");
  }
}

std::vector<Workload> workloads(uint64_t n) {
  // Keys uniform in [0, n).
  auto key = [n](Rng& rng) { return rng.below(n); };
  std::vector<Workload> all;

  all.push_back({"w1",
                 {{"R",
                   {{"k", "int"}, {"a", "char(8)"}, {"b", "int"}},
                   n,
                   [key](uint64_t, Rng& rng, Row& row) {
                     row.number(key(rng));
                     row.word(rng);
                     row.number(rng.below(1000000));
                   }},
                  {"S", {{"k", "int"}, {"c", "char(8)"}}, n, [key](uint64_t, Rng& rng, Row& row) {
                     row.number(key(rng));
                     row.word(rng);
                   }}}});

  auto keyThenWord = [key](uint64_t, Rng& rng, Row& row) {
    row.number(key(rng));
    row.word(rng);
  };
  auto twoKeys = [key](uint64_t, Rng& rng, Row& row) {
    row.number(key(rng));
    row.number(key(rng));
  };
  all.push_back({"w2",
                 {{"A", {{"k1", "int"}, {"a", "char(8)"}}, n, keyThenWord},
                  {"B", {{"k1", "int"}, {"k2", "int"}}, n, twoKeys},
                  {"C", {{"k2", "int"}, {"k3", "int"}}, n, twoKeys},
                  {"D", {{"k3", "int"}, {"d", "char(8)"}}, n, keyThenWord}}});

  uint64_t side = static_cast<uint64_t>(std::llround(std::sqrt(static_cast<double>(n))));
  auto numbered = [](uint64_t i, Rng& rng, Row& row) {
    row.number(i);
    row.word(rng);
  };
  all.push_back({"w3",
                 {{"R", {{"x", "int"}, {"p", "char(8)"}}, side, numbered},
                  {"S", {{"y", "int"}, {"q", "char(8)"}}, side, numbered}}});

  // The hot key sits in the middle of [0, n); the other keys are uniform
  // over the rest, so the hot key's rows are exactly the chosen ones.
  const uint64_t hot = n / 2;
  auto coldKey = [n, hot](Rng& rng) {
    uint64_t k = rng.below(n - 1);
    return k >= hot ? k + 1 : k;
  };
  const uint64_t hotRightRows = n < 180 ? n / 2 : 90;
  const uint64_t hotStride = n / hotRightRows;
  all.push_back({"w4",
                 {{"R",
                   {{"k", "int"}, {"a", "char(8)"}, {"b", "int"}},
                   n,
                   [hot, coldKey](uint64_t, Rng& rng, Row& row) {
                     row.number(rng.below(10) == 0 ? hot : coldKey(rng));
                     row.word(rng);
                     row.number(rng.below(1000000));
                   }},
                  {"S",
                   {{"k", "int"}, {"c", "char(8)"}},
                   n,
                   [hot, coldKey, hotRightRows, hotStride](uint64_t i, Rng& rng, Row& row) {
                     bool isHot = i % hotStride == 0 && i / hotStride < hotRightRows;
                     row.number(isHot ? hot : coldKey(rng));
                     row.word(rng);
                   }}}});
  return all;
}

uint64_t parseCount(const char* text, const char* option) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
    die(std::string("bad number for ") + option + ": '" + text + "'");
  }
  return value;
}

// Writes the schema of the workloads in `list` (",w1,w3,") as --describe
// promises.
void describe(const std::string& list) {
  for (const Workload& w : workloads(10)) {
    if (list.find("," + w.name + ",") == std::string::npos) continue;
    for (const RelationSpec& rel : w.relations) {
      std::string line = w.name + "\t" + rel.name + "\t";
      for (size_t i = 0; i < rel.attrs.size(); ++i) {
        line += std::string(i == 0 ? "" : ",") + rel.attrs[i].name + " " + rel.attrs[i].type;
      }
      std::printf("%s\n", line.c_str());
    }
  }
  if (std::fflush(stdout) != 0)
    die(std::string("cannot write the schema: ") + std::strerror(errno));
}

void usage() {
  std::fprintf(stderr,
               "usage: bench-gen --rows N [--seed S] --out DIR [--workloads w1,w2,w3,w4]\n"
               "       bench-gen --describe [--workloads w1,w2,w3,w4]\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t rows = 0;
  uint64_t seed = 1;
  std::string out;
  std::string wanted = "w1,w2,w3,w4";
  bool describing = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--describe") {
      describing = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (arg == "--rows") {
      rows = parseCount(value, "--rows");
    } else if (arg == "--seed") {
      seed = parseCount(value, "--seed");
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--workloads") {
      wanted = value;
    } else {
      usage();
    }
  }
  if (describing) {
    describe("," + wanted + ",");
    return 0;
  }
  if (out.empty()) usage();
  if (rows < 10 || rows > 4000000000ull) die("--rows must be between 10 and 4000000000");

  makeDir(out);
  std::string list = "," + wanted + ",";
  for (const Workload& w : workloads(rows)) {
    if (list.find("," + w.name + ",") == std::string::npos) continue;
    writeWorkload(w, seed, out + "/" + w.name);
  }
  return 0;
}
