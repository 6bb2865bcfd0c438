/*
 * Feeds small pages and headings to linksOf, anchorOf and anchorsOf and compares what they return
 * with literal text. Two helpers flatten the returned lists into one string, so that a single
 * comparison covers content, order and count. The tables hold one input with its expected string
 * per row, and each failure prints the input that caused it.
 */
#include "docs/markdown.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each link becomes `line:target` and a blank, the last one too, so expected strings end in a
// blank and a page without links gives an empty string.
std::string targetsOf(const std::string& page) {
  std::string dump;
  for (const PageLink& link : linksOf(page)) {
    dump += std::to_string(link.line) + ":" + link.target + " ";
  }
  return dump;
}

std::string joined(const std::vector<std::string>& words) {
  std::string dump;
  for (const std::string& word : words) dump += word + " ";
  return dump;
}

TEST(Markdown, LinksOutsideCodeAreFoundWithTheirLines) {
  struct Case {
    const char* page;
    const char* links;
  } cases[] = {
      {"see [the guide](docs/a.md) and ![chart](c.svg)\n", "1:docs/a.md 1:c.svg "},
      {"one\n[a](x.md#part) two [b\nc](y.md)\n", "2:x.md#part 3:y.md "},
      {"[same page](#heading)\n", "1:#heading "},
      {"[titled](z.md \"Title\")\n", "1:z.md "},
      // Code shows its brackets as they stand.
      {"```\n[not](a.md)\n```\n[yes](b.md)\n", "4:b.md "},
      {"~~~\n[not](a.md)\n~~~\n", ""},
      {"a `[not](a.md)` b ``[not](`b.md`)`` c\n", ""},
      {"a `span over\ntwo lines [not](a.md)` [yes](b.md)\n", "2:b.md "},
      // A lone backtick opens no span, and a paragraph ends one.
      {"it's ` alone [yes](a.md)\n", "1:a.md "},
      {"` open\n\n[yes](a.md) `\n", "3:a.md "},
  };
  for (const Case& c : cases) EXPECT_EQ(targetsOf(c.page), c.links) << c.page;
}

TEST(Markdown, AnchorsAreGitHubs) {
  // In the fourth row the blank before `--csv` becomes a third dash, giving `reljoin---csv`, while
  // backticks and stars drop out.
  struct Case {
    const char* heading;
    const char* anchor;
  } cases[] = {
      {"Input file format", "input-file-format"},
      {"The result alone, or as CSV", "the-result-alone-or-as-csv"},
      {"Warnings about the join's steps", "warnings-about-the-joins-steps"},
      {"`reljoin --csv` and *more*", "reljoin---csv-and-more"},
      {"snake_case (and 2 more)", "snake_case-and-2-more"},
  };
  for (const Case& c : cases) EXPECT_EQ(anchorOf(c.heading), c.anchor) << c.heading;
}

TEST(Markdown, HeadingsOutsideCodeGiveAnchorsNumberedWhenRepeated) {
  // Numbering goes by text and not by level: `## Part ##` takes `part`, `### Part` gets `part-1`,
  // and the last `## Part` gets `part-2`.
  const std::string page =
      "# Title\n"
      "text # not a heading\n"
      "#not a heading either\n"
      "## Part ##\n"
      "```\n"
      "# a comment in code\n"
      "```\n"
      "### Part\n"
      "####### seven is too deep\n"
      "## Part\n";
  EXPECT_EQ(joined(anchorsOf(page)), "title part part-1 part-2 ");
}

}  // namespace
