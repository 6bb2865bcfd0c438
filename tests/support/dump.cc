/*
 * Turns relations and query lists into one line of text, so that a test can compare a whole result
 * as a string. The overload for several relations calls the one for a single relation, which
 * gathers the tuples on the test pool. Names, types and tuples all go through shown(), which keeps
 * a line feed in a value from breaking the line.
 */
#include "support/dump.h"

#include <cstdio>

#include "join/pipeline.h"
#include "support/test_pool.h"

std::string dump(const Relation& relation) {
  std::string out = shown(relation.name) + "(";
  for (size_t i = 0; i < relation.attrs.size(); ++i) {
    if (i > 0) out += ",";
    out += shown(relation.attrs[i].name) + ":" + shown(relation.attrs[i].type);
  }
  out += ")[";
  std::vector<std::string> tuples = collectTuples(relation.tuples, testPool());
  for (size_t i = 0; i < tuples.size(); ++i) {
    if (i > 0) out += "|";
    out += shown(tuples[i]);
  }
  return out + "]";
}

std::string dump(const std::vector<Relation>& relations) {
  std::string out;
  for (size_t i = 0; i < relations.size(); ++i) {
    if (i > 0) out += " ; ";
    out += dump(relations[i]);
  }
  return out;
}

std::string dump(const std::vector<std::string>& queryList) {
  std::string out = "[";
  for (size_t i = 0; i < queryList.size(); ++i) {
    if (i > 0) out += "|";
    out += shown(queryList[i]);
  }
  return out + "]";
}

std::string shown(const std::string& text) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up are not below 0x20 and pass through unchanged.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
