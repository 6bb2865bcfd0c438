// The reader as a table: input text -> query name, query list, relations
// (as one-line dumps) and, where it matters, the transcript.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/line_ends.h"
#include "input/query_reader.h"
#include "input/relation_reader.h"
#include "support/dump.h"
#include "support/read_whole.h"

namespace {

using std::string_literals::operator""s;
using Names = std::vector<std::string>;

// What one read gives. The relations are held as dump text, so a case states them as one string:
// name(attribute:type,...)[tuple|tuple], with " ; " between relations.
struct Read {
  std::string queryName;
  Names queryList;
  std::string relations;
  std::string transcript;
};

// Runs the three reading steps in the order of the input: the name up to "(", the query list up to
// its ")", then the blocks. They share one InputText, whose position moves on from step to step,
// and justRead passes from the query line to the blocks, so the calls cannot change places.
Read readAll(const std::string& bytes) {
  InputText in(bytes);
  Read r;
  std::string justRead;
  std::vector<Relation> relations;
  Relation block;
  readQueryName(in, r.queryName);
  readQueryLine(in, justRead, r.queryList);
  readRelationBlocks(in, justRead, relations, block);
  r.relations = dump(relations);
  r.transcript = transcriptOf(in);
  // Checked here so that every case, those with input cut short included, also shows that nothing
  // was left unread.
  EXPECT_TRUE(in.atEnd()) << "reading stops only at the end of the input";
  return r;
}

// The empty line at the end counts: it closes the Dept block, and what follows it is read as one
// more relation, without name, attributes or tuples.
const char kEmpDept[] =
    "q(Emp,Dept)\n"
    "Emp(ename string, dept int)\n"
    "Ann, 1\n"
    "Bob, 2\n"
    "\n"
    "Dept(dept int, city char(20))\n"
    "1,Pecs\n"
    "2,Gyor\n"
    "\n";

TEST(Reader, WorkedExample) {
  Read r = readAll(kEmpDept);
  EXPECT_EQ(r.queryName, "q");
  EXPECT_EQ(r.queryList, (Names{"Emp", "Dept"}));
  // Blanks are gone from the tuples, so "Ann, 1" is stored as "Ann,1". The closing "()[]" is the
  // nameless relation that the last empty line brings about.
  EXPECT_EQ(r.relations,
            "Emp(ename:string,dept:int)[Ann,1|Bob,2] ; "
            "Dept(dept:int,city:char(20))[1,Pecs|2,Gyor] ; ()[]");
  // The line feeds after the two headers are left out of the transcript.
  EXPECT_EQ(r.transcript,
            "q(Emp,Dept)\n"
            "Emp(ename string, dept int)Ann, 1\n"
            "Bob, 2\n"
            "\n"
            "Dept(dept int, city char(20))1,Pecs\n"
            "2,Gyor\n"
            "\n");
}

TEST(Reader, CarriageReturnLineFeedReadsAsLineFeed) {
  std::string crlf;
  for (char c : std::string(kEmpDept)) {
    // Puts a CR before each LF, which turns the worked example into the same text with CR LF line
    // ends.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // The fold has to come before the read. The reader itself keeps a CR as an ordinary character,
  // so without this step each tuple would end in one and the relations would differ.
  foldLineEnds(crlf);
  Read withCrlf = readAll(crlf);
  Read withLf = readAll(kEmpDept);
  EXPECT_EQ(withCrlf.queryName, withLf.queryName);
  EXPECT_EQ(withCrlf.queryList, withLf.queryList);
  EXPECT_EQ(withCrlf.relations, withLf.relations);
  EXPECT_EQ(withCrlf.transcript, withLf.transcript);
}

// One input with all that reading it must give. The input is a std::string, not a C string,
// because one case holds a zero byte.
struct QueryCase {
  std::string input;
  std::string queryName;
  Names queryList;
  std::string relations;
};

// The last column tells a closed list from one cut short. Once the ")" is read, a relation is
// begun even if nothing follows, so "q(R1 ,R2)" gives "()[]"; "q(R1,R2" never reaches the blocks
// and gives no relation at all. An entry is stored at each comma and at the end, which is why
// "q(R1,)" has two entries and "q()" has one empty one.
TEST(Reader, QueryLine) {
  const QueryCase cases[] = {
      // Blanks, tabs and line feeds drop out of entries.
      {"q(R1, R2)\n", "q", {"R1", "R2"}, "()[]"},
      {"q(R1 ,R2)", "q", {"R1", "R2"}, "()[]"},
      {"q( R 1 ,\tR2\t)\n", "q", {"R1", "R2"}, "()[]"},
      {"q(R1,\nR2)\n", "q", {"R1", "R2"}, "()[]"},
      // Empty entries are kept.
      {"q()\n", "q", {""}, "()[]"},
      {"q(R1,,R2)\n", "q", {"R1", "", "R2"}, "()[]"},
      {"q(R1,)\n", "q", {"R1", ""}, "()[]"},
      {"q( )\n", "q", {""}, "()[]"},
      // The query's name drops blanks, tabs, line feeds and code-0 bytes.
      {" my\tq\n\0(R)"s, "myq", {"R"}, "()[]"},
      {"(R)\n", "", {"R"}, "()[]"},
      // Cut short: the entries read so far and no relation.
      {"q(R1,R2", "q", {"R1", "R2"}, ""},
      {"q(R1,", "q", {"R1", ""}, ""},
      {"q(", "q", {""}, ""},
      // No "(" at all: the name scan takes the whole file.
      {"ab c\nd\t", "abcd", {}, ""},
      {"", "", {}, ""},
      // Text after ")" is the front of the first relation's name.
      {"q(R) x\n\tR(a int)", "q", {"R"}, "xR(a:int)[]"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(dump(Names{c.input}));
    Read r = readAll(c.input);
    EXPECT_EQ(r.queryName, c.queryName);
    EXPECT_EQ(r.queryList, c.queryList);
    EXPECT_EQ(r.relations, c.relations);
    // Holds for each input here because none has a character after a header's ")", the one place
    // where a character is read but left out of the transcript. Dropped blanks and zero bytes
    // still appear in it.
    EXPECT_EQ(r.transcript, c.input) << "no spare character was read";
  }
}

// A case without a transcript checks only the relations; what states in words the rule that the
// case is about, and names the case when it fails.
struct BlockCase {
  const char* what;
  std::string blocks;  // the input after the line "q(R)\n"
  std::string relations;
  std::optional<std::string> transcript;  // after "q(R)\n"
};

// Two rules explain most of the expected values. After the header's ")", blanks and tabs go to the
// transcript and the next character is dropped: in "R(a int)x\n12\n" that is the x, so the line
// feed left over reads as an empty line, ends the block, and 12 becomes the next relation's name.
// Inside a type, parentheses are counted: a comma or ")" ends the type only outside them, so
// "decimal(5,2)" stays whole, while in "R(a char(5, b int)" the only ")" closes the type's own "("
// and the list stays open to the end.
TEST(Reader, RelationBlocks) {
  const BlockCase cases[] = {
      // How a block and the input end.
      {"ends right after the last tuple's line feed: no extra relation", "R(a int)\n12\n34\n",
       "R(a:int)[12|34]", "R(a int)12\n34\n"},
      {"ends inside the last tuple line: it is stored", "R(a int)\n12\n34", "R(a:int)[12|34]",
       "R(a int)12\n34"},
      {"an empty line, then the end: one empty relation", "R(a int)\n12\n\n", "R(a:int)[12] ; ()[]",
       "R(a int)12\n\n"},
      {"any number of blank lines after: still one", "R(a int)\n12\n\n \n\t\n\n\n",
       "R(a:int)[12] ; ()[]", "R(a int)12\n\n \n\t\n\n\n"},
      {"header then empty line: no tuples", "R(a int)\n\nS(b int)\n34\n",
       "R(a:int)[] ; S(b:int)[34]", "R(a int)\nS(b int)34\n"},
      {"empty lines between blocks do no harm", "R(a int)\n12\n\n\n\n \nS(b int)\n34\n",
       "R(a:int)[12] ; S(b:int)[34]", std::nullopt},
      {"no empty line between blocks: the next header is a tuple", "R(a int)\n12\nS(b int)\n34\n",
       "R(a:int)[12|S(bint)|34]", std::nullopt},
      {"a line of blanks and tabs retains nothing and ends the block", "R(a int)\n12\n \t \n34\n",
       "R(a:int)[12] ; 34()[]", "R(a int)12\n \t \n34\n"},
      // A line that retains one character is a tuple.
      {"one-character tuple lines are tuples", "R(a int)\n1\n2\n\nS(b int)\n3\n",
       "R(a:int)[1|2] ; S(b:int)[3]", std::nullopt},
      {"one character then the end", "R(a char)\n 7 ", "R(a:char)[7]", "R(a char) 7 "},
      {"blanks and tabs drop out of tuple lines, commas stay", "R(a int, b int)\n 1 ,\t2 \n,,\n",
       "R(a:int,b:int)[1,2|,,]", std::nullopt},
      {"a lone carriage return is kept", "R(a int)\n1\r2\n\r\n", "R(a:int)[1\\r2|\\r]",
       std::nullopt},
      {"code-0 bytes are copied and never kept", "R\0(a\0 int)\n1\0002\n\0\n"s,
       "R(a:int)[12] ; ()[]", "R\0(a\0 int)1\0002\n\0\n"s},
      {"bytes from 0x80 up are kept as they are", "\xC9(\xE9 t\xE1)\n\xFF\xFE\n",
       "\xC9(\xE9:t\xE1)[\xFF\xFE]", std::nullopt},
      // Relation names.
      {"blanks, tabs and line feeds drop out of a relation name", " R 1\t\n(a int)\n12\n",
       "R1(a:int)[12]", std::nullopt},
      {"lines no block took become the front of the next name",
       "R(a int)\n12\n\nx y\nz\nS(b int)\n", "R(a:int)[12] ; xyzS(b:int)[]", std::nullopt},
      // Attribute names.
      {"a tab ends an attribute name", "R(a\tint,\tb\tchar)\nx,y\n", "R(a:int,b:char)[x,y]",
       std::nullopt},
      {"a line feed ends an attribute name", "R(a\nint,\nb int)\nx,y\n", "R(a:int,b:int)[x,y]",
       std::nullopt},
      {"header over several lines", "R(a int,\nb int\n)\nx,y\n", "R(a:int,b:int)[x,y]",
       "R(a int,\nb int\n)x,y\n"},
      {"several blanks between name and type", "R(a   int ,   b  int  )\nx,y\n",
       "R(a:int,b:int)[x,y]", std::nullopt},
      {"commas drop out of an attribute name", "R(a,b int)\nx\n", "R(ab:int)[x]", std::nullopt},
      {"a name without a type before ) is not stored", "R(a int, b)\nx\n", "R(a:int)[x]",
       "R(a int, b)x\n"},
      {"R(a) gives no attribute", "R(a)\nx\n", "R()[x]", std::nullopt},
      {"R() gives no attribute", "R()\nx\n", "R()[x]", std::nullopt},
      {"a name then a comma gets an empty type", "R(a ,b int)\nx\n", "R(a:,b:int)[x]",
       std::nullopt},
      {"duplicate attribute names are kept", "R(a int, a char)\nx,y\n", "R(a:int,a:char)[x,y]",
       std::nullopt},
      // Attribute types.
      {"blanks drop out of a type", "R(a unsigned int)\nx\n", "R(a:unsignedint)[x]", std::nullopt},
      {"a type keeps its parentheses", "R(a int, c char(10), d int)\nx\n",
       "R(a:int,c:char(10),d:int)[x]", "R(a int, c char(10), d int)x\n"},
      {"a type's parentheses close the list only outside them", "R(a int, c char(10))\nx\n",
       "R(a:int,c:char(10))[x]", "R(a int, c char(10))x\n"},
      {"a comma inside a type's parentheses is kept", "R(a decimal(5,2), b int)\n1.5,2\n",
       "R(a:decimal(5,2),b:int)[1.5,2]", "R(a decimal(5,2), b int)1.5,2\n"},
      {"the same, as the last attribute", "R(a int, b decimal(5,2))\n1,1.5\n\n",
       "R(a:int,b:decimal(5,2))[1,1.5] ; ()[]", std::nullopt},
      {"blanks inside a type's parentheses drop out", "R(a decimal( 5 , 2 ))\n1.5\n",
       "R(a:decimal(5,2))[1.5]", std::nullopt},
      {"nested parentheses", "R(a x(y(1,2),(3)), b int)\nv,w\n", "R(a:x(y(1,2),(3)),b:int)[v,w]",
       std::nullopt},
      {"an unclosed ( in a type takes the rest of the input", "R(a char(5, b int)\n12\n\n",
       "R(a:char(5,bint)12)[]", std::nullopt},
      // After the ) that closes the list.
      {"blanks and tabs after ) go to the transcript; the line feed is spare", "R(a int) \t \n12\n",
       "R(a:int)[12]", "R(a int) \t 12\n"},
      {"any other character after ) is the spare one", "R(a int)x\n12\n", "R(a:int)[] ; 12()[]",
       "R(a int)\n12\n"},
      {"a second ) is the spare one", "R(a int))\n12\n", "R(a:int)[] ; 12()[]", "R(a int)\n12\n"},
      // End of input inside every element of a block.
      {"in a relation name", "Rel", "Rel()[]", "Rel"},
      {"right after (", "R(", "R(:)[]", "R("},
      {"in an attribute name", "R(ab", "R(ab:)[]", "R(ab"},
      {"between name and type", "R(a ", "R(a:)[]", "R(a "},
      {"in a type", "R(a in", "R(a:in)[]", "R(a in"},
      {"inside a type's parentheses", "R(a char(5", "R(a:char(5)[]", "R(a char(5"},
      {"after a comma", "R(a int,", "R(a:int,:)[]", "R(a int,"},
      {"at the spare character", "R(a int)", "R(a:int)[]", "R(a int)"},
      {"at the spare character, after blanks", "R(a int) \t", "R(a:int)[]", "R(a int) \t"},
      {"right after the spare character", "R(a int)\n", "R(a:int)[]", "R(a int)"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The line feed of this first line is read as the start of the first relation's name, where
    // line feeds drop out, so it does not show in the relations. It does stay in the transcript,
    // hence the same prefix below.
    Read r = readAll("q(R)\n" + c.blocks);
    EXPECT_EQ(r.queryList, (Names{"R"}));
    EXPECT_EQ(r.relations, c.relations);
    if (c.transcript) {
      EXPECT_EQ(r.transcript, "q(R)\n" + *c.transcript);
    }
  }
}

// Block 7, for example, is "B7(a7 int)" with the tuple 77 and an empty line. Each block has its
// own name, attribute and value, so a lost, swapped or mixed-up block changes the dump.
TEST(Reader, ManyBlocksKeepFileOrder) {
  std::string input = "q(B0)\n";
  std::string want;
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    input += "B" + n + "(a" + n + " int)\n" + n + n + "\n\n";
    want += "B" + n + "(a" + n + ":int)[" + n + n + "] ; ";
  }
  Read r = readAll(input);
  // The empty line after block 49 adds the nameless relation once, at the end; the ones between
  // blocks add none, since a header follows them.
  EXPECT_EQ(r.relations, want + "()[]");
}

}  // namespace
