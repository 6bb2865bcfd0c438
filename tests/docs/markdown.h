#ifndef RELJOIN_TESTS_DOCS_MARKDOWN_H_
#define RELJOIN_TESTS_DOCS_MARKDOWN_H_

#include <string>
#include <vector>

// Just enough of Markdown to check the links between the project's pages:
// fenced code blocks and code spans hold no link and no heading, as a
// renderer shows them.

// A link of a page, `[text](target)` or `![alt](target)`, with the line it
// stands on, counted from 1.
struct PageLink {
  int line = 0;
  std::string target;
};

// Every link of `page`, in the order of the page.
std::vector<PageLink> linksOf(const std::string& page);

// The anchor that GitHub gives a heading's text: lower case, blanks as `-`,
// every other ASCII character but letters, digits, `-` and `_` left out.
// Bytes beyond ASCII are kept as they are, not lowered: the pages' headings
// are ASCII.
std::string anchorOf(const std::string& heading);

// The anchors of every heading of `page`, in order; a text that an earlier
// heading has already taken gets `-1`, `-2`, ... as GitHub numbers them.
std::vector<std::string> anchorsOf(const std::string& page);

#endif  // RELJOIN_TESTS_DOCS_MARKDOWN_H_
