#ifndef RELJOIN_JOIN_TUPLE_STREAM_H_
#define RELJOIN_JOIN_TUPLE_STREAM_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/tuple_list.h"

// Receives the tuples of a list one at a time: the tuple text is `head`
// followed by `tail` (often empty), handed over in two pieces so that the
// last join step need not copy its rows before they are written. Both are
// valid only during the call.
using RowSink = void (*)(void* context, std::string_view head, std::string_view tail);

// Calls `sink` once per tuple of `list`, in list order. Pending parts are
// made on the fly: a join probes an index of its right part, so the cost is
// linear in the sizes of the parts plus the number of tuples made.
void forEachTuple(const TupleList& list, RowSink sink, void* context);

// Convenience for tests and small lists: every tuple as its own string.
std::vector<std::string> collectTuples(const TupleList& list);

// Pending parts nest at most this deep; a deeper chain is stored first, which
// bounds the stack that walking a part takes.
constexpr int kMaxPendingDepth = 24;

// One part that holds exactly the tuples of `list`, storing them first when
// the list has several parts or too deep a chain. Null when `list` has no
// part. May replace `list`'s parts with the stored equivalent.
std::shared_ptr<const TuplePart> asSinglePart(TupleList& list);

// As above, but the part is a stored or a lines part.
std::shared_ptr<const TuplePart> asBasePart(TupleList& list);

// As above, but the part is always a stored one.
std::shared_ptr<const TuplePart> asStoredPart(TupleList& list);

#endif  // RELJOIN_JOIN_TUPLE_STREAM_H_
