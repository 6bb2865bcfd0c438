#ifndef RELJOIN_INPUT_NAME_SUGGEST_H_
#define RELJOIN_INPUT_NAME_SUGGEST_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one name of `names` that `wanted` most likely meant, or "" when none
// is close or several are equally close. Closest first: equal once case,
// blanks and control bytes (a stray CR, say) are ignored; one ends or
// starts with the other, as when a stray line joined the front of a name;
// one or two edits apart (an insertion, a deletion, a change or a swap of
// two neighbours), each edit in a name of at least three bytes.
std::string suggestName(std::string_view wanted, const std::vector<std::string>& names);

// How much two attribute names look like one: kCase when they differ only
// in ASCII case; kOneLetter when, case aside, one letter is changed, added
// or dropped, both hold at least four bytes, the letter is no digit
// (`name1` and `name2` are numbered, not mistyped) and no first letter
// changed (`aname` and `bname` have a prefix each); kApart otherwise, and
// for equal names.
enum class NameLikeness { kApart, kCase, kOneLetter };
NameLikeness nameLikeness(std::string_view a, std::string_view b);

// Every pair (i, j) with nameLikeness(left[i], right[j]) other than kApart,
// each once, ordered by i and then j. Names are looked up by the forms a
// letter changed, added or dropped leaves of them, not compared pair by
// pair, so that two long headers cost about the sum of their sizes. A name
// of more than 64 bytes is found alike by case alone: it holds text that
// went astray, and its forms would cost the square of its size.
std::vector<std::pair<size_t, size_t>> likeNames(const std::vector<std::string>& left,
                                                 const std::vector<std::string>& right);

#endif  // RELJOIN_INPUT_NAME_SUGGEST_H_
