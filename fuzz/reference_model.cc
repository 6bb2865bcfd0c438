#include "reference_model.h"

#include <set>

namespace {

// Text-mode reading: CR LF is one LF; any other CR is an ordinary byte.
std::string foldCrLf(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only the CR right before the LF goes: CR CR LF becomes CR LF, and a CR as the last byte
    // stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(raw[i]);
  }
  return out;
}

bool in(std::string_view set, char c) {
  for (char s : set) {
    if (s == c) return true;
  }
  return false;
}

// The input, read forward one character at a time, with the transcript of
// every character read through scan() and the positions of the ones read
// beside it.
class Reader {
 public:
  Reader(const std::string& text, std::vector<size_t>& leftOut) : text_(text), leftOut_(leftOut) {}

  bool atEnd() const { return atEnd_; }
  const std::string& transcript() const { return transcript_; }

  // The scanner: empties `token`, reads until a `ret` character (result 1),
  // a `stop` character (0) or the end of the input (0). Every character read
  // is copied; `skip` characters and NUL are dropped, others kept.
  int scan(std::string& token, std::string_view stop, std::string_view skip, std::string_view ret) {
    token.clear();
    char c;
    while (!atEnd_) {
      if (!read(c)) return 0;
      transcript_.push_back(c);
      // The order of the tests matters, as the sets overlap. A line feed in both `ret` and `stop`
      // gives 1, and a blank in both `stop` and `skip` ends the token instead of dropping out.
      if (in(ret, c)) return 1;
      if (in(stop, c)) return 0;
      if (in(skip, c) || c == '\0') continue;
      token.push_back(c);
    }
    return 0;
  }

  // An attribute type: blanks, tabs, line feeds and NUL drop out; it ends at
  // the first "," (0) or ")" (1) outside its own parentheses.
  int scanType(std::string& token) {
    token.clear();
    size_t depth = 0;
    char c;
    while (!atEnd_) {
      if (!read(c)) return 0;
      transcript_.push_back(c);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\0') continue;
      // Returning here at depth 0 also keeps the decrement below from wrapping. In "decimal(10,
      // 2), b int" the inner comma is at depth 1, so the type is "decimal(10,2)".
      if (c == ')' && depth == 0) return 1;
      if (c == ',' && depth == 0) return 0;
      if (c == '(') ++depth;
      if (c == ')') --depth;
      token.push_back(c);
    }
    return 0;
  }

  // After a ")" that closes an attribute list: blanks and tabs go to the
  // transcript, the next character is the one left out.
  void readLeftOut() {
    char c;
    while (!atEnd_ && read(c)) {
      if (c == ' ' || c == '\t') {
        transcript_.push_back(c);
        continue;
      }
      leftOut_.push_back(pos_ - 1);
      return;
    }
  }

 private:
  bool read(char& c) {
    if (pos_ == text_.size()) {
      // Set by the attempt to read past the last character, not by reading that character. So an
      // input that ends with the empty line closing a block sends readInput round once more, which
      // adds a relation with no name, attributes or tuples.
      atEnd_ = true;
      return false;
    }
    c = text_[pos_++];
    return true;
  }

  const std::string& text_;
  std::vector<size_t>& leftOut_;
  size_t pos_ = 0;
  bool atEnd_ = false;
  std::string transcript_;
};

void readAttributeList(Reader& reader, ModelRelation& work) {
  std::string token;
  int closed = 0;
  while (!reader.atEnd() && closed == 0) {
    token.clear();
    closed = 0;
    while (token.empty() && closed == 0 && !reader.atEnd()) {
      closed = reader.scan(token, " \t\n)", " \n\t", ")");
      std::string kept;
      for (char c : token) {
        if (c != ' ' && c != ',') kept.push_back(c);
      }
      token = kept;
    }
    if (closed == 1) {
      reader.readLeftOut();
      break;
    }
    ModelAttr a;
    a.name = token;
    closed = reader.scanType(token);
    a.type = token;
    work.attrs.push_back(a);
    if (closed == 1) reader.readLeftOut();
  }
}

void readInput(Reader& reader, ModelRun& run, std::string& queryName) {
  std::string token;
  reader.scan(queryName, "(", " \n\t", "");
  int closed = 0;
  while (!reader.atEnd() && closed == 0) {
    closed = reader.scan(token, ",", "\n\t ", ")");
    // Empty entries count too: "q()" gives a list of one empty name.
    run.queryList.push_back(token);
  }
  while (!reader.atEnd()) {
    ModelRelation work;
    reader.scan(work.name, "(", " \n\t", "(");
    readAttributeList(reader, work);
    closed = 0;
    while (!reader.atEnd() && closed == 0) {
      closed = reader.scan(token, "\n", " \t\n", "\n");
      if (!token.empty()) {
        work.tuples.push_back(token);
        // A line with text never ends the block, even though its line feed made scan() return 1.
        // Only a line left empty after blanks and tabs are dropped does.
        closed = 0;
      }
    }
    run.relations.push_back(work);
  }
}

// The fields of a tuple text, split at every comma: n + 1 fields for n
// commas, so that a tuple of fewer fields than its attributes reads as empty
// past its last field (fieldOf).
std::vector<std::string> fields(const std::string& tuple) {
  std::vector<std::string> out(1);
  for (char c : tuple) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

const std::string& fieldOf(const std::vector<std::string>& split, size_t n) {
  static const std::string kNone;
  return n < split.size() ? split[n] : kNone;
}

class Join {
 public:
  Join(ModelRun& run, const ModelLimits& limits) : run_(run), limits_(limits) {}

  // False when a limit was reached.
  bool evaluate() {
    const std::vector<std::string>& query = run_.queryList;
    ModelRelation& result = run_.result;
    if (query.empty()) return true;
    const ModelRelation* first = find(query[0], 0);
    if (first != nullptr) {
      result = *first;
    } else {
      warn(query[0]);
    }
    size_t ways = 1;
    for (size_t i = 1; i < query.size(); ++i) {
      size_t blocks = 0;
      for (const ModelRelation& block : run_.relations) blocks += block.name == query[i] ? 1 : 0;
      if (blocks > 1 && (ways *= blocks) > limits_.maxWays) return false;
      ModelRelation work;
      work.attrs = result.attrs;
      bool found = false;
      for (const ModelRelation& block : run_.relations) {
        if (block.name != query[i]) continue;
        found = true;
        std::vector<bool> carry(block.attrs.size(), true);
        bool shared = false;
        for (const ModelAttr& g : result.attrs) {
          for (size_t h = 0; h < block.attrs.size(); ++h) {
            run_.console += g.name + " " + g.type + " " + block.attrs[h].name + " " +
                            block.attrs[h].type + "\n";
            if (g.name == block.attrs[h].name) {
              shared = true;
              carry[h] = false;
            }
          }
          if (run_.console.size() > limits_.maxConsoleBytes) return false;
        }
        if (!countPairs(result, block)) return false;
        if (shared) {
          if (!naturalJoin(result, block, carry, work)) return false;
        } else if (!product(result, block, work)) {
          return false;
        }
      }
      if (!found) warn(query[i]);
      result = std::move(work);
    }
    return true;
  }

 private:
  const ModelRelation* find(const std::string& name, size_t from) const {
    for (size_t j = from; j < run_.relations.size(); ++j) {
      if (run_.relations[j].name == name) return &run_.relations[j];
    }
    return nullptr;
  }

  void warn(const std::string& name) {
    run_.diag += "reljoin: warning: no relation named '" + name + "'\n";
  }

  bool countPairs(const ModelRelation& left, const ModelRelation& right) {
    // Dividing avoids an overflowing product. With a limit of 1048576 and 1000 left tuples, 1048
    // right tuples pass and 1049 do not.
    if (!left.tuples.empty() && right.tuples.size() > limits_.maxPairs / left.tuples.size()) {
      return false;
    }
    pairs_ += left.tuples.size() * right.tuples.size();
    return pairs_ <= limits_.maxPairs;
  }

  bool add(ModelRelation& work, std::string tuple) {
    // The extra byte is the tuple's line feed. Tuples of intermediate steps count as well.
    bytes_ += tuple.size() + 1;
    if (bytes_ > limits_.maxOutputBytes) return false;
    work.tuples.push_back(std::move(tuple));
    return true;
  }

  bool product(const ModelRelation& result, const ModelRelation& block, ModelRelation& work) {
    work.attrs = result.attrs;
    for (const ModelAttr& a : block.attrs) work.attrs.push_back(a);
    for (const std::string& l : result.tuples) {
      for (const std::string& r : block.tuples) {
        if (!add(work, l + "," + r)) return false;
      }
    }
    return true;
  }

  // Each attribute of result that a block attribute names is compared with
  // the last block attribute of that name; a pair must agree on all of them.
  // Each tuple is split once, not once for every pair it meets.
  bool naturalJoin(ModelRelation& result, const ModelRelation& block,
                   const std::vector<bool>& carry, ModelRelation& work) {
    work = result;
    for (size_t h = 0; h < block.attrs.size(); ++h) {
      if (carry[h]) work.attrs.push_back(block.attrs[h]);
    }
    work.tuples.clear();
    // (result field, block field) for each attribute of result that the
    // block names.
    std::vector<std::pair<size_t, size_t>> compared;
    for (size_t p = 0; p < result.attrs.size(); ++p) {
      for (size_t h = block.attrs.size(); h-- > 0;) {
        if (block.attrs[h].name == result.attrs[p].name) {
          compared.emplace_back(p, h);
          break;
        }
      }
    }
    std::vector<std::vector<std::string>> right;
    right.reserve(block.tuples.size());
    for (const std::string& r : block.tuples) right.push_back(fields(r));
    for (const std::string& l : result.tuples) {
      const std::vector<std::string> left = fields(l);
      for (const std::vector<std::string>& r : right) {
        bool agree = true;
        for (const auto& [p, h] : compared) {
          if (fieldOf(left, p) != fieldOf(r, h)) {
            agree = false;
            break;
          }
        }
        if (!agree) continue;
        std::string tuple = l;
        for (size_t k = 0; k < block.attrs.size(); ++k) {
          if (carry[k]) {
            tuple += ',';
            tuple += fieldOf(r, k);
          }
        }
        if (!add(work, std::move(tuple))) return false;
      }
    }
    // `work` stays as it is too: a product with a further block of the
    // step's name adds to these tuples.
    result = work;
    return true;
  }

  ModelRun& run_;
  const ModelLimits& limits_;
  size_t pairs_ = 0;
  size_t bytes_ = 0;
};

}  // namespace

void appendCsvField(const std::string& value, std::string& out) {
  bool quoted = false;
  for (char c : value) quoted = quoted || c == ',' || c == '"' || c == '\r' || c == '\n';
  if (!quoted) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

// The header record of the attribute names, each a name once: a repeated
// name gets a blank and the first count from 2 on that no earlier column
// took. A header that would be an empty line (no attributes, or one empty
// name) is one quoted empty field instead. Then a record per tuple, its
// fields split at its commas.
std::string csvOf(const ModelRelation& result) {
  std::string out;
  std::set<std::string> taken;
  for (size_t i = 0; i < result.attrs.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& name = result.attrs[i].name;
    std::string unique = name;
    for (int n = 2; !taken.insert(unique).second; ++n) unique = name + " " + std::to_string(n);
    if (result.attrs.size() == 1 && unique.empty()) {
      out += "\"\"";
    } else {
      appendCsvField(unique, out);
    }
  }
  if (result.attrs.empty()) out += "\"\"";
  out += '\n';
  for (const std::string& t : result.tuples) {
    const std::vector<std::string> values = fields(t);
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ',';
      appendCsvField(values[i], out);
    }
    out += '\n';
  }
  return out;
}

}  // namespace

ModelRun runModel(std::string_view raw, const ModelLimits& limits) {
  ModelRun run;
  run.folded = foldCrLf(raw);
  Reader reader(run.folded, run.leftOut);
  std::string queryName;
  readInput(reader, run, queryName);
  run.console = queryName + "\nHello World\n";

  if (!joinModelRelations(run, limits)) {
    run.tooBig = true;
    return run;
  }

  std::string header = "result(";
  for (size_t i = 0; i < run.result.attrs.size(); ++i) {
    if (i > 0) header += ",";
    header += run.result.attrs[i].name + " " + run.result.attrs[i].type;
  }
  header += ")";
  run.transcript = reader.transcript();
  run.resultBlock = header + "\n";
  for (const std::string& t : run.result.tuples) run.resultBlock += t + "\n";
  run.output = run.transcript + "\n" + run.resultBlock;
  run.csv = csvOf(run.result);
  return run;
}

bool joinModelRelations(ModelRun& run, const ModelLimits& limits) {
  return Join(run, limits).evaluate();
}
