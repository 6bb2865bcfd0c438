// The result as CSV: the header record, which tuples need a second look,
// and rows made records, quoted only where a value needs it.

#include "output/csv_rows.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/string_file.h"

namespace {

TEST(CsvHeader, NamesAloneQuotedWhereNeeded) {
  const struct {
    std::vector<attr> attrs;
    const char* record;
  } cases[] = {
      {{{"id", "int"}, {"color", "char(5)"}}, "id,color\n"},
      // No attributes: one empty field in quotes, never an empty line.
      {{}, "\"\"\n"},
      {{{"a", "decimal(5,2)"}}, "a\n"},
      {{{"say\"hi\"", "t"}, {"b", "t"}}, "\"say\"\"hi\"\"\",b\n"},
      {{{"cr\r", "t"}}, "\"cr\r\"\n"},
      {{{"x(y)", "t"}, {"\xE9", "t"}}, "x(y),\xE9\n"},
      {{{"", ""}}, "\"\"\n"},
      {{{"", ""}, {"", ""}}, ", 2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(csvHeader(c.attrs), c.record);
}

TEST(CsvHeader, RepeatedNamesGetABlankAndTheirCount) {
  const struct {
    std::vector<std::string> names;
    const char* record;
  } cases[] = {
      {{"a", "a"}, "a,a 2\n"},
      {{"a", "b", "a", "b", "a"}, "a,b,a 2,b 2,a 3\n"},
      // Case and length make other names.
      {{"a", "A", "aa", "a"}, "a,A,aa,a 2\n"},
      // A copy that needs quotes is quoted with its count.
      {{"x,y", "x,y"}, "\"x,y\",\"x,y 2\"\n"},
      {{"q\"", "q\""}, "\"q\"\"\",\"q\"\" 2\"\n"},
      // Names that hold a blank, which the reader never makes, still give a
      // header of names that differ: a count that is taken is passed over.
      {{"a 2", "a", "a"}, "a 2,a,a 3\n"},
      {{"a", "a", "a 2"}, "a,a 2,a 2 2\n"},
      {{"a", "a 2", "a", "a"}, "a,a 2,a 3,a 4\n"},
  };
  for (const auto& c : cases) {
    std::vector<attr> attrs;
    for (const std::string& name : c.names) attrs.push_back({name, "t"});
    EXPECT_EQ(csvHeader(attrs), c.record);
  }
}

// Commas and line feeds part values and rows in the tuple text, so they cannot belong to a value
// and call for no quotes.
TEST(MayNeedQuotes, OnlyAQuoteOrACarriageReturn) {
  EXPECT_FALSE(mayNeedQuotes(""));
  EXPECT_FALSE(mayNeedQuotes("q(R)\nR(a int, b int)\n1,2\n\xE9\xFF'`\\\n"));
  EXPECT_TRUE(mayNeedQuotes("1,\"2\n"));
  EXPECT_TRUE(mayNeedQuotes("1,2\r3\n"));
}

TEST(WriteCsvRows, QuotesOnlyTheValuesThatNeedIt) {
  const struct {
    const char* what;
    // Written in turn to one stream. The line feed that ends a piece's last row may come at the
    // start of the next piece.
    std::vector<std::string> pieces;
    const char* records;
  } cases[] = {
      {"nothing to quote", {"1,red,10\n2,blue,20\n"}, "1,red,10\n2,blue,20\n"},
      {"a quote in a middle value", {"1,x\"y,10\n2,y,20\n"}, "1,\"x\"\"y\",10\n2,y,20\n"},
      {"quotes at both ends", {"\"a,b\"\n"}, "\"\"\"a\",\"b\"\"\"\n"},
      {"a carriage return", {"1,a\rb\n"}, "1,\"a\rb\"\n"},
      {"a lone value", {"\"\n"}, "\"\"\"\"\n"},
      {"empty values stay empty", {",\"x,\n"}, ",\"\"\"x\",\n"},
      {"rows around a quoted one", {"a\nb\"\nc\nd\n"}, "a\n\"b\"\"\"\nc\nd\n"},
      {"quotes and carriage returns in turn",
       {"1\"\n2\r\n3\n4\"\r\n"},
       "\"1\"\"\"\n\"2\r\"\n3\n\"4\"\"\r\"\n"},
      {"a piece whose last line feed comes next", {"a\nb\"c", "\n"}, "a\n\"b\"\"c\"\n"},
      {"several pieces", {"\"\n", "x\n", "y\"\n"}, "\"\"\"\"\nx\n\"y\"\"\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StringFile file;
    {
      // The inner block ends the stream before the comparison, so that bytes it still holds reach
      // the file.
      OutputStream outf(file);
      for (const std::string& piece : c.pieces) writeCsvRows(piece, outf);
    }
    EXPECT_EQ(file.contents, c.records);
  }
}

// A piece with no bytes may have no data pointer either (the sanitizers'
// run tells a search that is given one).
TEST(WriteCsvRows, AnEmptyPieceWritesNothing) {
  StringFile file;
  {
    OutputStream outf(file);
    writeCsvRows(std::string_view(), outf);
  }
  EXPECT_EQ(file.contents, "");
}

TEST(WriteCsvRows, ManyRowsWithQuotesFarApart) {
  std::string rows;
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    // Rows 999, 1999 and so on to 4999 hold a quote, with long plain stretches between them:
    // 999,"999 becomes 999,"""999".
    if (i % 1000 == 999) {
      rows += n + ",\"" + n + "\n";
      want += n + ",\"\"\"" + n + "\"\n";
    } else if (i == 4321) {
      // The carriage return belongs to the value although a line feed follows, so it stays inside
      // the quotes.
      rows += n + "\r\n";
      want += "\"" + n + "\r\"\n";
    } else {
      rows += n + "," + n + "\n";
      want += n + "," + n + "\n";
    }
  }
  StringFile file;
  {
    OutputStream outf(file);
    writeCsvRows(rows, outf);
  }
  // With EXPECT_TRUE a mismatch does not print both long texts.
  EXPECT_TRUE(file.contents == want);
}

}  // namespace
