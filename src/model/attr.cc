#include "model/attr.h"

bool operator==(const attr& a, const attr& b) { return a.name == b.name; }
bool operator!=(const attr& a, const attr& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& out, const attr& a) {
  out.write(a.name.data(), static_cast<std::streamsize>(a.name.size()));
  out.put(' ');
  out.write(a.type.data(), static_cast<std::streamsize>(a.type.size()));
  return out;
}
