#include "join/join_steps.h"

bool markSharedAttrs(const Relation& result, Relation& block, std::ostream& console) {
  for (attr& h : block.attrs) h.carry = true;
  bool shared = false;
  for (const attr& g : result.attrs) {
    for (attr& h : block.attrs) {
      console << g << ' ' << h << std::endl;
      if (g == h) {
        shared = true;
        h.carry = false;
      }
    }
  }
  return shared;
}
