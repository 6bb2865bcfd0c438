// The CSV reader as a table: a file's bytes -> its attributes, its tuples'
// values and the exact warning lines; then the same file read on every
// thread count and piece size, and a clean file read in place.

#include "input/csv_reader.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "join/pipeline.h"
#include "model/field_escape.h"
#include "support/dump.h"
#include "support/test_pool.h"

namespace {

using std::string_literals::operator""s;

// What one read gives, turned into printable text so that a whole case can be compared as strings.
// `result` and `bytes` stay alongside for the tests that look at the runs themselves and compare
// their addresses with the file's buffer.
struct Read {
  std::string attrs;     // a|b
  std::string tuples;    // [1|x][2|y], each value decoded
  std::string warnings;  // the lines for a file named f.csv
  // Copied from the result. In the table it is true where a tuple's value, not an attribute's
  // name, holds a comma, a quote, a line feed, a CR or the byte \x01, whatever the delimiter:
  // "1,Ann" read with tabs sets it, while "1;Ann" read with commas does not.
  bool quotedValues = false;
  CsvReadResult result;
  std::shared_ptr<const std::string> bytes;
};

// Reads `bytes` as the relation R and renders the outcome. The checks inside hold for every input
// of this file: the relation keeps the name it was given, no attribute gets a type, and no tuple's
// text holds a raw line feed.
Read readCsv(const std::string& bytes, char delimiter, WorkerPool& pool,
             CsvLayout layout = CsvLayout::kPieces) {
  Read read;
  auto owner = std::make_shared<const std::string>(bytes);
  // Shares the one buffer the reader is given, so that an address in a run can be compared with
  // `bytes->data()` after this function has returned.
  read.bytes = owner;
  InputWarnings warnings;
  read.result = readCsvRelation(*owner, owner, "R", delimiter, pool, warnings, layout);
  const Relation& relation = read.result.relation;
  EXPECT_EQ(relation.name, "R");
  for (size_t i = 0; i < relation.attrs.size(); ++i) {
    read.attrs += (i > 0 ? "|" : "") + shown(relation.attrs[i].name);
    EXPECT_EQ(relation.attrs[i].type, "");
  }
  // A line feed inside a value must be stored escaped; `appendUnescaped` below turns it back, and
  // `shown` then prints it as \n.
  for (const std::string& tuple : collectTuples(relation.tuples, pool)) {
    EXPECT_EQ(tuple.find('\n'), std::string::npos);
    read.tuples += "[";
    size_t from = 0;
    for (;;) {
      // The stored text separates values by commas even when the file's delimiter is another, so a
      // comma that belongs to a value has to be escaped, and this split cannot cut a value in two.
      const size_t comma = tuple.find(',', from);
      std::string value;
      // With no comma left, `comma - from` is still larger than what remains, so substr takes the
      // rest of the tuple as the last value.
      appendUnescaped(value, std::string_view(tuple).substr(from, comma - from));
      read.tuples += shown(value);
      // The test for the end comes after the value is added, so an empty tuple text still gives
      // one value and prints as [], which differs from no tuple at all.
      if (comma == std::string::npos) break;
      read.tuples += "|";
      from = comma + 1;
    }
    read.tuples += "]";
  }
  std::ostringstream out;
  warnings.write(*owner, "f.csv", out);
  read.warnings = out.str();
  read.quotedValues = read.result.quotedValues;
  return read;
}

// The table compares warnings as whole strings, so each helper below has to match its message byte
// for byte, line end included, and a case lists its warnings in the order the reader writes them.
std::string warning(int line, const std::string& text) {
  return "reljoin: f.csv:" + std::to_string(line) + ": warning: " + text + "\n";
}

// `counts` is the phrase from the number of fields to the number of attributes, spelled out by the
// caller so that the singular "1 field" is checked too. `record` is the record's text in the file
// without its line end, and empty for an empty line.
std::string fewer(int line, const std::string& record, const std::string& counts) {
  return warning(line, "record '" + record + "' of 'R' has " + counts +
                           "; reljoin reads the missing fields as empty; write one field for each "
                           "attribute");
}

// `kept` is the number of attributes in the header, as the fields up to that number are the ones
// that stay in the tuple.
std::string more(int line, const std::string& record, const std::string& counts, int kept) {
  return warning(line, "record '" + record + "' of 'R' has " + counts +
                           "; reljoin drops the fields after the first " + std::to_string(kept) +
                           "; write one field for each attribute, in quotes where a value holds "
                           "the delimiter");
}

// `line` is where the quote opens, not where the file ends: in "a,b\n1,x\n2,\"open\n3,y\n" it is
// 3, though the value runs on over the line after it.
std::string unclosed(int line) {
  return warning(line,
                 "the quote that opens a field of 'R' here is never closed, so reljoin reads the "
                 "rest of the file as that field's value; end the field with '\"' (and write a "
                 "quote inside it as '\"\"')");
}

std::string strayQuote(int line, const std::string& field) {
  return warning(line, "field '" + field +
                           "' of 'R' holds a quote but does not begin with one, so reljoin keeps "
                           "the quote as a byte of the value; to quote a field, put all of it in "
                           "quotes and double each quote inside it");
}

// `field` is the raw text with its quotes, not the value made from it: "x"y is reported as
// written, while the tuple holds xy.
std::string afterQuote(int line, const std::string& field) {
  return warning(line, "field '" + field +
                           "' of 'R' goes on after its closing quote, so reljoin keeps the text "
                           "after the quote as more of the value; put all of the field in quotes "
                           "and double each quote inside it");
}

std::string repeated(const std::string& name) {
  return warning(1, "attribute '" + name +
                        "' appears twice in the header of 'R'; reljoin keeps "
                        "both columns, and a join on '" +
                        name +
                        "' uses the last (or, in the result so far, needs all to agree); give "
                        "each attribute its own name");
}

// Fields count from 1, so the header "a," has its empty name in field 2.
std::string emptyName(int field) {
  return warning(1, "field " + std::to_string(field) +
                        " of the header of 'R' is empty, so its attribute has the empty name, "
                        "which a join matches with the empty name of another file; name every "
                        "column");
}

// `likely` and `used` come with their single quotes on, and a tab is written as '\t', since the
// message repeats them in the option it advises.
std::string otherDelimiter(const std::string& name, const std::string& likely,
                           const std::string& used) {
  return warning(1, "the header of 'R' is one field, '" + name +
                        "', which reads as names split by " + likely +
                        ": reljoin reads the file with " + used +
                        " as its delimiter, so 'R' has one attribute; to split the fields at " +
                        likely + ", use --delimiter " + likely);
}

// Expected where the file has no line feed and a CR stands outside quotes; a lone CR inside a
// quoted name gives no warning.
const std::string kLoneCr = warning(
    1,
    "the lines end with a lone CR; reljoin ends a record only at LF or CR LF and keeps a lone CR "
    "as a character, so the whole file reads as the header of 'R'; convert the line ends to LF");

// Both byte orders of the mark give this text, and the mark stays in the first name. The byte \xFF
// without its partner gives no warning.
const std::string kUtf16 = warning(
    1,
    "the file begins with a UTF-16 byte-order mark, but reljoin reads a file's bytes as they are, "
    "so every other byte of the names and values of 'R' is a zero byte; save the file as UTF-8 "
    "(\"CSV UTF-8\")");

// Also expected when the file is just one line end or just a UTF-8 byte-order mark, since neither
// leaves a header to read.
const std::string kEmptyFile = warning(
    1,
    "the file holds no header, so 'R' has no attributes and no tuples, and a join with it has no "
    "rows; begin a CSV file with a header row of attribute names");

struct ReaderCase {
  const char* what;
  std::string input;
  char delimiter;
  std::string attrs;
  std::string tuples;
  std::string warnings;
  bool quotedValues;
};

TEST(CsvReader, Table) {
  const ReaderCase cases[] = {
      {"plain records", "a,b\n1,x\n2,y\n", ',', "a|b", "[1|x][2|y]", "", false},
      {"a quoted delimiter", "a,b\n\"1,5\",x\n", ',', "a|b", "[1,5|x]", "", true},
      {"a quoted field of plain bytes", "a,b\n\"1\",x\n", ',', "a|b", "[1|x]", "", false},
      {"a doubled quote", "a,b\n\"say \"\"hi\"\"\",x\n", ',', "a|b", "[say \"hi\"|x]", "", true},
      {"a line feed in quotes", "a,b\n\"l1\nl2\",x\n3,y\n", ',', "a|b", "[l1\\nl2|x][3|y]", "",
       true},
      {"a CR LF in quotes", "a,b\r\n\"l1\r\nl2\",x\r\n", ',', "a|b", "[l1\\r\\nl2|x]", "", true},
      {"CR LF ends", "a,b\r\n1,x\r\n2,y\r\n", ',', "a|b", "[1|x][2|y]", "", false},
      {"mixed ends", "a,b\n1,x\r\n2,y\n3,z\r\n", ',', "a|b", "[1|x][2|y][3|z]", "", false},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\n1,x\n",
       ',', "a|b", "[1|x]", "", false},
      {"no line end after the last record", "a,b\n1,x\n2,y", ',', "a|b", "[1|x][2|y]", "", false},
      {"an empty line at the end", "a,b\n1,x\n\n", ',', "a|b", "[1|x]", "", false},
      {"an empty CR LF line at the end", "a,b\r\n1,x\r\n\r\n", ',', "a|b", "[1|x]", "", false},
      {"a quoted last field at the end", "a,b\n1,\"x\"", ',', "a|b", "[1|x]", "", false},
      {"empty values", "a,b,c\n,,\n1,,3\n\"\",\"\",\n", ',', "a|b|c", "[||][1||3][||]", "", false},
      {"one attribute with empty values", "a\n1\n\n2\n\n\n", ',', "a", "[1][][2][]", "", false},
      {"one attribute, one empty value", "a\n\n\n", ',', "a", "[]", "", false},
      {"fewer fields", "a,b,c\n1,2\n3\n\n4,5,6\n", ',', "a|b|c", "[1|2|][3||][||][4|5|6]",
       fewer(2, "1,2", "2 fields but its header has 3 attributes") +
           fewer(3, "3", "1 field but its header has 3 attributes") +
           fewer(4, "", "1 field but its header has 3 attributes"),
       false},
      {"more fields", "a,b\n1,2,3\n4,5\n6,\"7\",8,9\r\n", ',', "a|b", "[1|2][4|5][6|7]",
       more(2, "1,2,3", "3 fields but its header has 2 attributes", 2) +
           more(4, "6,\"7\",8,9", "4 fields but its header has 2 attributes", 2),
       false},
      {"fewer and more fields counted", "a,b\n1\n2\n3\n4\n5,6,7\n", ',', "a|b",
       "[1|][2|][3|][4|][5|6]",
       fewer(2, "1", "1 field but its header has 2 attributes") +
           fewer(3, "2", "1 field but its header has 2 attributes") +
           fewer(4, "3", "1 field but its header has 2 attributes") +
           warning(5, "and 1 more record of 'R' with 1 field instead of 2") +
           more(6, "5,6,7", "3 fields but its header has 2 attributes", 2),
       false},
      {"a quote never closed", "a,b\n1,x\n2,\"open\n3,y\n", ',', "a|b", "[1|x][2|open\\n3,y\\n]",
       unclosed(3), true},
      {"a quote never closed in the header", "a,\"b\n1,2\n", ',', "a|b\\n1,2\\n", "", unclosed(1),
       false},
      {"a quote inside an unquoted field", "a,b\n1,x\"y\n2,\"z\"\n", ',', "a|b", "[1|x\"y][2|z]",
       strayQuote(2, "x\"y"), true},
      {"a quote inside an unquoted field of a short record", "a,b,c\n1,5\"\n", ',', "a|b|c",
       "[1|5\"|]",
       fewer(2, "1,5\"", "2 fields but its header has 3 attributes") + strayQuote(2, "5\""), true},
      {"quotes out of place counted", "a\n1\"\n2\"\n\"3\"x\n4\"\n5\"\n", ',', "a",
       "[1\"][2\"][3x][4\"][5\"]",
       strayQuote(2, "1\"") + strayQuote(3, "2\"") + afterQuote(4, "\"3\"x") +
           warning(5, "and 2 more fields of 'R' with a quote out of place"),
       true},
      {"one quote out of place counted", "a,b\n\"x\"y,1\n\"x\"y,1\n\"x\"y,1\n\"x\"y,1\n", ',',
       "a|b", "[xy|1][xy|1][xy|1][xy|1]",
       afterQuote(2, "\"x\"y") + afterQuote(3, "\"x\"y") + afterQuote(4, "\"x\"y") +
           warning(5, "and 1 more field of 'R' with a quote out of place"),
       false},
      {"text after a closing quote", "a,b\n\"x\"y,2\n", ',', "a|b", "[xy|2]",
       afterQuote(2, "\"x\"y"), false},
      {"a quote after a closing quote", "a,b\n\"x\"y\"\"z,2\n", ',', "a|b", "[xy\"\"z|2]",
       afterQuote(2, "\"x\"y\"\"z"), true},
      {"a repeated name", "a,a\n1,2\n", ',', "a|a", "[1|2]", repeated("a"), false},
      {"an empty name", "a,\n1,2\n", ',', "a|", "[1|2]", emptyName(2), false},
      {"a quoted empty name", "\"\",b\n1,2\n", ',', "|b", "[1|2]", emptyName(1), false},
      {"a quoted name with a comma", "\"a,b\",c\n1,2\n", ',', "a,b|c", "[1|2]", "", false},
      {"an empty file", "", ',', "", "", kEmptyFile, false},
      {"a file of one line end", "\r\n", ',', "", "", kEmptyFile, false},
      {"a file of a byte-order mark", "\xEF\xBB\xBF", ',', "", "", kEmptyFile, false},
      {"a header only", "a,b\n", ',', "a|b", "", "", false},
      {"a header without a line end", "a,b", ',', "a|b", "", "", false},
      {"semicolons", "a;b\n1,5;x\n\"2;3\";y\n", ';', "a|b", "[1,5|x][2;3|y]", "", true},
      {"semicolons with a plain file", "a;b\n1;x\n", ';', "a|b", "[1|x]", "", false},
      {"tabs", "a\tb\n1\tx y\n", '\t', "a|b", "[1|x y]", "", false},
      // A header of one field that another delimiter would split.
      {"a semicolon file read with commas", "id;name\n1;Ann\n", ',', "id;name", "[1;Ann]",
       otherDelimiter("id;name", "';'", "','"), false},
      {"a tab file read with commas", "\xEF\xBB\xBFid\tname\r\n1\tAnn\r\n", ',', "id\\tname",
       "[1\\tAnn]", otherDelimiter("id\\tname", "'\\t'", "','"), false},
      {"a comma file read with tabs", "id,name\n1,Ann\n", '\t', "id,name", "[1,Ann]",
       otherDelimiter("id,name", "','", "'\\t'"), true},
      {"a semicolon file read with semicolons", "id;name\n1;Ann\n", ';', "id|name", "[1|Ann]", "",
       false},
      {"a header of one name", "id\n1\n", ',', "id", "[1]", "", false},
      {"a header of one name with a semicolon in no name", "a;1\n", ',', "a;1", "", "", false},
      {"a quoted name with a comma read with semicolons", "\"a,b\"\n1\n", ';', "a,b", "[1]",
       otherDelimiter("a,b", "','", "';'"), false},
      {"a comma in a tab file", "a\tb\n1,2\tx\n", '\t', "a|b", "[1,2|x]", "", true},
      {"an escape byte in a value", "a,b\n\x01z,1\n", ',', "a|b", "[\\x01z|1]", "", true},
      {"an escape byte in a quoted value",
       "a,b\n\"\x01"
       "c\",1\n",
       ',', "a|b", "[\\x01c|1]", "", true},
      {"a lone CR in a value", "a,b\nx\ry,1\n", ',', "a|b", "[x\\ry|1]", "", true},
      {"a UTF-16 mark",
       "\xFF\xFE"
       "a,b\n1,2\n",
       ',',
       "\xFF\xFE"
       "a|b",
       "[1|2]", kUtf16, false},
      {"a big-endian UTF-16 mark",
       "\xFE\xFF"
       "a,b\n1,2\n",
       ',',
       "\xFE\xFF"
       "a|b",
       "[1|2]", kUtf16, false},
      {"a UTF-16 mark's first byte alone",
       "\xFF"
       "a,b\n1,2\n",
       ',',
       "\xFF"
       "a|b",
       "[1|2]", "", false},
      // Old Mac line ends: no line feed at all.
      {"lone CR line ends", "a,b\r1,2\r", ',', "a|b\\r1|2\\r", "", kLoneCr, false},
      {"a lone CR in quotes alone", "a,\"b\rc\"", ',', "a|b\\rc", "", "", false},
      {"code 0 is a byte", "a,b\n\0,1\n"s, ',', "a|b", "[\\x00|1]", "", false},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Read got = readCsv(c.input, c.delimiter, testPool());
    EXPECT_EQ(got.attrs, c.attrs);
    EXPECT_EQ(got.tuples, c.tuples);
    EXPECT_EQ(got.warnings, c.warnings);
    EXPECT_EQ(got.quotedValues, c.quotedValues);
  }
}

// A file of every kind of record, many times over, so that pieces of every
// size begin and end at every kind of place: inside quotes that hold line
// feeds, after CR LF ends, at stray quotes and wrong field counts.
std::string mixedFile() {
  // No record here holds an unclosed quote, so a test can append one of its own and know that it
  // is the only one.
  std::string text = "id,name,note\r\n";
  const char* const records[] = {
      "1,plain,x\n",
      "2,\"quoted, comma\",y\n",
      "3,\"line\nfeed\",\"and\r\nCR LF\"\r\n",
      "4,short\n",
      "5,long,x,y\n",
      "6,stray\"quote,z\n",
      "7,\"after\"quote,z\n",
      "8,\"\"\"doubled\"\"\",\n",
      "9,,\n",
      "10,\"\n\n\n\",\"\"\n",
  };
  // A field longer than any piece, whose line feeds look like record
  // starts to a count of quotes that the stray quote before it misled.
  std::string longField;
  // Each line is 16 bytes, so the field has 480. Its quotes are doubled, four to a line, so they
  // neither close the field nor change whether the count of quotes is odd.
  for (int i = 0; i < 30; ++i) longField += "long, \"\"field\"\"\n";
  for (int round = 0; round < 40; ++round) {
    for (const char* r : records) {
      text += r;
      // Just the record that begins with 6 has the stray quote, and the long field must follow it
      // directly to meet the misled count. This happens in rounds 2, 10, 18, 26 and 34.
      if (r[0] == '6' && round % 8 == 2) text += "\"1\"1,\"" + longField + "\",\"q\"\n";
    }
    // Zero to four clean lines between the rounds shift the records that follow, so the same kind
    // of record meets the piece borders at different bytes.
    for (int i = 0; i < round % 5; ++i) text += std::to_string(round) + ",clean,c\n";
  }
  return text;
}

TEST(CsvReader, TheSameAtEveryThreadCountAndPieceSize) {
  // The second text ends in a quote that is never closed, so its last field takes in the line
  // after it up to the end of the file.
  for (const std::string& text : {mixedFile(), mixedFile() + "11,\"never closed\n12,a,b\n"}) {
    WorkerPool one(1);
    const Read want = readCsv(text, ',', one);
    // Guards against an empty comparison: without any warning in the reference, equal warnings
    // below would show nothing about their order or their counts.
    ASSERT_NE(want.warnings, "");
    for (int threads : {1, 2, 7}) {
      for (size_t morsel : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, morsels of " + std::to_string(morsel));
        WorkerPool pool(threads, morsel);
        const Read got = readCsv(text, ',', pool);
        EXPECT_EQ(got.attrs, want.attrs);
        EXPECT_EQ(got.tuples, want.tuples);
        EXPECT_EQ(got.warnings, want.warnings);
        EXPECT_EQ(got.quotedValues, want.quotedValues);
      }
    }
  }
}

// A file of many faulty records: one read holds only the first few events
// of each group and counts the rest, and the warnings say the same as when
// many small reads each hold all of theirs.
TEST(CsvReader, ManyFaultsCountAsFewFaults) {
  std::string text = "a,b,c\n";
  for (int i = 0; i < 3000; ++i) {
    // Each fault gets 1,000 of the 3,000 records: a stray quote in a record of three fields, a
    // record of two fields, and a record of four.
    text += std::to_string(i) + (i % 3 == 0 ? ",x\"y,z\n" : i % 3 == 1 ? ",short\n" : ",1,2,3\n");
  }
  WorkerPool one(1);
  const Read want = readCsv(text, ',', one);
  // 1,000 records have two fields; three are reported in full, which leaves 997 for the count.
  // This pins the reference itself, so that the comparisons below cannot agree on a wrong number.
  EXPECT_NE(want.warnings.find("and 997 more records of 'R' with 2 fields instead of 3"),
            std::string::npos)
      << want.warnings;
  for (size_t morsel : {1, 7}) {
    WorkerPool pool(7, morsel);
    const Read got = readCsv(text, ',', pool);
    EXPECT_EQ(got.tuples, want.tuples);
    EXPECT_EQ(got.warnings, want.warnings);
  }
}

// A quote in an unquoted field turns every later guess of a record start
// into a line inside quotes: the reader must find the records all the same.
TEST(CsvReader, AStrayQuoteMisleadsNoPiece) {
  std::string text = "a,b\n1,x\"y\n";
  for (int i = 0; i < 200; ++i) text += std::to_string(i) + ",\"q\nq\"\n";
  WorkerPool one(1);
  const Read want = readCsv(text, ',', one);
  for (size_t morsel : {1, 4, 7}) {
    WorkerPool pool(7, morsel);
    const Read got = readCsv(text, ',', pool);
    EXPECT_EQ(got.tuples, want.tuples);
    EXPECT_EQ(got.warnings, want.warnings);
  }
  EXPECT_EQ(want.warnings, strayQuote(2, "x\"y"));
}

// A piece whose first record runs far past the next piece's guess, after a
// stray quote in that record misled the guess, is read on from its start.
TEST(CsvReader, APieceStoppedAtItsFirstRecordIsReadOn) {
  std::string longField;
  for (int i = 0; i < 40; ++i) longField += "long\n";
  // Each line "1,2" adds 4 bytes before the long record, which moves it from 0 to 156 bytes
  // further on against the piece borders.
  for (int lines = 0; lines < 40; ++lines) {
    std::string text = "a,b\n";
    for (int i = 0; i < lines; ++i) text += "1,2\n";
    // The stray quote and the long field stand in one record, so the 200 bytes of the field, with
    // a line feed every 5 bytes, are all open to wrong guesses. The record 3,4 after it shows
    // whether reading goes on at the right place.
    text += "x\"y,\"" + longField + "\"\n3,4\n";
    WorkerPool one(1);
    const Read want = readCsv(text, ',', one);
    // The last five characters of the rendered tuples are the last tuple, so the reference is
    // known to have come out of the long field.
    EXPECT_EQ(want.tuples.substr(want.tuples.size() - 5), "[3|4]");
    for (size_t morsel : {1, 2}) {
      SCOPED_TRACE(std::to_string(lines) + " lines, morsels of " + std::to_string(morsel));
      WorkerPool pool(3, morsel);
      const Read got = readCsv(text, ',', pool);
      EXPECT_EQ(got.tuples, want.tuples);
      EXPECT_EQ(got.warnings, want.warnings);
    }
  }
}

// Clean records are tuple texts where they stand in the file: one run,
// however many pieces read them.
TEST(CsvReader, ACleanFileStaysInPlaceAsOneRun) {
  std::string text = "id,name\n";
  for (int i = 0; i < 500; ++i) text += std::to_string(i) + ",n" + std::to_string(i % 7) + "\n";
  for (int threads : {1, 7}) {
    for (size_t morsel : {size_t{1}, WorkerPool::kMorselBytes}) {
      WorkerPool pool(threads, morsel);
      const Read got = readCsv(text, ',', pool);
      const std::vector<TupleSegment>& segments = got.result.relation.tuples.segments();
      ASSERT_EQ(segments.size(), 1u);
      const TupleRun& run = segments[0].base;
      // The header "id,name\n" takes 8 bytes, so the run must begin in the file's own buffer right
      // after it; a copy would have another address.
      EXPECT_EQ(run.data, got.bytes->data() + 8);
      // The run leaves out the line feed after the last record: a line feed separates tuples in a
      // run and does not end it.
      EXPECT_EQ(run.size, text.size() - 8 - 1);
      EXPECT_EQ(run.count, 500u);
      EXPECT_FALSE(got.quotedValues);
    }
  }
}

// A few decoded records among many clean ones leave the clean stretches in
// place and make a few runs, not one per record.
TEST(CsvReader, DecodedRecordsMakeFewRuns) {
  std::string text = "id,name\n";
  std::string clean;
  for (int i = 0; i < 3000; ++i) clean += std::to_string(i) + ",n\n";
  // Two records cannot stay as they stand: the quoted one, and the "x" that lacks a field. They
  // part the 9,000 clean records into three stretches.
  text += clean + "\"q\",\"1,2\"\n" + clean + "x\r\n" + clean;
  WorkerPool pool(4);
  const Read got = readCsv(text, ',', pool);
  const std::vector<TupleSegment>& segments = got.result.relation.tuples.segments();
  // Three clean stretches and two decoded records make five runs at most.
  EXPECT_LE(segments.size(), 5u);
  size_t inPlace = 0;
  for (const TupleSegment& s : segments) {
    // A run lies in place if it begins inside the file's buffer; decoded text has to live in a
    // block of its own.
    if (s.base.data >= got.bytes->data() && s.base.data < got.bytes->data() + text.size()) {
      inPlace += s.base.count;
    }
  }
  // Allows two of the 9,000 clean records to be copied along with the decoded ones, but no more.
  EXPECT_GE(inPlace, 3u * 3000 - 2);
}

// Every field in quotes: laid out as one run, the decoded pieces lie side
// by side in one block however many pieces read them.
TEST(CsvReader, AQuotedFileIsOneRunWhenAskedFor) {
  std::string text = "\"id\",\"name\"\n";
  for (int i = 0; i < 500; ++i) {
    // Every third record ends in CR LF, so pieces differ in how many bytes decoding takes away and
    // their texts must still meet without a gap.
    text += "\"" + std::to_string(i) + "\",\"n" + std::to_string(i % 7) + "\"" +
            (i % 3 == 0 ? "\r\n" : "\n");
  }
  WorkerPool one(1);
  // The reference uses the default layout, so the comparison also shows that the layout changes no
  // tuple.
  const Read want = readCsv(text, ',', one);
  for (int threads : {1, 7}) {
    for (size_t morsel : {size_t{1}, size_t{3}, WorkerPool::kMorselBytes}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, morsels of " + std::to_string(morsel));
      WorkerPool pool(threads, morsel);
      const Read got = readCsv(text, ',', pool, CsvLayout::kOneRun);
      EXPECT_EQ(got.tuples, want.tuples);
      const std::vector<TupleSegment>& segments = got.result.relation.tuples.segments();
      ASSERT_EQ(segments.size(), 1u);
      EXPECT_EQ(segments[0].base.count, 500u);
    }
  }
}

// Records whose decoded texts are longer than their bytes in the file (a
// short record's empty fields, escapes) among ones that are shorter, clean
// ones between, and a field longer than any piece after them: laid out as
// one run or not, the tuples and warnings are the same at every thread
// count and piece size.
TEST(CsvReader, OneRunGivesTheSameTuplesAndWarnings) {
  std::string grows = "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"\n";
  auto growing = [&grows](int n) {
    // Both forms are one field under a header of six, so five empty fields are added: the two
    // bytes "" become a text of five commas. `i` starts again at each call, so growing(1) adds
    // just the short form and growing(4) two of each.
    for (int i = 0; i < n; ++i) grows += i % 2 == 0 ? "\"\"\n" : "\",,,,,\"\n";
  };
  std::string longField;
  for (int i = 0; i < 40; ++i) longField += "long\n";
  for (int i = 0; i < 300; ++i) {
    // The first twelve records all grow, so the excess builds up from the very start; later each
    // fifty begins with three such records, then ten clean ones. The long field comes at 25, 75
    // and so on up to 275, with four growing records on either side.
    if (i < 12 || i % 50 < 3) {
      growing(1);
    } else if (i % 50 < 13) {
      grows += std::to_string(i) + ",b,c,d,e,f\n";
    } else if (i % 50 == 25) {
      growing(4);
      grows += "\"x\",\"" + longField + "\",\"c\",\"d\",\"e\",\"f\"\n";
      growing(4);
    } else {
      // The common case shrinks: decoding drops the twelve quotes around the six fields.
      grows += "\"" + std::to_string(i) + "\",\"b\",\"c\",\"d\",\"e\",\"f\"\n";
    }
  }
  std::string mixed = mixedFile();
  // Puts a quoted record right after the header's line end, so the first tuple of the mixed file
  // is one that has to be decoded.
  mixed.insert(mixed.find('\n') + 1, "\"0\",\"q\",\"q\"\r\n");
  for (const std::string& text : {grows, mixed, mixed + "11,\"never closed\n12,a,b\n"}) {
    WorkerPool one(1);
    // Read by one thread in the default layout, so each comparison below crosses the layout as
    // well as the thread count and the piece size.
    const Read want = readCsv(text, ',', one);
    for (int threads : {1, 2, 7}) {
      for (size_t morsel : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, morsels of " + std::to_string(morsel));
        WorkerPool pool(threads, morsel);
        const Read got = readCsv(text, ',', pool, CsvLayout::kOneRun);
        EXPECT_EQ(got.attrs, want.attrs);
        EXPECT_EQ(got.tuples, want.tuples);
        EXPECT_EQ(got.warnings, want.warnings);
        EXPECT_EQ(got.quotedValues, want.quotedValues);
      }
    }
  }
}

// A stray quote that misleads the guesses of record starts, then a field
// longer than any piece, whose decoded text is longer or shorter than its
// bytes, among records whose texts are longer, at every offset: the reads
// that stop before the field and the reads that take it keep their texts
// off the pieces read after them.
TEST(CsvReader, OneRunAroundALongField) {
  std::string grows;
  // Each line feed and comma of this text is part of the value and has to be escaped, which makes
  // the decoded text longer than its 600 bytes.
  for (int i = 0; i < 100; ++i) grows += "l,,,,\n";
  std::string shrinks;
  // Inside a quoted field, 40 quotes are 20 doubled ones, so each line decodes to half as many
  // quotes.
  for (int i = 0; i < 30; ++i) shrinks += std::string(40, '"') + "\n";
  for (const std::string& longField : {grows, shrinks}) {
    // Each record before the field is 3 bytes, so the field moves by up to 69 bytes, past the
    // largest morsel size tried below.
    for (int before = 0; before < 24; ++before) {
      std::string text = "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"\n\"0\"\n";
      for (int i = 0; i < before; ++i) text += "\"\"\n";
      // The record with the stray quote has all six fields, so the quote is its one fault. It
      // comes right before the long field, so the guesses inside the field are the ones it
      // misleads.
      text += "7,x\"y,8,9,10,11\n\"x\",\"" + longField + "\",\"c\"\n";
      // These texts outgrow their bytes right after the long field, where a text written too far
      // would run into that of the next piece.
      for (int i = 0; i < 12; ++i) text += i % 3 == 0 ? "\"\"\n" : "\",,,,,\"\n";
      for (int i = 0; i < 40; ++i) text += "\"" + std::to_string(i) + "\",\"b\",\"c\",\"d\"\n";
      WorkerPool one(1);
      const Read want = readCsv(text, ',', one);
      for (size_t morsel : {1, 3, 8, 16}) {
        SCOPED_TRACE(std::to_string(before) + " before, morsels of " + std::to_string(morsel));
        WorkerPool pool(3, morsel);
        const Read got = readCsv(text, ',', pool, CsvLayout::kOneRun);
        EXPECT_EQ(got.tuples, want.tuples);
        EXPECT_EQ(got.warnings, want.warnings);
      }
    }
  }
}

}  // namespace
