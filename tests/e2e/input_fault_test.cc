// Inputs that people do not mean to write: odd bytes, cut-off files, and
// very large or deeply nested ones. Every one is read to its end and gives
// status 0, exactly the console lines and the output file that the reading
// rules give. The large ones are made here, at run time; nothing in the
// program may recurse on their depth or take time quadratic in their size.

#include <sys/resource.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::console;
using fault::sameBytes;
using fault::WorkDir;
using namespace std::string_literals;

struct Outcome {
  ProgramRun program;
  std::string output;
};

// Runs reljoin on `input` with a stack of 1 MiB, so that recursion on the
// input's depth fails here for certain, and a bound of `cpuSeconds` of CPU
// time, far above what any of these inputs needs, so that time quadratic in
// their size ends the run (with SIGXCPU) instead of stalling the suite.
Outcome runOn(const std::string& input, long long cpuSeconds = 60) {
  WorkDir dir;
  writeFile(dir / "input.txt", input);
  Outcome run;
  RunSetup setup;
  setup.limits = {{RLIMIT_STACK, 1048576}, {RLIMIT_CPU, cpuSeconds}};
  run.program = runProgram(fault::kProgram, {"input.txt", "output.txt"}, dir.path(), setup);
  EXPECT_TRUE(readFile(dir / "output.txt", run.output)) << "output.txt missing";
  return run;
}

std::string allHighBytes() {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Bytes 0x80 to 0x9F as a warning shows them: \x80 to \x9F.
std::string c1Escapes() {
  std::string shown;
  for (int b = 0x80; b <= 0x9F; ++b) {
    static const char kHex[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += kHex[b >> 4];
    shown += kHex[b & 15];
  }
  return shown;
}

// The warning about a tuple on line 3 whose value count differs from the
// header's on line 2.
std::string valueCountWarning(const std::string& tuple, const std::string& relation,
                              const std::string& values, const std::string& attributes) {
  return "reljoin: input.txt:3: warning: tuple '" + tuple + "' of '" + relation + "' has " +
         values + " but its header (line 2) has " + attributes +
         "; it is kept as written, so its values do not line up with the attributes; write one "
         "value for each attribute\n";
}

struct OddInput {
  const char* name;
  std::string input;
  std::string queryName;
  std::string err;
  std::string output;
};

const OddInput kOddInputs[] = {
    // A NUL is copied to the transcript and dropped from every name, type
    // and value.
    {"NulBytes", "q\0(R\0)\nR(a\0 int)\n1\0,2\n\n"s, "q",
     valueCountWarning("1,2", "R", "2 values", "1 attribute"),
     "q\0(R\0)\nR(a\0 int)1\0,2\n\n\nresult(a int)\n1,2\n"s},
    // Bytes 0x80 to 0xFF are ordinary characters, passed on unchanged; a
    // warning shows the C1 controls among them (0x80 to 0x9F) as escapes.
    {"HighBytes", "q\xE9(R\xFF)\nR\xFF(\xE1 t\x80)\n1," + allHighBytes() + "\n", "q\xE9",
     valueCountWarning("1," + c1Escapes() + allHighBytes().substr(32, 6) + "...", "R\xFF",
                       "2 values", "1 attribute"),
     "q\xE9(R\xFF)\nR\xFF(\xE1 t\x80)1," + allHighBytes() + "\n\nresult(\xE1 t\x80)\n1," +
         allHighBytes() + "\n"},
    // CR LF is one line feed; a CR anywhere else is an ordinary character,
    // also just before a CR LF.
    {"LoneCarriageReturn", "q(R)\r\nR(a int)\r\n1\r2\r\r\n\r\n", "q", "",
     "q(R)\nR(a int)1\r2\r\n\n\nresult(a int)\n1\r2\r\n"},
    {"NoFinalLineFeedAfterTuple", "q(R)\nR(a int)\n1,2", "q",
     valueCountWarning("1,2", "R", "2 values", "1 attribute"),
     "q(R)\nR(a int)1,2\nresult(a int)\n1,2\n"},
    {"NoFinalLineFeedAfterHeader", "q(R)\nR(a int)", "q", "", "q(R)\nR(a int)\nresult(a int)\n"},
    // One empty query entry that names no relation.
    {"OnlyOpeningParenthesis", "(", "",
     "reljoin: input.txt:1: warning: query entry 1 is empty, and there is no relation named '', "
     "so the result has no tuples; write a relation name there or remove the entry\n",
     "(\nresult()\n"},
    // No "(": the whole input is the query's name, and there is no entry.
    {"OnlyClosingParenthesis", ")", ")",
     "reljoin: input.txt:1: warning: the first line holds no '(', so it is no query line such as "
     "'q(R,S)': the input holds no '(' at all, so the query names no relation and the result is "
     "empty\n",
     ")\nresult()\n"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OddInput& c, std::ostream* os) { *os << c.name; }

class OddInputTest : public testing::TestWithParam<OddInput> {};

TEST_P(OddInputTest, ReadToTheEnd) {
  const OddInput& c = GetParam();
  Outcome run = runOn(c.input);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, console("input.txt", c.queryName));
  EXPECT_EQ(run.program.err, c.err);
  EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Odd, OddInputTest, testing::ValuesIn(kOddInputs),
                         [](const testing::TestParamInfo<OddInput>& info) {
                           return std::string(info.param.name);
                         });

// One tuple line of 50 MB, with blanks and tabs that drop out of the tuple
// but stay in the transcript. Its many values give one short warning.
TEST(LargeInput, TupleLineOf50MB) {
  const std::string piece = "0123456789,abc \tdef";
  std::string line;
  std::string tuple;
  while (line.size() < (size_t{50} << 20)) {
    line += piece;
    tuple += "0123456789,abcdef";
  }
  Outcome run = runOn("q(R)\nR(a int, b int)\n" + line + "\n");
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, console("input.txt", "q"));
  EXPECT_EQ(run.program.err,
            valueCountWarning(tuple.substr(0, 40) + "...", "R",
                              std::to_string(line.size() / piece.size() + 1) + " values",
                              "2 attributes"));
  EXPECT_TRUE(sameBytes("q(R)\nR(a int, b int)" + line + "\n\nresult(a int,b int)\n" + tuple + "\n",
                        run.output));
}

// A type nested 100,000 parentheses deep is kept whole.
TEST(LargeInput, TypeWith100000NestedParentheses) {
  const std::string type = "t" + std::string(100000, '(') + std::string(100000, ')');
  Outcome run = runOn("q(R)\nR(a " + type + ")\nxy\n");
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, console("input.txt", "q"));
  EXPECT_TRUE(sameBytes("q(R)\nR(a " + type + ")xy\n\nresult(a " + type + ")\nxy\n", run.output));
}

// Parentheses that never close: the type takes the rest of the input, less
// its line feeds, and the block has no tuple.
TEST(LargeInput, TypeWith100000UnclosedParentheses) {
  const std::string open(100000, '(');
  Outcome run = runOn("q(R)\nR(a " + open + "\nxy\n");
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, console("input.txt", "q"));
  EXPECT_TRUE(sameBytes("q(R)\nR(a " + open + "\nxy\n\nresult(a " + open + "xy)\n", run.output));
}

// 200,000 relation blocks; the query joins the first and the last.
TEST(LargeInput, RelationBlocks200000) {
  std::string input = "q(R0,R199999)\n";
  std::string transcript = input;
  for (int i = 0; i < 200000; ++i) {
    const std::string n = std::to_string(i);
    input += "R" + n + "(k int, v" + n + " int)\n1," + n + "\n\n";
    transcript += "R" + n + "(k int, v" + n + " int)1," + n + "\n\n";
  }
  Outcome run = runOn(input);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out,
            console("input.txt", "q",
                    "k int k int\nk int v199999 int\nv0 int k int\nv0 int v199999 int\n"));
  EXPECT_EQ(run.program.err, "");
  EXPECT_TRUE(
      sameBytes(transcript + "\nresult(k int,v0 int,v199999 int)\n1,0,199999\n", run.output));
}

// 200,000 blocks of one name: one chain step joins every one of them.
TEST(LargeInput, RelationBlocks200000OfOneName) {
  std::string input = "q(R,R)\n";
  std::string transcript = input;
  std::string trace;
  for (int i = 0; i < 200000; ++i) {
    input += "R(a int)\n1x\n\n";
    transcript += "R(a int)1x\n\n";
    trace += "a int a int\n";
  }
  Outcome run = runOn(input);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_TRUE(sameBytes(console("input.txt", "q", trace), run.program.out));
  EXPECT_TRUE(sameBytes(transcript + "\nresult(a int)\n1x\n", run.output));
}

// A query of 100,000 entries: 99,999 chain steps, each a natural join.
TEST(LargeInput, QueryOf100000Entries) {
  std::string query = "q(R";
  std::string trace;
  for (int i = 1; i < 100000; ++i) {
    query += ",R";
    trace += "a int a int\n";
  }
  query += ")\n";
  Outcome run = runOn(query + "R(a int)\n1x\n\n");
  EXPECT_EQ(run.program.status, 0);
  EXPECT_TRUE(sameBytes(console("input.txt", "q", trace), run.program.out));
  EXPECT_TRUE(sameBytes(query + "R(a int)1x\n\n\nresult(a int)\n1x\n", run.output));
}

// A query of 200,000 entries over as many blocks, where each entry names
// none but is one block's name in another case. Finding an entry's blocks
// by comparing it with every block's name took a minute of CPU time here,
// which the bound of runOn() ends.
TEST(LargeInput, QueryOf200000EntriesOverAsManyBlocks) {
  constexpr int kEntries = 200000;
  constexpr int kShown = 5;
  std::string query = "q(";
  std::string blocks;
  std::string transcript;
  std::string err;
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    query += (i ? ",r" : "r") + n;
    blocks += "R" + n + "(a int)\n" + n + "\n\n";
    transcript += "R" + n + "(a int)" + n + "\n\n";
    if (i < kShown) {
      err += "reljoin: input.txt:1: warning: no relation named 'r" + n +
             "', so the result has no tuples; did you mean 'R" + n + "'?\n";
    }
  }
  err += "reljoin: input.txt:1: warning: and " + std::to_string(kEntries - kShown) +
         " more query entries that name no relation\n";
  query += ")\n";
  Outcome run = runOn(query + blocks, 20);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, console("input.txt", "q"));
  EXPECT_EQ(run.program.err, err);
  EXPECT_TRUE(sameBytes(query + transcript + "\nresult()\n", run.output));
}

// 10,000 attributes in one header, joined on the last one.
TEST(LargeInput, HeaderOf10000Attributes) {
  std::string attrs;
  std::string values;
  std::string header;
  std::string trace;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    attrs += (i ? ", a" : "a") + n + " int";
    header += (i ? ",a" : "a") + n + " int";
    values += (i ? "," : "") + n;
    trace += "a" + n + " int a9999 int\na" + n + " int z int\n";
  }
  const std::string r = "R(" + attrs + ")";
  const std::string s = "S(a9999 int, z int)";
  Outcome run = runOn("q(R,S)\n" + r + "\n" + values + "\n\n" + s + "\n9999,end\n\n");
  EXPECT_EQ(run.program.status, 0);
  EXPECT_TRUE(sameBytes(console("input.txt", "q", trace), run.program.out));
  EXPECT_TRUE(sameBytes("q(R,S)\n" + r + values + "\n\n" + s + "9999,end\n\n\nresult(" + header +
                            ",z int)\n" + values + ",end\n",
                        run.output));
}

}  // namespace
