#include "input/name_suggest.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Names longer than this are never edit-compared: such a name holds text
// that went astray, and the comparison would cost its square.
constexpr size_t kEditLimit = 64;
// The most edits that make two names close.
constexpr int kMostEdits = 2;
constexpr int kFar = 1 << 20;

// The byte that `c` counts as once case is ignored, or -1 for a byte that
// is ignored altogether (a blank, a control byte).
int foldedByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7F) return -1;
  return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
}

// Whether `a` and `b` are the same once case, blanks and control bytes are
// ignored.
bool sameFolded(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < a.size() && foldedByte(a[i]) < 0) ++i;
    while (j < b.size() && foldedByte(b[j]) < 0) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (foldedByte(a[i]) != foldedByte(b[j])) return false;
    ++i;
    ++j;
  }
}

bool startsWith(std::string_view text, std::string_view part) {
  return text.substr(0, part.size()) == part;
}

bool endsWith(std::string_view text, std::string_view part) {
  return text.size() >= part.size() && text.substr(text.size() - part.size()) == part;
}

// The edits between `a` and `b` (optimal string alignment distance) when
// there are at most kMostEdits, and kMostEdits + 1 when there are more;
// both at most kEditLimit bytes long and at most kMostEdits apart in
// length. Every entry that names no block is compared with every name of
// the input, so only the band of the table that so few edits can reach is
// filled.
int editsUpTo(std::string_view a, std::string_view b) {
  constexpr int kOver = kMostEdits + 1;
  constexpr size_t kBand = kMostEdits;
  const size_t n = a.size();
  const size_t m = b.size();
  // Rows i - 2, i - 1 and i of the table, by i modulo 3.
  std::array<std::array<int, kEditLimit + 1>, 3> d{};
  for (size_t j = 0; j <= m; ++j) d[0][j] = std::min(static_cast<int>(j), kOver);
  for (size_t i = 1; i <= n; ++i) {
    std::array<int, kEditLimit + 1>& row = d[i % 3];
    const std::array<int, kEditLimit + 1>& up = d[(i - 1) % 3];
    const std::array<int, kEditLimit + 1>& upTwo = d[(i + 1) % 3];
    const size_t first = i > kBand ? i - kBand : 0;
    const size_t last = std::min(m, i + kBand);
    // The cells beside the band, which the next rows read, count as too far.
    if (first > 0) row[first - 1] = kOver;
    if (last < m) row[last + 1] = kOver;
    int least = kOver;
    if (first == 0) least = row[0] = std::min(static_cast<int>(i), kOver);
    for (size_t j = std::max<size_t>(first, 1); j <= last; ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      int edits = std::min({up[j] + 1, row[j - 1] + 1, up[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        edits = std::min(edits, upTwo[j - 2] + 1);
      }
      row[j] = std::min(edits, kOver);
      least = std::min(least, row[j]);
    }
    // No later row is closer than this one's closest cell.
    if (least == kOver) return kOver;
  }
  return d[n % 3][m];
}

// How far `name` is from `wanted`: 0 the same but for case, blanks and
// control bytes; 1 one holds the other at its front or end; 2 and 3 one or
// two edits; kFar not close.
int distance(std::string_view wanted, std::string_view name) {
  if (name == wanted) return kFar;  // not a slip: the entry names it
  if (sameFolded(name, wanted)) return 0;
  if (!wanted.empty() && (endsWith(name, wanted) || startsWith(name, wanted) ||
                          endsWith(wanted, name) || startsWith(wanted, name))) {
    return name.empty() ? kFar : 1;
  }
  if (wanted.size() > kEditLimit || name.size() > kEditLimit) return kFar;
  const size_t longer = std::max(wanted.size(), name.size());
  const size_t shorter = std::min(wanted.size(), name.size());
  if (longer - shorter > 2) return kFar;
  // An edit may change at most a third of the longer name: one letter of
  // "R1" is half of it, and every short name is one edit from another.
  const int edits = editsUpTo(wanted, name);
  if (edits > kMostEdits || static_cast<size_t>(edits) * 3 > longer) return kFar;
  return edits + 1;
}

}  // namespace

std::string suggestName(std::string_view wanted, const std::vector<std::string>& names) {
  int best = kFar;
  const std::string* found = nullptr;
  bool tied = false;
  for (const std::string& name : names) {
    const int d = distance(wanted, name);
    if (d < best) {
      best = d;
      found = &name;
      tied = false;
    } else if (d == best && found != nullptr && *found != name) {
      tied = true;
    }
  }
  return found == nullptr || tied ? std::string() : *found;
}
