// The one way in for an input's bytes: folded line ends, the clean-line
// scan where the input makes several pieces, and the owner shared.

#include "input/prepare_input.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "input/clean_lines.h"
#include "support/read_whole.h"

namespace {

TEST(PrepareInput, FoldsLineEndsWhereTheBytesLie) {
  WorkerPool pool(1);
  auto owned = std::make_shared<std::string>("q(R)\r\nR(a int)\r\n1\r2\r\n");
  InputBytes bytes;
  bytes.data = owned->data();
  bytes.size = owned->size();
  bytes.owner = owned;
  InputText in = prepareInput(bytes, pool);
  EXPECT_EQ(in.text(), "q(R)\nR(a int)\n1\r2\n");
  EXPECT_EQ(bytes.size, in.text().size());
  EXPECT_EQ(in.text().data(), owned->data()) << "folded in place, not copied";
  EXPECT_EQ(in.owner(), bytes.owner);
}

TEST(PrepareInput, ScansForCleanLinesOnlyWhereTheInputMakesSeveralPieces) {
  // Morsels of one byte make the smallest pieces there are.
  WorkerPool pool(2, 1);
  const size_t piece = CleanLines::pieceBytesFor(pool.morselBytes());
  std::string lines;
  while (lines.size() < 2 * piece) lines += "1,a\n";
  size_t end = 0;
  size_t count = 0;
  EXPECT_TRUE(prepareInput(lines, pool).cleanLines().skip(0, 1, end, count));
  EXPECT_EQ(end, lines.size());
  const std::string small = lines.substr(0, piece);
  EXPECT_FALSE(prepareInput(small, pool).cleanLines().skip(0, 1, end, count))
      << "one piece is not worth a scan";
}

TEST(PrepareInput, FoldsLineEndsAcrossThePiecesOfTinyMorsels) {
  // The folding's pieces are the line scan's: with morsels of one byte, a
  // CR LF across the end of every piece, and a lone CR at the end of some.
  WorkerPool pool(3, 1);
  const size_t piece = CleanLines::pieceBytesFor(pool.morselBytes());
  std::string text(8 * piece, 'x');
  for (size_t end = piece; end < text.size(); end += piece) {
    text.replace(end - 1, 2, end % (3 * piece) == 0 ? "\rx" : "\r\n");
  }
  std::string expected;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') expected += text[i];
  }
  EXPECT_TRUE(prepareInput(text, pool).text() == expected) << "folded otherwise than one pass";
}

TEST(PrepareInput, ReadsAsTheTextItFolds) {
  WorkerPool pool(3, 1);
  std::string crlf = "q(R,S)\r\nR(k int, a char)\r\n";
  for (int i = 0; i < 200; ++i) crlf += std::to_string(i % 7) + ",a\r\n";
  crlf += "\r\nS(k int)\r\n1\r\n2\r\n";
  std::string lf = crlf;
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  InputText folded = prepareInput(crlf, pool);
  InputText plain(lf);
  const WholeRead a = readWhole(folded);
  const WholeRead b = readWhole(plain);
  EXPECT_EQ(a.relations, b.relations);
  EXPECT_EQ(a.transcript, b.transcript);
  EXPECT_EQ(a.warnings, b.warnings);
}

}  // namespace
