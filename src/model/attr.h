#ifndef RELJOIN_MODEL_ATTR_H_
#define RELJOIN_MODEL_ATTR_H_

#include <ostream>
#include <string>

// One attribute of a relation, as its header wrote it.
struct attr {
  std::string name;
  std::string type;  // carried into the result header, never interpreted
  // Join mark: true where a join step appends this column of the block it
  // joins. Only meaningful right after markSharedAttrs set it.
  bool carry = false;
};

// Two attributes are the same attribute when their names are equal byte
// strings; types and marks do not count.
bool operator==(const attr& a, const attr& b);
bool operator!=(const attr& a, const attr& b);

// Writes name, one blank and type, with nothing before or after.
std::ostream& operator<<(std::ostream& out, const attr& a);

#endif  // RELJOIN_MODEL_ATTR_H_
