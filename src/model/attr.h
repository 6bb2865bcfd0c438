#ifndef RELJOIN_MODEL_ATTR_H_
#define RELJOIN_MODEL_ATTR_H_

#include <string>

// One attribute of a relation, as its header wrote it.
struct attr {
  std::string name;
  std::string type;  // copied into the result header, never interpreted
};

// Two attributes are the same attribute when their names are equal byte
// strings; types do not count.
bool operator==(const attr& a, const attr& b);
bool operator!=(const attr& a, const attr& b);

// The attribute as the result header and the pair trace lines write it:
// name, one blank and type, with nothing before or after.
std::string attrText(const attr& a);

#endif  // RELJOIN_MODEL_ATTR_H_
