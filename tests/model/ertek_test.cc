/*
 * Checks that Ertek gives the nth comma-separated value of a text, counted from 0, and an empty
 * string for any index below 0 or past the last value.
 */
#include "model/ertek.h"

#include <gtest/gtest.h>

TEST(Ertek, Table) {
  struct Case {
    const char* text;
    int32_t n;
    const char* want;
  } cases[] = {
      {"1,red,10", 0, "1"},   {"1,red,10", 2, "10"},  {"1,red,10", 3, ""}, {"1,red,10", -1, ""},
      {"7,,9", 1, ""},        {"7,,9", 2, "9"},       {"7,8,", 2, ""},     {"7,8,", 3, ""},
      {",8", 0, ""},          {"42", 0, "42"},        {"42", 1, ""},       {"", 0, ""},
      {"a,b", INT32_MIN, ""}, {"a,b", INT32_MAX, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ertek(c.text, c.n), c.want) << "Ertek(\"" << c.text << "\", " << c.n << ")";
  }
}
