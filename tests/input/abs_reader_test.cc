#include "input/abs_reader.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "input/line_ends.h"
#include "support/read_whole.h"

namespace {

using std::string_literals::operator""s;

// Sets like those of the program's scans, spelled out here rather than
// taken from input/char_classes.h. The query-list skip set leaves blanks
// out so that a case can show one kept, and the program reads tuple lines
// with a scan of its own, no longer with abs_reader.
constexpr const char* kQueryNameStop = "(";
constexpr const char* kQueryNameSkip = " \n\t";
constexpr const char* kQueryListStop = ",";
constexpr const char* kQueryListSkip = "\n\t";
constexpr const char* kTupleStop = "\n";
// The line feed is in this set and in kTupleStop, and the tuple scans below pass it as returnSet
// too. It still ends the scan with kClosed, because returnSet is looked at before stopSet and
// stopSet before skipSet.
constexpr const char* kTupleSkip = " \t\n";

// One call of abs_reader and the state it leaves. In each row `transcript` followed by `rest`
// gives `input` again: dropped characters and the one that ends the scan count as consumed though
// they are missing from `kept`.
struct ScanCase {
  const char* what;
  std::string input;
  std::string stopSet;
  std::string skipSet;
  std::string returnSet;
  std::string kept;        // what the scan keeps
  ScanEnd closed;          // its result
  std::string transcript;  // what the scan consumed (the transcript so far)
  std::string rest;        // where the next read starts
  bool atEnd;              // whether a read has failed
};

TEST(AbsReader, OneScanFromTheStart) {
  // Inputs holding a byte of code 0 need the s suffix; built from a plain literal, the string
  // would end at the first such byte.
  const ScanCase cases[] = {
      {"query-name scan drops blanks and tabs, consumes the (", " my q\t(R1", kQueryNameStop,
       kQueryNameSkip, "", "myq", ScanEnd::kStopped, " my q\t(", "R1", false},
      {"returnSet and stopSet both hold (: it ends with 1", "R1(a int", "(", " \n\t", "(", "R1",
       ScanEnd::kClosed, "R1(", "a int", false},
      {"stopSet wins over skipSet: a blank ends the scan at once", " a int", " )", " \n\t", ")", "",
       ScanEnd::kStopped, " ", "a int", false},
      {"returnSet wins over stopSet and skipSet", "ab x", "x", "x", "x", "ab ", ScanEnd::kClosed,
       "ab x", "", false},
      {"tuple line: all eight characters copied", "1, 2\t,3\n9", kTupleStop, kTupleSkip, "\n",
       "1,2,3", ScanEnd::kClosed, "1, 2\t,3\n", "9", false},
      {"last line without line feed: end of input, result 0", "4,5", kTupleStop, kTupleSkip, "\n",
       "4,5", ScanEnd::kStopped, "4,5", "", true},
      {"query-list scan keeps a leading blank when asked to", " R2,R3", kQueryListStop,
       kQueryListSkip, ")", " R2", ScanEnd::kStopped, " R2,", "R3", false},
      {"bytes of code 0 are copied and never kept", "a\0b\0)c"s, kQueryListStop, kQueryListSkip,
       ")", "ab", ScanEnd::kClosed, "a\0b\0)"s, "c", false},
      {"only code-0 bytes: nothing kept", "\0\0,"s, kQueryListStop, "", ")", "", ScanEnd::kStopped,
       "\0\0,"s, "", false},
      {"empty returnSet can only end with 0", "abc)", "", "", "", "abc)", ScanEnd::kStopped, "abc)",
       "", true},
      {"case counts: q stops, Q is kept", "Qq", "q", "", "", "Q", ScanEnd::kStopped, "Qq", "",
       false},
      {"bytes from 0x80 up are ordinary characters", "\xE9\xE1z", "\xE1", "", "", "\xE9",
       ScanEnd::kStopped, "\xE9\xE1", "z", false},
      {"a byte from 0x80 up in no set is kept", "\xFF(", "(", "", "", "\xFF", ScanEnd::kStopped,
       "\xFF(", "", false},
      {"a lone carriage return is kept like a letter", "a\rb\nc", kTupleStop, kTupleSkip, "\n",
       "a\rb", ScanEnd::kClosed, "a\rb\n", "c", false},
      {"a scan over the empty input reads nothing", "", "(", "", "", "", ScanEnd::kStopped, "", "",
       true},
      {"ending at the last character is not yet end of input", "R(", "(", " \n\t", "(", "R",
       ScanEnd::kClosed, "R(", "", false},
      {"repeats and order in a set do not matter", "ba,b", ",,", "bb", "", "a", ScanEnd::kStopped,
       "ba,", "b", false},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    InputText in(c.input);
    // Filled beforehand so that rows expecting "" show that the scan replaces the old text, even
    // when it reads nothing.
    std::string kept = "left over";
    const ScanEnd closed = abs_reader(in, kept, c.stopSet, c.skipSet, c.returnSet);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(transcriptOf(in), c.transcript);
    EXPECT_EQ(std::string(in.rest()), c.rest);
    EXPECT_EQ(in.atEnd(), c.atEnd);
  }
}

TEST(AbsReader, ScansFollowOneAnother) {
  // The character that ends a scan is consumed; the next scan starts after it.
  InputText in("q(R1,R2)\n");
  std::string kept;
  EXPECT_EQ(abs_reader(in, kept, kQueryNameStop, kQueryNameSkip, ""), ScanEnd::kStopped);
  EXPECT_EQ(kept, "q");
  EXPECT_EQ(abs_reader(in, kept, kQueryListStop, kQueryListSkip, ")"), ScanEnd::kStopped);
  EXPECT_EQ(kept, "R1");
  // Same arguments as the scan before, but ")" comes from returnSet, so the result tells the last
  // name of the list from one that a comma follows.
  EXPECT_EQ(abs_reader(in, kept, kQueryListStop, kQueryListSkip, ")"), ScanEnd::kClosed);
  EXPECT_EQ(kept, "R2");
  // The line feed after ")" is still unread, which is also why the transcript below lacks it.
  EXPECT_FALSE(in.atEnd());
  EXPECT_EQ(transcriptOf(in), "q(R1,R2)");
}

TEST(AbsReader, ScanStartedAtEndOfInputReadsNothing) {
  InputText in("ab");
  std::string kept;
  // With three empty sets no character can end or be dropped, so the scan runs to the end of the
  // input.
  EXPECT_EQ(abs_reader(in, kept, "", "", ""), ScanEnd::kStopped);
  EXPECT_EQ(kept, "ab");
  ASSERT_TRUE(in.atEnd());
  // Twice, to show that a scan at the end can be repeated: it empties `kept`, adds nothing to the
  // transcript and leaves the end flag set.
  for (int i = 0; i < 2; ++i) {
    kept = "stale";
    EXPECT_EQ(abs_reader(in, kept, "", "", "\n"), ScanEnd::kStopped);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(transcriptOf(in), "ab");
    EXPECT_TRUE(in.atEnd());
  }
}

TEST(AbsReader, EndOfInputAfterTheLastCharacterComesWithTheNextRead) {
  // The first scan reads the last character and stops on it; only the next
  // read attempt finds the end.
  InputText in("R(");
  std::string kept;
  EXPECT_EQ(abs_reader(in, kept, "(", " \n\t", "("), ScanEnd::kClosed);
  EXPECT_FALSE(in.atEnd());
  // kStopped is also the result when the input runs out, so it takes atEnd() to tell that from a
  // stop character.
  EXPECT_EQ(abs_reader(in, kept, "(", " \n\t", "("), ScanEnd::kStopped);
  EXPECT_EQ(kept, "");
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(transcriptOf(in), "R(");
}

TEST(AbsReader, CarriageReturnLineFeedReachesTheScanAsOneLineFeed) {
  std::string bytes = "1,2\r\n3\r4\r\n";
  // Must come before the scan, which keeps a carriage return like a letter: unfolded, the first
  // line would give "1,2\r". The lone one between 3 and 4 survives.
  foldLineEnds(bytes);
  InputText in(bytes);
  std::string kept;
  EXPECT_EQ(abs_reader(in, kept, kTupleStop, kTupleSkip, "\n"), ScanEnd::kClosed);
  EXPECT_EQ(kept, "1,2");
  EXPECT_EQ(abs_reader(in, kept, kTupleStop, kTupleSkip, "\n"), ScanEnd::kClosed);
  EXPECT_EQ(kept, "3\r4");
  EXPECT_EQ(transcriptOf(in), "1,2\n3\r4\n");
}

// The scan as the rule in abs_reader.h says it, one character at a time.
struct PlainScan {
  std::string kept;
  ScanEnd closed = ScanEnd::kStopped;
  size_t taken = 0;
  bool atEnd = false;
};

PlainScan plainScan(const std::string& text, const std::string& stopSet, const std::string& skipSet,
                    const std::string& returnSet) {
  PlainScan scan;
  for (; scan.taken < text.size(); ++scan.taken) {
    const char c = text[scan.taken];
    if (returnSet.find(c) != std::string::npos || stopSet.find(c) != std::string::npos) {
      ++scan.taken;
      scan.closed = returnSet.find(c) != std::string::npos ? ScanEnd::kClosed : ScanEnd::kStopped;
      return scan;
    }
    if (skipSet.find(c) == std::string::npos && c != '\0') scan.kept.push_back(c);
  }
  scan.atEnd = true;
  return scan;
}

// Runs of one dropped byte of every length across the eight-byte steps of
// the scan, ended by each kind of byte or by the end of the input, under
// the program's sets and under sets where code 0 or a letter ends the scan.
TEST(AbsReader, RunsOfDroppedBytesAgreeWithTheRule) {
  const struct {
    std::string stop;
    std::string skip;
    std::string ret;
  } sets[] = {
      {"(", " \t\n", "("},      // a relation name
      {",", " \t\n", ")"},      // a query entry
      {" \t\n", " \t\n", ")"},  // a header's word
      {"\0"s, " ", ""},         // code 0 ends the scan
      {"", "x", ""},            // a letter drops out
  };
  const std::string runBytes = "\0 \t\nx"s;
  const std::string ends = "(,) \t\n\0ax"s;
  for (const auto& set : sets) {
    for (char runByte : runBytes) {
      for (size_t length = 0; length <= 35; ++length) {
        for (size_t e = 0; e <= ends.size(); ++e) {
          std::string text = "a" + std::string(length, runByte);
          if (e < ends.size()) text += std::string(1, ends[e]) + "b" + std::string(9, runByte);
          SCOPED_TRACE(testing::PrintToString(text) + " with stop set " +
                       testing::PrintToString(set.stop));
          const PlainScan want = plainScan(text, set.stop, set.skip, set.ret);
          InputText in(text);
          std::string kept = "left over";
          ASSERT_EQ(abs_reader(in, kept, set.stop, set.skip, set.ret), want.closed);
          ASSERT_EQ(kept, want.kept);
          ASSERT_EQ(in.position(), want.taken);
          ASSERT_EQ(in.atEnd(), want.atEnd);
          ASSERT_EQ(transcriptOf(in), text.substr(0, want.taken));
        }
      }
    }
  }
}

// Mixed bytes, many of them dropped, against the same rule.
TEST(AbsReader, MixedTextAgreesWithTheRule) {
  std::mt19937 random(8);
  const std::string bytes = "\0\0   \t\n(,)ab\xE9"s;
  std::uniform_int_distribution<size_t> pick(0, bytes.size() - 1);
  std::uniform_int_distribution<size_t> length(0, 40);
  for (int round = 0; round < 5000; ++round) {
    std::string text(length(random), ' ');
    for (char& c : text) c = bytes[pick(random)];
    for (const char* stop : {"(", ",", " \t\n"}) {
      SCOPED_TRACE(testing::PrintToString(text) + " with stop set " + stop);
      const PlainScan want = plainScan(text, stop, " \t\n", ")");
      InputText in(text);
      std::string kept;
      ASSERT_EQ(abs_reader(in, kept, stop, " \t\n", ")"), want.closed);
      ASSERT_EQ(kept, want.kept);
      ASSERT_EQ(in.position(), want.taken);
      ASSERT_EQ(in.atEnd(), want.atEnd);
    }
  }
}

// A carriage return goes only when a line feed directly follows it. The result is not folded
// again: "\r\r\n" loses one and becomes "\r\n".
TEST(FoldLineEnds, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},
      {"\r", "\r"},
      {"x\r", "x\r"},
      {"\r\r\n", "\r\n"},
      {"\r\n\r\n", "\n\n"},
      {"\n\r", "\n\r"},
      {"\r\r\r", "\r\r\r"},
      {"a\0\r\n"s, "a\0\n"s},
  };
  for (const auto& c : cases) {
    // foldLineEnds changes its argument in place, so each row is copied first.
    std::string bytes = c.in;
    foldLineEnds(bytes);
    EXPECT_EQ(bytes, c.out) << "input of " << c.in.size() << " bytes";
  }
}

}  // namespace
