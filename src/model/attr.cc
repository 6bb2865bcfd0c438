/*
 * Compares attributes by name alone, and joins name and type in a string sized up front.
 */
#include "model/attr.h"

bool operator==(const attr& a, const attr& b) { return a.name == b.name; }
bool operator!=(const attr& a, const attr& b) { return !(a == b); }

std::string attrText(const attr& a) {
  std::string text;
  text.reserve(a.name.size() + 1 + a.type.size());
  text += a.name;
  text += ' ';
  text += a.type;
  return text;
}
