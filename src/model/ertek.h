#ifndef RELJOIN_MODEL_ERTEK_H_
#define RELJOIN_MODEL_ERTEK_H_

#include <cstdint>
#include <string_view>

// A tuple text holds one tuple's values in attribute order, joined by ",".
// Values never contain ","; there is no quoting.
using TupleText = std::string_view;

// Field n of `text`, counted from 0. A negative n, or an n past the last
// field, gives the empty text, as does an empty field: callers treat a
// missing value and an empty one alike. The result views `text`'s bytes.
std::string_view Ertek(TupleText text, int32_t n);

#endif  // RELJOIN_MODEL_ERTEK_H_
