#ifndef RELJOIN_TESTS_DOCS_DOC_PAGES_H_
#define RELJOIN_TESTS_DOCS_DOC_PAGES_H_

#include <string>
#include <vector>

// The source tree that the pages belong to.
extern const std::string kSourceDir;

// Every Markdown page of the source tree (*.md), as paths from its top in
// sorted order: the README, the guide, the design and the pages beside the
// code. Build folders, installed modules and generated data are not the
// project's pages and are left out.
std::vector<std::string> markdownPages();

#endif  // RELJOIN_TESTS_DOCS_DOC_PAGES_H_
