#ifndef RELJOIN_INPUT_NAME_SUGGEST_H_
#define RELJOIN_INPUT_NAME_SUGGEST_H_

#include <string>
#include <string_view>
#include <vector>

// The one name of `names` that `wanted` most likely meant, or "" when none
// is close or several are equally close. Closest first: equal once case,
// blanks and control bytes (a stray CR, say) are ignored; one ends or
// starts with the other, as when a stray line joined the front of a name;
// one or two edits apart (an insertion, a deletion, a change or a swap of
// two neighbours), each edit in a name of at least three bytes.
std::string suggestName(std::string_view wanted, const std::vector<std::string>& names);

#endif  // RELJOIN_INPUT_NAME_SUGGEST_H_
