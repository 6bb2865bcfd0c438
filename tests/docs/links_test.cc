// Every link between the project's pages reaches a file that exists and,
// where it names one, a heading of that page; and the README leads to every
// page of the guide. A page moved, renamed or retitled without its links
// fails here, not in a reader's browser.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docs/doc_pages.h"
#include "docs/markdown.h"
#include "e2e/run_program.h"

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// `target` from the page at `page`, as a path from the top of the tree,
// with `.` and `..` resolved; empty when it leaves the tree.
std::string resolved(const std::string& page, const std::string& target) {
  std::vector<std::string> parts;
  const std::string path = folderOf(page) + target;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(from, slash - from);
    if (part == "..") {
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = slash + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

bool isExternal(const std::string& target) {
  return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
         target.rfind("mailto:", 0) == 0;
}

std::string pageText(const std::string& page) {
  std::string text;
  EXPECT_TRUE(readFile(kSourceDir + "/" + page, text)) << "cannot read " << page;
  return text;
}

// The anchors of the page at `path`, read once however many links name it.
const std::vector<std::string>& anchorsOfPage(const std::string& path) {
  static std::map<std::string, std::vector<std::string>> anchors;
  auto found = anchors.find(path);
  if (found == anchors.end()) found = anchors.emplace(path, anchorsOf(pageText(path))).first;
  return found->second;
}

// What is wrong with the link to `target` of `page`, or nothing.
std::string faultOf(const std::string& page, const std::string& target) {
  const size_t hash = target.find('#');
  const std::string file = target.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : target.substr(hash + 1);
  if (target.empty()) return "an empty link";
  const std::string path = file.empty() ? page : resolved(page, file);
  if (path.empty()) return "a link out of the source tree";
  struct stat st;
  if (stat((kSourceDir + "/" + path).c_str(), &st) != 0) return "no file " + path;
  if (fragment.empty()) return "";
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".md") != 0) {
    return "a heading asked of " + path + ", which is no Markdown page";
  }
  const std::vector<std::string>& anchors = anchorsOfPage(path);
  if (std::find(anchors.begin(), anchors.end(), fragment) == anchors.end()) {
    return "no heading #" + fragment + " in " + path;
  }
  return "";
}

TEST(Docs, PagesAreFound) {
  const std::vector<std::string> pages = markdownPages();
  for (const char* page : {"README.md", "ARCHITECTURE.md", "docs/input-format.md",
                           "bench/README.md", "src/join/README.md"}) {
    EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
  }
}

TEST(Docs, EveryLinkReachesItsFileAndHeading) {
  int checked = 0;
  for (const std::string& page : markdownPages()) {
    for (const PageLink& link : linksOf(pageText(page))) {
      if (isExternal(link.target)) continue;
      ++checked;
      const std::string fault = faultOf(page, link.target);
      EXPECT_EQ(fault, "") << page << ":" << link.line << ": (" << link.target << ")";
    }
  }
  EXPECT_GE(checked, 30);
}

TEST(Docs, TheReadmeLeadsToEveryPageOfTheGuide) {
  std::vector<std::string> linked;
  for (const PageLink& link : linksOf(pageText("README.md"))) {
    linked.push_back(resolved("README.md", link.target.substr(0, link.target.find('#'))));
  }
  int guide = 0;
  for (const std::string& page : markdownPages()) {
    if (page.rfind("docs/", 0) != 0 && page != "ARCHITECTURE.md") continue;
    ++guide;
    EXPECT_NE(std::find(linked.begin(), linked.end(), page), linked.end())
        << "the README has no link to " << page;
  }
  EXPECT_GE(guide, 10);
}

}  // namespace
