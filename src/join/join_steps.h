#ifndef RELJOIN_JOIN_JOIN_STEPS_H_
#define RELJOIN_JOIN_JOIN_STEPS_H_

#include <ostream>

#include "model/relation.h"

// Compares every attribute of `result` with every attribute of `block`, in
// order, writing one trace line per pair to `console` ("name type name
// type", flushed). Marks carry = true on each block attribute whose name no
// attribute of `result` bears and false on the others. True when any name is
// shared.
bool markSharedAttrs(const Relation& result, Relation& block, std::ostream& console);

// work's attributes become result's followed by block's; the product of
// result's and block's tuples (each left tuple "," each right tuple) is
// appended to work's tuples. result keeps its value.
void productStep(Relation& result, const Relation& block, Relation& work);

// Joins result with block on the shared names, as marked by markSharedAttrs:
// work becomes result's attributes plus the carried block attributes, with
// one tuple per pair that agrees on every shared name (left tuple, then ","
// and each carried value); then result := work.
void naturalJoinStep(Relation& result, const Relation& block, Relation& work);

#endif  // RELJOIN_JOIN_JOIN_STEPS_H_
