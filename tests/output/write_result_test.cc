// The result block, the transcript and the output stream, and the whole
// output file as one run of the phases lays it out.

#include "output/write_result.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "input/query_reader.h"
#include "input/relation_reader.h"
#include "output/output_stream.h"
#include "output/string_file.h"
#include "platform/output_file.h"
#include "run.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

// Each case starts from a file that already holds "transcript", so the expected bytes show that
// writeResult appends and begins with its own line break. The contents are compared twice, before
// and after the stream closes, which tells a missing flush from bytes added by closing.
TEST(WriteResult, Layout) {
  const struct {
    Relation result;
    const char* bytes;
  } cases[] = {
      {rel({{"id", "int"}, {"color", "char(5)"}, {"size", "int"}}, {"1,red,10", "2,blue,20"}),
       "\nresult(id int,color char(5),size int)\n1,red,10\n2,blue,20\n"},
      {rel({{"id", "int"}}, {}), "\nresult(id int)\n"},
      {rel({}, {}), "\nresult()\n"},
      {rel({}, {"ab"}), "\nresult()\nab\n"},
      {rel({{"id", ""}}, {"1"}), "\nresult(id )\n1\n"},
      {rel({{"", ""}, {"", ""}}, {}), "\nresult( , )\n"},
      {rel({{"a", "decimal(5,2)"}, {"b", "t"}}, {"7,,9", ",", "x,y,z"}),
       "\nresult(a decimal(5,2),b t)\n7,,9\n,\nx,y,z\n"},
      {rel({{"\xE9", "\xE1"}}, {"\xFF\r"}), "\nresult(\xE9 \xE1)\n\xFF\r\n"},
  };
  for (const auto& c : cases) {
    // The table is const, while writeResult changes the relation it is given: it leaves the header
    // text in the name. Each case therefore works on its own copy.
    Relation result = c.result;
    // A name of its own, which the header must replace, not extend.
    result.name = "old name";
    StringFile file;
    file.contents = "transcript";
    {
      OutputStream outf(file);
      writeResult(result, outf, testPool(), prepareStages(result.tuples, testPool()));
      // Complete before the stream is closed: the closing text comes next.
      EXPECT_EQ(file.contents, "transcript" + std::string(c.bytes));
      EXPECT_TRUE(outf.status().ok());
    }
    EXPECT_EQ(file.contents, "transcript" + std::string(c.bytes)) << "nothing more at close";
    // The name carries no line breaks of its own, so they are added here before comparing with the
    // front of the block. For "result()", 8 characters, the first 10 bytes of the case are taken:
    // a line feed, the name and a line feed.
    EXPECT_EQ("\n" + result.name + "\n", std::string(c.bytes).substr(0, result.name.size() + 2))
        << "the header text is left in result's name";
  }
}

// The result alone: the block without the line break before it, or CSV,
// whose rows are records as they stand when the caller says that no value
// needs quotes.
TEST(WriteResult, ResultAloneAndCsv) {
  // A CSV header holds the attribute names without their types, and names are quoted by the same
  // rule as values: a" becomes "a""", while b stays bare. A carriage return also forces quotes, as
  // the row "2,\r" shows.
  const struct {
    Relation result;
    OutputForm form;
    // With kEscaped, byte 1 followed by c, n or e stands for a comma, a line feed or byte 1
    // itself, so x, byte 1, c, y is written as "x,y" in quotes. With kRaw the same bytes pass
    // through unchanged, and a comma in a row separates values.
    CsvValues values;
    // Some literals are split after \x01 because a hex escape takes in every hex digit that
    // follows: \x01c would be read as one escape, not as byte 1 and the letter c.
    const char* bytes;
  } cases[] = {
      {rel({{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue"}), OutputForm::kResultBlock,
       CsvValues::kRaw, "result(id int,color char(5))\n1,red\n2,blue\n"},
      {rel({}, {}), OutputForm::kResultBlock, CsvValues::kRaw, "result()\n"},
      {rel({{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue"}), OutputForm::kCsv,
       CsvValues::kPlain, "id,color\n1,red\n2,blue\n"},
      {rel({{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue"}), OutputForm::kCsv,
       CsvValues::kRaw, "id,color\n1,red\n2,blue\n"},
      {rel({{"a\"", "t"}, {"b", "t"}}, {"1,x\"y", "2,\r"}), OutputForm::kCsv, CsvValues::kRaw,
       "\"a\"\"\",b\n1,\"x\"\"y\"\n2,\"\r\"\n"},
      {rel({{"id", "int"}}, {}), OutputForm::kCsv, CsvValues::kPlain, "id\n"},
      {rel({{"a", "t"}, {"b", "t"}}, {"7,,9", ","}), OutputForm::kCsv, CsvValues::kRaw,
       "a,b\n7,,9\n,\n"},
      // Values read from CSV files come back as they were, quoted where
      // they hold a comma, a line feed or a quote; elsewhere an escape byte
      // is a byte like any other.
      {rel({{"a", ""}, {"b", ""}}, {"x\x01"
                                    "cy,\x01"
                                    "nz\"",
                                    "p\x01"
                                    "eq,r"}),
       OutputForm::kCsv, CsvValues::kEscaped, "a,b\n\"x,y\",\"\nz\"\"\"\np\x01q,r\n"},
      {rel({{"a", ""}}, {"x\x01"
                         "cy"}),
       OutputForm::kCsv, CsvValues::kRaw,
       "a\nx\x01"
       "cy\n"},
  };
  for (const auto& c : cases) {
    Relation result = c.result;
    StringFile file;
    {
      OutputStream outf(file);
      writeResult(result, outf, testPool(), prepareStages(result.tuples, testPool()), c.form,
                  c.values);
      EXPECT_EQ(file.contents, c.bytes) << "complete when it returns";
      // These forms write no line break before the header, so the mark stays at 0, where the block
      // form after a transcript puts it one past the transcript's end.
      EXPECT_EQ(outf.marked(), 0u) << "the result starts the file";
    }
    EXPECT_EQ(file.contents, c.bytes);
  }
}

TEST(WriteResult, MarksWhereTheHeaderLineBegins) {
  // Transcripts shorter and longer than the stream's buffer, so the mark
  // counts bytes already handed on as well as buffered ones.
  for (size_t size : {size_t{0}, size_t{7}, 3 * OutputStream::kBufferSize}) {
    Relation result = rel({{"a", "t"}}, {"1", "2"});
    StringFile file;
    // The file is declared before the stream, so it outlives it. The stream stays open through all
    // the checks below, which means the bytes they find came from writeResult's own flush and not
    // from closing.
    OutputStream outf(file);
    outf.write(std::string(size, 'x'));
    EXPECT_EQ(outf.position(), size);
    writeResult(result, outf, testPool(), prepareStages(result.tuples, testPool()));
    // The line break that starts the block is not part of the header line. After 7 transcript
    // bytes it stands at offset 7 and the header begins at offset 8.
    EXPECT_EQ(outf.marked(), size + 1);
    EXPECT_EQ(outf.position(), file.contents.size());
    EXPECT_EQ(outf.sent(), file.contents.size()) << "flushed, so all is handed on";
    EXPECT_EQ(file.contents.substr(outf.marked()), "result(a t)\n1\n2\n");
  }
}

// The expected text is built alongside the tuples, one line feed added per row, so the rows must
// come out complete and in the order they were appended, wherever the buffer's boundaries fall.
TEST(WriteResult, LargeResultPassesThroughTheBuffer) {
  // A row of more than half the stream's buffer, many short ones, and a row
  // longer than the whole buffer.
  Relation result = rel({{"a", "t"}}, {});
  std::string want = "\nresult(a t)\n";
  const std::string big(OutputStream::kBufferSize / 3 * 2, 'x');
  result.tuples.append(big);
  want += big + "\n";
  for (int i = 0; i < 3000; ++i) {
    // The leading number makes each row distinct, so a lost, repeated or swapped row shows. The
    // padding runs from 0 to 996 characters, so rows end at changing places in the buffer.
    std::string row = std::to_string(i) + std::string(static_cast<size_t>(i % 997), 'y');
    result.tuples.append(row);
    want += row + "\n";
  }
  const std::string huge(OutputStream::kBufferSize / 2 * 3, 'z');
  result.tuples.append(huge);
  want += huge + "\n";
  StringFile file;
  {
    OutputStream outf(file);
    writeResult(result, outf, testPool(), prepareStages(result.tuples, testPool()));
  }
  EXPECT_EQ(file.contents.size(), want.size());
  // The sizes are compared first to give a readable figure. This check uses EXPECT_TRUE so that a
  // mismatch does not print both long strings.
  EXPECT_TRUE(file.contents == want);
}

TEST(WriteTranscript, IsTheInputLessTheCharactersLeftOut) {
  // One character goes missing after each header's closing parenthesis. After R(a int) the blank
  // stays and the line feed is dropped, which joins 12 to the header line; after S(b int) the x is
  // dropped and the line feed stays.
  InputText in("q(R)\nR(a int) \n12\n\nS(b int)x\n34");
  std::string token;
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  Relation work;
  // The order matters: the readers share one input and one token, and each goes on from where the
  // one before it stopped. The transcript is written once they have gone through the whole text.
  readQueryName(in, token);
  readQueryLine(in, token, queryList);
  readRelationBlocks(in, token, relations, work);
  StringFile file;
  OutputStream outf(file);
  writeTranscript(in, outf);
  outf.flush();
  EXPECT_EQ(file.contents, "q(R)\nR(a int) 12\n\nS(b int)\n34");
}

// Windows has no device that is always full.
#ifndef _WIN32
TEST(OutputStream, ReportsAFullDevice) {
  OutputFile full;
  ASSERT_TRUE(full.open("/dev/full").ok());
  OutputStream outf(full);
  outf.write("some bytes");
  outf.put('\n');
  // Opening /dev/full succeeds and writing to it fails with ENOSPC. Small writes may wait in the
  // buffer, so the failure is certain to be seen only after this flush.
  outf.flush();
  EXPECT_FALSE(outf.status().ok());
  EXPECT_EQ(outf.status().code(), ENOSPC);
}

TEST(OutputStream, ReportsAFailedFlushOfTheResultBlock) {
  OutputFile full;
  ASSERT_TRUE(full.open("/dev/full").ok());
  OutputStream outf(full);
  Relation result = rel({{"a", "int"}}, {"12"});
  writeResult(result, outf, testPool(), prepareStages(result.tuples, testPool()));
  EXPECT_FALSE(outf.status().ok()) << "writeResult flushes, so the failure is known at once";
  EXPECT_EQ(outf.status().code(), ENOSPC);
}
#endif

struct RunCase {
  const char* what;
  std::string input;
  const char* console;  // console lines 2 and on
  const char* diag;
  const char* file;
};

// R1 and R2 share no attribute in the first case, so the result is their product: 2 rows times 2
// rows gives 4, with R1's order outermost. The console lists each attribute of R1 beside each of
// R2, here 2 lines.
TEST(RunPhases, WholeOutputFile) {
  const RunCase cases[] = {
      {"product of two relations",
       "q(R1,R2)\nR1(id int, color char(5))\n1,red\n2,blue\n\nR2(size int)\n10\n20\n",
       "q\nHello World\nid int size int\ncolor char(5) size int\n", "",
       "q(R1,R2)\nR1(id int, color char(5))1,red\n2,blue\n\nR2(size int)10\n20\n"
       "\nresult(id int,color char(5),size int)\n1,red,10\n1,red,20\n2,blue,10\n2,blue,20\n"},
      {"no line feed at the end: the header follows the last line",
       "q(R1,R2)\nR1(id int)\n1\n\nR2(size int)\n10\n20", "q\nHello World\nid int size int\n", "",
       "q(R1,R2)\nR1(id int)1\n\nR2(size int)10\n20\nresult(id int,size int)\n1,10\n1,20\n"},
      {"a last block without tuple lines", "q(R)\nR(a int)\n", "q\nHello World\n", "",
       "q(R)\nR(a int)\nresult(a int)\n"},
      {"an empty input", "", "\nHello World\n", "", "\nresult()\n"},
      {"no opening parenthesis", "ab c\n", "abc\nHello World\n",
       "reljoin: input.txt:1: warning: the first line holds no '(', so it is no query line such as "
       "'q(R,S)': the input holds no '(' at all, so the query names no relation and the result is "
       "empty\n",
       "ab c\n\nresult()\n"},
      {"a name with no block", "q(R,Z)\nR(a int)\n12\n", "q\nHello World\n",
       "reljoin: input.txt:1: warning: no relation named 'Z', so the result has no tuples; the "
       "input holds 'R'\n",
       "q(R,Z)\nR(a int)12\n\nresult(a int)\n"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    InputText inpf(c.input);
    StringFile file;
    std::ostringstream console;
    std::ostringstream diag;
    {
      OutputStream outf(file);
      runPhases(inpf, "input.txt", outf, console, diag, testPool());
      EXPECT_EQ(file.contents, c.file) << "complete when the phases return";
    }
    EXPECT_EQ(console.str(), c.console);
    EXPECT_EQ(diag.str(), c.diag);
    EXPECT_EQ(file.contents, c.file);
  }
}

// Here the relations share id, so rows join where its values agree and the result holds id once.
// The quotes in "a" are part of the value: the block copies them as they are, while CSV doubles
// them and adds an outer pair.
TEST(RunPhases, ResultAloneAndCsvLeaveOutTheTranscript) {
  const std::string input =
      "q(R1,R2)\nR1(id int, name char(5))\n1,\"a\"\n2,b\n\nR2(id int, size int)\n1,10\n2,20\n";
  const struct {
    OutputForm form;
    const char* file;
  } cases[] = {
      {OutputForm::kResultBlock, "result(id int,name char(5),size int)\n1,\"a\",10\n2,b,20\n"},
      {OutputForm::kCsv, "id,name,size\n1,\"\"\"a\"\"\",10\n2,b,20\n"},
  };
  for (const auto& c : cases) {
    InputText inpf(input);
    StringFile file;
    std::ostringstream console;
    std::ostringstream diag;
    {
      OutputStream outf(file);
      runPhases(inpf, "input.txt", outf, console, diag, testPool(), c.form);
    }
    // The console text is the same for both forms, since the form changes the output file alone.
    // Two attributes on each side give 2 times 2 lines.
    EXPECT_EQ(console.str(),
              "q\nHello World\nid int id int\nid int size int\n"
              "name char(5) id int\nname char(5) size int\n");
    EXPECT_EQ(diag.str(), "");
    EXPECT_EQ(file.contents, c.file);
  }
}

}  // namespace
