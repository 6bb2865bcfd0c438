#include "input/line_ends.h"

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The one-pass fold, as a reference: each CR directly before an LF goes.
std::string folded(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
    out += in[i];
  }
  return out;
}

// Runs the pieces last to first, so that no piece may rely on the one
// before it being done.
void backwards(size_t n, const std::function<void(size_t)>& task) {
  for (size_t i = n; i-- > 0;) task(i);
}

struct FoldCase {
  const char* name;
  size_t piece;  // the fold's piece size
  size_t size;
  // Offsets and the bytes written there, over a text of 'x' and line feeds.
  std::vector<std::pair<size_t, std::string>> bytes;
};

constexpr size_t kPiece = kLineEndPieceBytes;
// The smallest pieces, those of the tests' one-byte morsels
// (CleanLines::pieceBytesFor), and pieces of a byte.
constexpr size_t kTiny = 64;

const FoldCase kFoldCases[] = {
    {"NoCarriageReturn", kPiece, 3 * kPiece + 5, {}},
    {"PairAcrossAPieceEnd", kPiece, 2 * kPiece + 10, {{kPiece - 1, "\r\n"}}},
    {"LoneCrAtAPieceEnd", kPiece, 2 * kPiece + 10, {{kPiece - 1, "\rx"}}},
    {"CrAtAPieceEndThenCrLf", kPiece, 2 * kPiece + 10, {{kPiece - 1, "\r\r\n"}}},
    {"PairAtAPieceStart", kPiece, 3 * kPiece, {{2 * kPiece, "\r\n"}, {kPiece, "\r\n"}}},
    {"CrAtTheVeryEnd", kPiece, 2 * kPiece + 1, {{2 * kPiece, "\r"}}},
    {"PairsEverywhere", kPiece, 2 * kPiece + 7, {}},
    {"TinyPairAcrossAPieceEnd",
     kTiny,
     5 * kTiny + 3,
     {{kTiny - 1, "\r\n"}, {3 * kTiny - 1, "\r\n"}}},
    {"TinyCrAtAPieceEndThenCrLf", kTiny, 4 * kTiny, {{2 * kTiny - 1, "\r\r\n"}}},
    {"TinyPairAtAPieceStart", kTiny, 3 * kTiny, {{2 * kTiny, "\r\n"}, {kTiny, "\r\n"}}},
    {"TinyCrAtTheVeryEnd", kTiny, 2 * kTiny + 1, {{2 * kTiny, "\r"}}},
    {"TinyPairsEverywhere", kTiny, 7 * kTiny + 5, {}},
    {"OneBytePairsEverywhere", 1, 301, {}},
    {"OnePieceWithAPair", kPiece, 50, {{20, "\r\n"}}},
    {"OnePieceWithALoneCr", kPiece, 50, {{20, "\rx"}}},
    {"LoneCrsOnly",
     kPiece,
     2 * kPiece + 10,
     {{kPiece - 1, "\rx"}, {10, "\rx"}, {kPiece + 3, "\r"}}},
    {"TinyLoneCrsOnly",
     kTiny,
     4 * kTiny + 10,
     {{kTiny - 1, "\rx"}, {10, "\rx"}, {kTiny + 3, "\r"}}},
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class FoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, PiecesGiveWhatOnePassGives) {
  const FoldCase& c = GetParam();
  std::string text(c.size, 'x');
  for (size_t i = 99; i < text.size(); i += 100) text[i] = '\n';
  if (std::string(c.name).find("PairsEverywhere") != std::string::npos) {
    for (size_t i = 0; i + 1 < text.size(); i += 3) text.replace(i, 2, "\r\n");
  }
  for (const auto& [at, bytes] : c.bytes) text.replace(at, bytes.size(), bytes);
  const std::string expected = folded(text);
  std::string copy = text;
  // Asked once before the first byte is written, and only when one is: a
  // mapped input stays read-only where nothing folds.
  int asked = 0;
  const auto beforeWriting = [&] {
    ++asked;
    EXPECT_TRUE(copy == text) << "a byte was written before the fold asked to write";
  };
  copy.resize(foldLineEnds(copy.data(), copy.size(), backwards, c.piece, beforeWriting));
  EXPECT_TRUE(copy == expected) << "the pieces fold otherwise than one pass";
  EXPECT_EQ(asked, expected == text ? 0 : 1);
  copy = text;
  copy.resize(foldLineEnds(copy.data(), copy.size()));
  EXPECT_TRUE(copy == expected) << "one pass folds otherwise than the reference";
}

INSTANTIATE_TEST_SUITE_P(Inputs, FoldTest, testing::ValuesIn(kFoldCases),
                         [](const testing::TestParamInfo<FoldCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
