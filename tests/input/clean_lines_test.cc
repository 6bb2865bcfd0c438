// The scan for clean tuple lines: what it lets the reader step over, and
// that reading with it gives exactly what reading line by line gives, for
// pieces of every size.

#include "input/clean_lines.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/read_whole.h"

namespace {

// Runs each task in turn, as a pool of one thread does.
const ParallelRun kInTurn = [](size_t n, const std::function<void(size_t)>& task) {
  for (size_t i = 0; i < n; ++i) task(i);
};

struct Skip {
  bool taken;
  size_t end;
  size_t lines;
};

// The fields of s serve as the out-parameters of skip, so that a case can compare one returned
// value; taken is skip's own answer.
Skip skipAt(const CleanLines& clean, size_t at, size_t commas) {
  Skip s{false, 0, 0};
  s.taken = clean.skip(at, commas, s.end, s.lines);
  return s;
}

TEST(CleanLines, StepsOverWholePiecesOfCleanLinesOnly) {
  // Lines of 4 bytes; pieces of 8 bytes: two lines each.
  const std::string text = "1,a\n2,b\n3,c\n4,d\n5 e\n6,f\n7,g\n8,h";
  const CleanLines clean(text, 8, kInTurn);
  struct Case {
    const char* what;
    size_t at;
    size_t commas;
    Skip want;
  };
  // The 31 bytes form pieces at 0, 8, 16 and 24. From 0 the clean run covers two pieces, four
  // lines, and stops at 16, because the third piece holds "5 e". Offset 4 starts a line but no
  // piece, so nothing is skipped from there.
  const Case cases[] = {
      {"from the start up to the piece with a blank", 0, 1, {true, 16, 4}},
      {"not where a piece begins", 4, 1, {false, 0, 0}},
      {"from the second piece", 8, 1, {true, 16, 2}},
      {"another number of commas", 0, 0, {false, 0, 0}},
      {"a piece holding a blank", 16, 1, {false, 0, 0}},
      {"the last line has no line feed", 24, 1, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Skip got = skipAt(clean, c.at, c.commas);
    EXPECT_EQ(got.taken, c.want.taken);
    // After a refusal only the answer is checked; what end and lines hold then is left open.
    if (c.want.taken) {
      EXPECT_EQ(got.end, c.want.end);
      EXPECT_EQ(got.lines, c.want.lines);
    }
  }
  EXPECT_FALSE(skipAt(CleanLines(), 0, 1).taken) << "a reader without a scan steps over nothing";
}

TEST(CleanLines, ALineLongerThanAPieceBelongsToThePieceWhereItStarts) {
  // The second line spans many pieces in which no line starts.
  const std::string text = "1,a\n" + std::string(100, 'x') + ",b\n2,c\n3,d\n";
  // The long line starts at offset 4, in the first piece, and its line feed is at 106, in the
  // piece that begins at 104. No line starts from 8 to 103, yet the skip must carry on across
  // those pieces to offset 115.
  const CleanLines clean(text, 8, kInTurn);
  const Skip all = skipAt(clean, 0, 1);
  EXPECT_TRUE(all.taken);
  EXPECT_EQ(all.end, text.size());
  EXPECT_EQ(all.lines, 4u);
}

TEST(CleanLines, EmptyLinesMixedCommasAndBytesOfCodeZeroAreNotClean) {
  // Each text fits in one piece of 64 bytes, so a single bad line spoils the whole piece. The
  // third string states its length because a plain literal would end at the zero byte.
  const std::string cases[] = {"1,a\n\n2,b\n3,c\n", "1,a\n2\n3,c\n4,d\n",
                               std::string("1,a\n2,\0\n3,c\n4,d\n", 16), "1,a\n2,\tb\n"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(skipAt(CleanLines(text, 64, kInTurn), 0, 1).taken);
  }
}

// A size of 0 reads without a scan, which gives the reference result; any other size sets the scan
// before reading starts.
WholeRead readWith(const std::string& bytes, size_t pieceBytes) {
  InputText in(bytes);
  if (pieceBytes > 0) in.setCleanLines(CleanLines(in.text(), pieceBytes, kInTurn));
  return readWhole(in);
}

TEST(CleanLines, ReadingGivesWhatLineByLineGivesForEveryPieceSize) {
  std::string many = "q(R,S)\nR(k int, a char(8))\n";
  for (int i = 0; i < 300; ++i) many += std::to_string(i % 17) + ",a" + std::to_string(i) + "\n";
  many += "\nS(k int, b char)\n";
  for (int i = 0; i < 200; ++i) {
    // Four lines, at i = 7, 57, 107 and 157, get a blank after the comma, so clean and unclean
    // lines meet inside one block.
    many += std::to_string(i % 13) + (i % 50 == 7 ? ", b" : ",b") + std::to_string(i) + "\n";
  }
  const std::string inputs[] = {
      many,
      many + "9,tail-without-line-feed",
      "q(R)\nR(a int, b int)\n1,2\n3,4\n5\n6,7,8\n9,10\n\nS(c int)\n1\n2\n\n",
      "q(R)\nR(a int)\n12\nS(bint)\n34\n\n\n \nT(x int)\n5\n",
      "q(R)\nR(a int, b int) 1,2\n3,4\n\n",
      "q(R)\nR()\nxy\nzw\n\n",
      "q(R)\nR(a int, b int)\n" + std::string(500, 'x') + ",1\n2,3\n4,5\n",
      std::string("q(R)\nR(a int)\n1\n2\0\n3\n4\n", 21),
      "q(R)\nR(a int, b int)\n1,a\n" + std::string(300, 'x') + ",b\n2,c\n3,d\n\nS(c int)\n" +
          std::string(200, '7') + "\n8\n",
  };
  for (const std::string& input : inputs) {
    const WholeRead want = readWith(input, 0);
    // The sizes run from one byte to more than the longest input, where the whole input is a
    // single piece.
    for (size_t pieceBytes : {1, 2, 3, 5, 8, 13, 64, 100000}) {
      SCOPED_TRACE(input.substr(0, 40) + "... in pieces of " + std::to_string(pieceBytes));
      const WholeRead got = readWith(input, pieceBytes);
      EXPECT_EQ(got.relations, want.relations);
      EXPECT_EQ(got.transcript, want.transcript);
      EXPECT_EQ(got.warnings, want.warnings);
    }
  }
}

}  // namespace
