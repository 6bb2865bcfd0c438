#include "model/name_likeness.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

// Names longer than this are found alike only by case.
constexpr size_t kLikeLimit = 64;

unsigned char asciiLower(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// `name` without the blanks at its ends.
std::string_view trimmed(std::string_view name) {
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  return name;
}

// Whether `longer` is `shorter` with one byte, not a digit, added.
bool oneAdded(std::string_view longer, std::string_view shorter) {
  size_t i = 0;
  while (i < shorter.size() && asciiLower(longer[i]) == asciiLower(shorter[i])) ++i;
  if (isDigit(longer[i])) return false;
  for (size_t j = i; j < shorter.size(); ++j) {
    if (asciiLower(longer[j + 1]) != asciiLower(shorter[j])) return false;
  }
  return true;
}

constexpr uint64_t kBase = 0x100000001b3ull;

uint64_t mixed(uint64_t h, size_t size) {
  h ^= size * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// The forms under which two names that look alike meet, as hashes: the
// name in lower case, the same with one byte dropped, and the name without
// the blanks at its ends. A name the same but for case has the first in
// common with it, one a byte longer has the name among its dropped forms,
// one with a byte changed has a dropped form in common with it, one that
// differs in blanks at its ends has the last. Digits are never dropped, as
// nameLikeness never counts them. The hashes of the dropped forms come from
// those of the name's front and back, without a copy of each form.
template <class Each>
void likeForms(std::string_view name, std::vector<uint64_t>& back, Each each) {
  const size_t n = name.size();
  // Told apart from the other forms by a size that no name has.
  constexpr size_t kTrimmedForm = ~size_t{0};
  uint64_t bare = 0;
  for (char c : trimmed(name)) bare = bare * kBase + static_cast<unsigned char>(c);
  each(mixed(bare, kTrimmedForm));
  uint64_t whole = 0;
  for (char c : name) whole = whole * kBase + asciiLower(c);
  each(mixed(whole, n));
  if (n > kLikeLimit || n == 0) return;
  // back[i]: the hash of bytes i.. of the name, in the whole name's powers.
  back.assign(n + 1, 0);
  uint64_t place = 1;
  for (size_t i = n; i-- > 0;) {
    back[i] = asciiLower(name[i]) * place + back[i + 1];
    place *= kBase;
  }
  uint64_t front = 0;  // the hash of bytes ..i
  uint64_t power = 1;  // kBase to the count of bytes after i
  for (size_t k = 1; k < n; ++k) power *= kBase;
  for (size_t i = 0; i < n; ++i) {
    if (!isDigit(name[i])) each(mixed(front * power + back[i + 1], n - 1));
    front = front * kBase + asciiLower(name[i]);
    // 0x100000001b3 is odd, so it has an inverse modulo 2^64; dividing
    // power by kBase is multiplying by that.
    power *= 0xce965057aff6957bull;
  }
}

}  // namespace

NameLikeness nameLikeness(std::string_view a, std::string_view b) {
  if (a == b) return NameLikeness::kApart;
  if (trimmed(a) == trimmed(b)) return NameLikeness::kBlanks;
  if (a.size() == b.size()) {
    size_t changed = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (asciiLower(a[i]) != asciiLower(b[i])) {
        ++changed;
        at = i;
      }
    }
    if (changed == 0) return NameLikeness::kCase;
    // A first letter changed tells names apart by a prefix (`aX`, `bX`).
    if (changed == 1 && a.size() >= 4 && at > 0 && !isDigit(a[at]) && !isDigit(b[at])) {
      return NameLikeness::kOneLetter;
    }
    return NameLikeness::kApart;
  }
  const std::string_view shorter = a.size() < b.size() ? a : b;
  const std::string_view longer = a.size() < b.size() ? b : a;
  if (longer.size() != shorter.size() + 1 || shorter.size() < 4) return NameLikeness::kApart;
  return oneAdded(longer, shorter) ? NameLikeness::kOneLetter : NameLikeness::kApart;
}

void LikeNameIndex::add(std::string_view name) {
  const size_t i = names_.size();
  names_.emplace_back(name);
  likeForms(name, scratch_, [&](uint64_t form) {
    // A name whose forms share a hash is listed under it once.
    auto [from, to] = forms_.equal_range(form);
    if (std::none_of(from, to, [&](const auto& f) { return f.second == i; })) {
      forms_.emplace(form, i);
    }
  });
}

std::vector<std::pair<size_t, size_t>> LikeNameIndex::alike(const std::vector<attr>& attrs) const {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t j = 0; j < attrs.size(); ++j) {
    likeForms(attrs[j].name, scratch_, [&](uint64_t form) {
      auto [from, to] = forms_.equal_range(form);
      for (auto f = from; f != to; ++f) {
        if (nameLikeness(names_[f->second], attrs[j].name) != NameLikeness::kApart) {
          pairs.emplace_back(f->second, j);
        }
      }
    });
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

std::vector<std::pair<size_t, size_t>> likeNames(const std::vector<attr>& left,
                                                 const std::vector<attr>& right) {
  LikeNameIndex index;
  for (const attr& a : left) index.add(a.name);
  return index.alike(right);
}
