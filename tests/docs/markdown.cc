#include "docs/markdown.h"

#include <cctype>
#include <cstddef>
#include <map>

namespace {

bool isFence(const std::string& text, size_t lineStart) {
  size_t i = lineStart;
  while (i < text.size() && i - lineStart < 3 && text[i] == ' ') ++i;
  return text.compare(i, 3, "```") == 0 || text.compare(i, 3, "~~~") == 0;
}

// `page` with fenced blocks and code spans blanked out, line feeds kept, so
// that what is left is prose and the line numbers still hold.
std::string proseOf(const std::string& page) {
  std::string prose = page;
  bool fenced = false;
  size_t lineStart = 0;
  while (lineStart < prose.size()) {
    size_t end = prose.find('\n', lineStart);
    if (end == std::string::npos) end = prose.size();
    const bool fence = isFence(page, lineStart);
    if (fence || fenced) {
      for (size_t i = lineStart; i < end; ++i) prose[i] = ' ';
    }
    if (fence) fenced = !fenced;
    lineStart = end + 1;
  }
  // A code span runs from a run of backticks to the next run of as many,
  // across line ends within its paragraph; an unmatched run is text.
  for (size_t i = 0; i < prose.size();) {
    if (prose[i] != '`') {
      ++i;
      continue;
    }
    size_t run = i;
    while (run < prose.size() && prose[run] == '`') ++run;
    const size_t width = run - i;
    size_t close = run;
    for (;;) {
      close = prose.find('`', close);
      if (close == std::string::npos) break;
      size_t closeEnd = close;
      while (closeEnd < prose.size() && prose[closeEnd] == '`') ++closeEnd;
      if (closeEnd - close == width) break;
      close = closeEnd;
    }
    const size_t paragraphEnd = prose.find("\n\n", run);
    if (close == std::string::npos || (paragraphEnd != std::string::npos && close > paragraphEnd)) {
      i = run;
      continue;
    }
    for (size_t k = i; k < close + width; ++k) {
      if (prose[k] != '\n') prose[k] = ' ';
    }
    i = close + width;
  }
  return prose;
}

}  // namespace

std::vector<PageLink> linksOf(const std::string& page) {
  const std::string prose = proseOf(page);
  std::vector<PageLink> links;
  int line = 1;
  size_t counted = 0;
  for (size_t at = prose.find("]("); at != std::string::npos; at = prose.find("](", at + 2)) {
    const size_t from = at + 2;
    size_t to = from;
    while (to < prose.size() && prose[to] != ')' && !isspace(static_cast<unsigned char>(prose[to])))
      ++to;
    for (; counted < at; ++counted) {
      if (prose[counted] == '\n') ++line;
    }
    links.push_back({line, prose.substr(from, to - from)});
  }
  return links;
}

std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (char c : heading) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (isalnum(byte) || byte >= 0x80) {
      anchor += static_cast<char>(tolower(byte));
    } else if (c == ' ') {
      anchor += '-';
    } else if (c == '-' || c == '_') {
      anchor += c;
    }
  }
  return anchor;
}

std::vector<std::string> anchorsOf(const std::string& page) {
  const std::string prose = proseOf(page);
  std::vector<std::string> anchors;
  std::map<std::string, int> taken;
  for (size_t start = 0, end = 0; start < prose.size(); start = end + 1) {
    end = prose.find('\n', start);
    if (end == std::string::npos) end = prose.size();
    if (prose[start] != '#') continue;  // prose, or a line of code
    // The heading's own text, from `page`: its code spans count.
    const std::string line = page.substr(start, end - start);
    size_t level = line.find_first_not_of('#');
    if (level == std::string::npos || level > 6 || line[level] != ' ') continue;
    std::string text = line.substr(level + 1);
    while (!text.empty() && (text.back() == '#' || text.back() == ' ')) text.pop_back();
    std::string anchor = anchorOf(text);
    const int seen = taken[anchor]++;
    if (seen > 0) anchor += "-" + std::to_string(seen);
    anchors.push_back(anchor);
  }
  return anchors;
}
