#ifndef RELJOIN_MODEL_NAME_LIKENESS_H_
#define RELJOIN_MODEL_NAME_LIKENESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/attr.h"

// How much two attribute names look like one: kBlanks when they are equal
// once the blanks (spaces and tabs) at their ends are dropped, whatever
// their length (` id` and `id`: a CSV header's blank after a delimiter);
// else kCase when they differ only in ASCII case; kOneLetter when, case
// aside, one letter is changed, added or dropped, both hold at least four
// bytes, the letter is no digit (`name1` and `name2` are numbered, not
// mistyped) and no first letter changed (`aname` and `bname` have a prefix
// each); kApart otherwise, and for equal names.
enum class NameLikeness { kApart, kBlanks, kCase, kOneLetter };
NameLikeness nameLikeness(std::string_view a, std::string_view b);

// Names, indexed so that those that look like a given one (nameLikeness
// other than kApart) are found without comparing every pair: by hashes of
// the forms that a letter dropped leaves of them, and of the name without
// the blanks at its ends. A name of more than 64 bytes is found alike by
// case and blanks alone: it holds text that went astray.
class LikeNameIndex {
 public:
  // Adds `name` as the index's next name, number size().
  void add(std::string_view name);
  size_t size() const { return names_.size(); }

  // Every pair (i, j) of a name i of the index and an attribute j of
  // `attrs` whose names look alike, each once, ordered by i and then j.
  std::vector<std::pair<size_t, size_t>> alike(const std::vector<attr>& attrs) const;

 private:
  std::vector<std::string> names_;
  std::unordered_multimap<uint64_t, size_t> forms_;
  mutable std::vector<uint64_t> scratch_;
};

// The same for the attributes of `left` against those of `right`.
std::vector<std::pair<size_t, size_t>> likeNames(const std::vector<attr>& left,
                                                 const std::vector<attr>& right);

#endif  // RELJOIN_MODEL_NAME_LIKENESS_H_
