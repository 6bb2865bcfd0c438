#include "input/abs_reader.h"

namespace {
bool holds(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
}  // namespace

int abs_reader(InputText& in, std::string& token, std::string_view stopSet,
               std::string_view skipSet, std::string_view returnSet) {
  token.clear();
  char c;
  while (!in.atEnd() && in.read(c)) {
    if (holds(returnSet, c)) return 1;
    if (holds(stopSet, c)) return 0;
    if (holds(skipSet, c) || c == '\0') continue;
    token.push_back(c);
  }
  return 0;
}
