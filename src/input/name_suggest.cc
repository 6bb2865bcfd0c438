#include "input/name_suggest.h"

#include <algorithm>
#include <cstddef>

namespace {

// Names longer than this are never edit-compared: such a name holds text
// that went astray, and the comparison would cost its square.
constexpr size_t kEditLimit = 64;
constexpr int kFar = 1 << 20;

std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) continue;
    out.push_back(u >= 'A' && u <= 'Z' ? static_cast<char>(u - 'A' + 'a') : c);
  }
  return out;
}

bool startsWith(std::string_view text, std::string_view part) {
  return text.substr(0, part.size()) == part;
}

bool endsWith(std::string_view text, std::string_view part) {
  return text.size() >= part.size() && text.substr(text.size() - part.size()) == part;
}

// Edits between `a` and `b` (optimal string alignment distance).
int editDistance(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  const size_t m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// How far `name` is from `wanted`: 0 the same but for case, blanks and
// control bytes; 1 one holds the other at its front or end; 2 and 3 one or
// two edits; kFar not close.
int distance(std::string_view wanted, std::string_view name) {
  if (name == wanted) return kFar;  // not a slip: the entry names it
  if (folded(name) == folded(wanted)) return 0;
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
  const int edits = editDistance(wanted, name);
  if (edits > 2 || static_cast<size_t>(edits) * 3 > longer) return kFar;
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
