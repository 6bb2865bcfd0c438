// The warnings about the input as a table: input text -> the exact lines
// that reljoin writes on standard error, for a file named "in".

#include <string>

#include <gtest/gtest.h>

#include "input/prepare_input.h"
#include "input/query_warnings.h"
#include "support/read_whole.h"
#include "support/test_pool.h"

namespace {

using std::string_literals::operator""s;

// As the program reads an input: folded, its clean lines found on the
// tests' pool, which with tiny morsels cuts even these inputs into pieces.
std::string warningsOf(const std::string& bytes) {
  InputText in = prepareInput(bytes, testPool());
  // The read also yields the relations and a transcript, which these tests leave aside; only the
  // text of the warnings is compared.
  return readWhole(in).warnings;
}

std::string valueCount(int line, const std::string& tuple, const std::string& relation,
                       const std::string& values, int header, const std::string& attrs) {
  return "reljoin: in:" + std::to_string(line) + ": warning: tuple '" + tuple + "' of '" +
         relation + "' has " + values + " but its header (line " + std::to_string(header) +
         ") has " + attrs +
         "; it is kept as written, so its values do not line up with the attributes; write one "
         "value for each attribute\n";
}

// One row of the table. The expected text holds all the warnings for the input in the order they
// are written, so an extra, missing or reordered warning fails the row as much as a changed word.
struct WarningCase {
  // Names the row in the trace of a failure; it plays no part in the comparison.
  const char* what;
  std::string input;
  // Each warning ends in its own line feed, and a row with several simply strings them together.
  std::string warnings;
};

// Covers each kind on an input as small as it can be shown on. Some rows expect more than one line
// because one fault causes another: a stray "# prices" before the header turns 'R' into
// '#pricesR', so the entry 'R' in the query finds no relation and is reported too.
TEST(Warnings, OnePerKind) {
  // Line numbers count from 1, the query line. Quoted text has lost its blanks and line ends:
  // "char(5" followed by the line "1,x" is shown as 'char(51,x'. With eleven blocks the names are
  // no longer listed, but a close one is still offered: 'A11' starts with 'A1', which counts as
  // nearer than the one changed letter of 'A10'. The tuple '5' left behind a header's ')' gets no
  // second warning about its number of values, even where the header has two attributes.
  const WarningCase cases[] = {
      {"too few and too many values", "q(R)\nR(a int, b char(5))\n1,x\n2\n3,x,EXTRA\n\n",
       valueCount(4, "2", "R", "1 value", 2, "2 attributes") +
           valueCount(5, "3,x,EXTRA", "R", "3 values", 2, "2 attributes")},
      {"a line with blanks counts its values too", "q(R)\nR(a int)\n1, 2\n\n",
       valueCount(3, "1,2", "R", "2 values", 2, "1 attribute")},
      {"a relation without attributes", "q(R)\nR()\nxy\n\n",
       valueCount(3, "xy", "R", "1 value", 2, "0 attributes")},
      {"text after a header's ')' becomes a tuple", "q(S)\nS(b int) x5\n6\n\n",
       "reljoin: in:2: warning: text after the ')' of the header of 'S': reljoin dropped 'x' and "
       "read the rest of the line, '5', as a tuple of 'S'; keep the rest of a header line "
       "empty\n"},
      {"text after a header's ')' ends the block", "q(S)\nS(b int)  x\n\n",
       "reljoin: in:2: warning: text after the ')' of the header of 'S': reljoin dropped 'x', "
       "and the rest of the line, holding nothing else, ended the block: 'S' has no tuples; "
       "keep the rest of a header line empty\n"},
      {"a header inside a block", "q(R)\nR(a int)\n1\nS(b int)\n\n",
       "reljoin: in:4: warning: 'S(bint)' looks like a header but is read as a tuple of 'R', "
       "whose block began at line 2: no empty line ended that block; put one before this "
       "line\n"},
      {"a header with a tab inside a block", "q(R)\nR(a int)\n1\nS(b\tint, c int)\n\n",
       "reljoin: in:4: warning: 'S(bint,cint)' looks like a header but is read as a tuple of "
       "'R', whose block began at line 2: no empty line ended that block; put one before this "
       "line\n"},
      {"a stray line before a header", "q(R)\n\n# prices\nR(a int)\n1\n\n",
       "reljoin: in:1: warning: no relation named 'R', so the result has no tuples; the input "
       "holds '#pricesR'; did you mean '#pricesR'?\n"
       "reljoin: in:3: warning: text before the header at line 4, from '# prices' on, became "
       "the front of the relation name '#pricesR'; remove it: a line that no block takes joins "
       "the next name\n"},
      {"a type whose '(' never closes", "q(R)\nR(a int,\n  c char(5\n1,x\n",
       "reljoin: in:3: warning: the '(' in the type of attribute 'c' of 'R' is never closed, so "
       "the type ran to the end of the input, 'char(51,x'; close the parenthesis\n"},
      {"a header without ')'", "q(R)\nR(a int\n1\n",
       "reljoin: in:2: warning: the header of 'R' has no ')', so it ran to the end of the input "
       "and took every line after it as attributes; close the header with ')'\n"},
      {"a header whose ')' a type took", "q(R)\nR(a char(5, b int)\n1,x\n",
       "reljoin: in:2: warning: the header of 'R' has no ')', so it ran to the end of the input "
       "and took every line after it as attributes; the '(' in the type of 'a' may have taken "
       "it; close the header with ')'\n"},
      {"text after a header's ')' makes a tuple of any width", "q(S)\nS(b int, c int) x5\n",
       "reljoin: in:2: warning: text after the ')' of the header of 'S': reljoin dropped 'x' and "
       "read the rest of the line, '5', as a tuple of 'S'; keep the rest of a header line "
       "empty\n"},
      {"text after the query list", "q(R) x\nR(a int)\n1\n\n",
       "reljoin: in:1: warning: no relation named 'R', so the result has no tuples; the input "
       "holds 'xR'; did you mean 'xR'?\n"
       "reljoin: in:1: warning: text after the query list's ')', 'x', became the front of the "
       "first relation's name, 'xR' (header at line 2); keep the rest of the query line "
       "empty\n"},
      {"no relation of that name, one close by case", "q(R,\nEmp)\nR(a int)\n1\n\nemp(b int)\n2\n",
       "reljoin: in:2: warning: no relation named 'Emp', so the result has no tuples; the input "
       "holds 'R' and 'emp'; did you mean 'emp'?\n"},
      {"no relation of that name, none close", "q(R,Z)\nR(a int)\n1\n\nS(b int)\n2\n",
       "reljoin: in:1: warning: no relation named 'Z', so the result has no tuples; the input "
       "holds 'R' and 'S'\n"},
      {"no relation of that name among too many to list, none close",
       "q(R,Zzzz)\nR(a int)\n1\n\nA1()\n\nA2()\n\nA3()\n\nA4()\n\nA5()\n\nA6()\n\nA7()\n\n"
       "A8()\n\nA9()\n\nA10()\n\n",
       "reljoin: in:1: warning: no relation named 'Zzzz', so the result has no tuples\n"},
      {"no relation of that name among too many to list, one close",
       "q(R,A11)\nR(a int)\n1\n\nA1()\n\nA2()\n\nA3()\n\nA4()\n\nA5()\n\nA6()\n\nA7()\n\n"
       "A8()\n\nA9()\n\nA10()\n\n",
       "reljoin: in:1: warning: no relation named 'A11', so the result has no tuples; did you mean "
       "'A1'?\n"},
      {"no relation block at all", "q(R)\n",
       "reljoin: in:1: warning: no relation named 'R', so the result has no tuples; the input "
       "holds no relation block\n"},
      {"an empty entry that matches the relation after the last block", "q(R,)\nR(a int)\n1\n\n",
       "reljoin: in:1: warning: query entry 2 is empty and matches only the relation without a "
       "name that the empty lines after the last block make (line 4), so the result has no "
       "tuples; write a relation name there or remove the entry\n"},
      {"an empty entry and no relation without a name", "q(,R)\nR(a int)\n1\n",
       "reljoin: in:1: warning: query entry 1 is empty, and there is no relation named '', so "
       "the result has no tuples; write a relation name there or remove the entry\n"},
      {"an empty entry and a header without a name", "q(R,)\nR(a int)\n1\n\n(b int)\n2\n",
       "reljoin: in:1: warning: query entry 2 is empty and names the block without a name at "
       "line 5; give that block a name\n"},
      {"a later entry that names two blocks", "q(R,S)\nR(a int)\n1\n\nS(b int)\n2\n\nS(c int)\n3\n",
       "reljoin: in:1: warning: query entry 'S' names 2 blocks (lines 5 and 8), and each is "
       "combined with the result in turn; give each block its own name\n"},
      {"the first entry names two blocks", "q(S)\nS(b int)\n2\n\nS(c int)\n3\n",
       "reljoin: in:1: warning: query entry 'S' names 2 blocks (lines 2 and 5); as the first "
       "entry it takes only the first of them; give each block its own name\n"},
      {"an attribute name twice", "q(R)\nR(a int, b int, a int)\n1,2,3\n\n",
       "reljoin: in:2: warning: attribute 'a' appears twice in the header of 'R'; reljoin keeps "
       "both columns, and a join on 'a' uses the last (or, in the result so far, needs all to "
       "agree); give each attribute its own name\n"},
      {"an attribute name three times, told once",
       "q(R)\nR(a int, a int, b int, a int)\n1,2,3,4\n\n",
       "reljoin: in:2: warning: attribute 'a' appears 3 times in the header of 'R'; reljoin keeps "
       "all 3 columns, and a join on 'a' uses the last (or, in the result so far, needs all to "
       "agree); give each attribute its own name\n"},
      {"a name without a type", "q(R)\nR(a int, b)\n1\n\n",
       "reljoin: in:2: warning: 'b' in the header of 'R' has no type, so it is not an "
       "attribute; write it as 'b TYPE'\n"},
      {"lines ended by a lone CR", "q(R)\rR(a int)\r1\r\r",
       "reljoin: in:1: warning: no relation named 'R', so the result has no tuples; the input "
       "holds '\\rR'; did you mean '\\rR'?\n"
       "reljoin: in:1: warning: the lines end with a lone CR from here on; reljoin ends a line "
       "only at LF or CR LF and keeps a lone CR as a character, so the rest of the input reads "
       "as one line; convert the line ends to LF\n"
       "reljoin: in:1: warning: text after the ')' of the header of '\\rR': reljoin dropped "
       "'\\r' and read the rest of the line, '1\\r\\r', as a tuple of '\\rR'; keep the rest of "
       "a header line empty\n"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The strings are compared whole, and a failing row does not keep the later rows from running.
    EXPECT_EQ(warningsOf(c.input), c.warnings);
  }
}

// Guards against false alarms: a warning added or widened later must stay silent on these inputs,
// several of which come close to a faulty one.
TEST(Warnings, NoneForWellFormedInput) {
  // What must pass unnoticed includes a last block without an empty line after it, a block with no
  // tuples, a comma inside a type's parentheses as in decimal(5,2), a query that names the same
  // relation twice, a header spread over two lines, surplus empty lines at the end, a query
  // without a name before its '(' and an empty input.
  const char* const inputs[] = {
      "q(Emp,Dept)\nEmp(ename string, dept int)\nAnn, 1\nBob, 2\n\n"
      "Dept(dept int, city char(20))\n1,Pecs\n2,Gyor\n\n",
      "q(R)\nR(a int, b decimal(5,2))\n1,2\n",
      "q(R, S)\nR(a int)\n1\n\nS(b int)\n",
      "q(R,R)\nR(a int)\n12\n",
      "q(R)\r\nR(a int)\r\n1\r\n",
      "q(R)\nR(a\tint,\n b int)\n1,2\n\n\n\n",
      // A value may look like a call; only a line that lost blanks or tabs
      // inside its parentheses looks like a header.
      "(R)\nR(a int)\nf(x)\ng(yz)\n",
      "",
  };
  for (const char* input : inputs) {
    // The rows have no label, so the input itself names the failing one.
    SCOPED_TRACE(input);
    EXPECT_EQ(warningsOf(input), "");
  }
}

TEST(Warnings, LinesCountCrLfAsOneLineEnd) {
  // The empty lines between the blocks consist of CR LF alone and must still end R's block:
  // otherwise S's header would be read as a tuple of 'R' and warned about.
  EXPECT_EQ(warningsOf("q(R)\r\nR(a int)\r\n\r\n\r\nS(b int, c int)\r\n1,2\r\n\r\n"), "");
  EXPECT_EQ(warningsOf("q(R)\r\n\r\nR(a int)\r\n1\r\n1,2\r\n"),
            valueCount(5, "1,2", "R", "2 values", 3, "1 attribute"));
  // A lone CR is no line end: the tuple is still on line 4.
  EXPECT_EQ(warningsOf("q(R)\r\nR(a int)\r\n1\r\r\n1,2\n"),
            valueCount(4, "1,2", "R", "2 values", 2, "1 attribute"));
}

TEST(Warnings, ComeInLineOrder) {
  // The reader meets the query's entries first, the checks after reading
  // find them missing, and still they come first.
  EXPECT_EQ(warningsOf("q(R,X)\nR(a int)\n1,2\n"),
            "reljoin: in:1: warning: no relation named 'X', so the result has no tuples; the "
            "input holds 'R'\n" +
                valueCount(3, "1,2", "R", "2 values", 2, "1 attribute"));
}

TEST(Warnings, AGroupShowsThreeAndCountsTheRest) {
  std::string input = "q(R)\nR(a int, b int)\n";
  for (int i = 0; i < 1000; ++i) input += "1\n";
  EXPECT_EQ(warningsOf(input), valueCount(3, "1", "R", "1 value", 2, "2 attributes") +
                                   valueCount(4, "1", "R", "1 value", 2, "2 attributes") +
                                   valueCount(5, "1", "R", "1 value", 2, "2 attributes") +
                                   "reljoin: in:6: warning: and 997 more tuples of 'R' with 1 "
                                   "value instead of 2\n");
  // Counts that differ give a range.
  EXPECT_EQ(warningsOf("q(R)\nR(a int, b int)\n1\n1\n1\n1\n1,2,3\n1,2,3,4\n1,2\n"),
            valueCount(3, "1", "R", "1 value", 2, "2 attributes") +
                valueCount(4, "1", "R", "1 value", 2, "2 attributes") +
                valueCount(5, "1", "R", "1 value", 2, "2 attributes") +
                "reljoin: in:6: warning: and 3 more tuples of 'R' with 1 to 4 values instead "
                "of 2\n");
}

// The limit above this one: within a kind of warning, only the first five groups are written out,
// here one group for each block, and the rest are summed up in a single line.
TEST(Warnings, AKindShowsFiveGroupsAndCountsTheRest) {
  std::string input = "q(R0)\n";
  for (int i = 0; i < 8; ++i) input += "R" + std::to_string(i) + "(a int) x\n\n";
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    expected += "reljoin: in:" + std::to_string(2 + 2 * i) +
                ": warning: text after the ')' of the header of 'R" + std::to_string(i) +
                "': reljoin dropped 'x', and the rest of the line, holding nothing else, ended "
                "the block: 'R" +
                std::to_string(i) + "' has no tuples; keep the rest of a header line empty\n";
  }
  expected +=
      "reljoin: in:12: warning: and 3 more headers with text after their ')' in 3 more "
      "blocks\n";
  EXPECT_EQ(warningsOf(input), expected);
}

// The output must stay short however many lines are at fault.
TEST(Warnings, AMillionFaultyLinesGiveAHandful) {
  std::string input = "q(R,S)\nR(a int)\n";
  for (int i = 0; i < 1000000; ++i) input += "1,2\n";
  const std::string warnings = warningsOf(input);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 5) << warnings;
  EXPECT_NE(warnings.find("in:6: warning: and 999997 more tuples of 'R' with 2 values instead "
                          "of 1\n"),
            std::string::npos)
      << warnings;
}

// Text from the input is quoted with control bytes escaped and is cut when long, so that a warning
// stays one readable line.
TEST(Warnings, QuotesShowControlBytesAndCutLongText) {
  const std::string name(50, 'n');
  // The quote keeps 40 bytes of the tuple before the dots: '1', the comma, the byte 0x01 and 37 of
  // the 50 letters. The control byte counts as one, although its escape takes four characters.
  EXPECT_EQ(
      warningsOf("q(R)\nR(a int)\n1,\x01" + name + "\n"),
      valueCount(3, "1,\\x01" + name.substr(0, 37) + "...", "R", "2 values", 2, "1 attribute"));
  // The tab is dropped like a blank and does not appear in the quote, while 0x7F stays part of the
  // value and is shown with upper-case hex digits.
  EXPECT_EQ(warningsOf("q(R)\nR(a int)\n1,\t\x7f\n"s),
            valueCount(3, "1,\\x7F", "R", "2 values", 2, "1 attribute"));
}

}  // namespace

namespace {

// The part shared by the warnings about a first line without '('. It has no line end, since each
// expectation goes on with its own ending; the array must be made a std::string before + can join
// it to another literal.
const char kNoQueryLine[] =
    "reljoin: in:1: warning: the first line holds no '(', so it is no query line such as "
    "'q(R,S)'";

// A first line without "(": the wrong file, or a CSV file.
TEST(Warnings, FirstLineThatIsNoQueryLine) {
  // The comma needs no --delimiter in the suggested command; the other two separators do.
  const std::string csv = std::string(kNoQueryLine) +
                          "; it reads as a CSV header: to join CSV files, use 'reljoin "
                          "--from-csv FILE... OUTPUT'\n";
  // The semicolon is shown in quotes because a shell would take a bare one as the end of the
  // command.
  const std::string semicolons = std::string(kNoQueryLine) +
                                 "; it reads as a CSV header: to join CSV files, use 'reljoin "
                                 "--from-csv --delimiter ';' FILE... OUTPUT'\n";
  // The tab is printed as a backslash and a 't', not as the byte itself.
  const std::string tabs = std::string(kNoQueryLine) +
                           "; it reads as a CSV header: to join CSV files, use 'reljoin "
                           "--from-csv --delimiter '\\t' FILE... OUTPUT'\n";
  // For a first line that does not read as a CSV header in an input without any '('. If a '('
  // follows on a later line, the warning names that line instead.
  const std::string none = std::string(kNoQueryLine) +
                           ": the input holds no '(' at all, so the query names no relation "
                           "and the result is empty\n";
  const struct {
    const char* input;
    std::string warnings;
  } cases[] = {
      {"q(R)\nR(a int)\n1\n", ""},
      {"", ""},
      {"root:x:0:0:root:/root:/bin/bash\nbin:x:1:1::/:\n", none},
      {"Linux\n", none},
      {")", none},
      {"name,age\nAnn,3\n", csv},
      {"name,age", csv},
      {"name;age\r\nAnn;3\r\n", semicolons},
      {"name\tage\n", tabs},
      {"\xEF\xBB\xBF\"name\",\"age\"\n", csv},
      {"station,date,temp,\xC3\xA9t\xC3\xA9\n", csv},
      // A line of values, not of names.
      {"1,2,3\n4,5,6\n", none},
      {"name,,age\n", none},
      {"name,age,\n", none},
      {"name\n", none},
      // The query's name runs on to the first "(".
      {"q\n(R)\nR(a int)\n1\n",
       std::string(kNoQueryLine) + ": the query's name runs on to the first '(', at line 2\n"},
      {"name,age\nAnn (x),3\n",
       csv + "reljoin: in:2: warning: no relation named 'x', so the result has no tuples; the "
             "input holds no relation block\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(warningsOf(c.input), c.warnings);
  }
}

// Asks the header check directly, one line at a time and without a line end, for the separator it
// finds.
TEST(Warnings, CsvHeaderLines) {
  const struct {
    const char* line;
    // 0 where the line is not taken as a CSV header: a single field, an empty field at either end,
    // a quoted field with nothing in it, a field that is a number, or a parenthesis in a name.
    char delimiter;
  } cases[] = {
      {"a,b", ','},   {"a;b;c", ';'},   {"a\tb", '\t'}, {"\"a b\",c", ','}, {"_1,_2", ','},
      {"a,b;c", ','}, {"a;b;c,d", ';'}, {"a", 0},       {"a,", 0},          {",a", 0},
      {"a,1", 0},     {"a(b),c", 0},    {"\"\",a", 0},  {"2010,2011", 0},   {"a b,c d", ','},
  };
  // Where two separators occur, the more frequent one is expected: "a;b;c,d" has two semicolons
  // and one comma, so ';'. With one of each, as in "a,b;c", it is the comma.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(csvHeaderDelimiter(c.line), c.delimiter);
  }
}

}  // namespace
