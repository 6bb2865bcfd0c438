// RELJOIN_RESULT_OFFSET names the byte of the output's file where the
// result block begins, also when the output is written in place into a
// file that held bytes before the run and shares it with the console.

#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"

namespace {

using fault::WorkDir;

const std::string kInput = "q(R,S)\nR(k int)\n1\n2\n\nS(k int, v int)\n2,20\n";

struct OffsetCase {
  const char* what;
  const char* command;  // run by sh with $1 the program, in the work folder
  const char* file;     // the file that the offset names
};

TEST(ResultOffset, NamesTheByteWhereTheBlockBegins) {
  const OffsetCase cases[] = {
      {"a new file", "RELJOIN_RESULT_OFFSET=1 \"$1\" in.txt out.txt >/dev/null 2>err", "out.txt"},
      {"standard output appended to a log",
       "printf 'earlier lines\\n' >log; RELJOIN_RESULT_OFFSET=1 \"$1\" in.txt /dev/stdout "
       ">>log 2>err",
       "log"},
      {"standard error appended to a log",
       "printf 'x\\n' >log; RELJOIN_RESULT_OFFSET=1 \"$1\" in.txt /dev/stderr >/dev/null 2>>log; "
       "sed -n 's/^reljoin: result/&/p' log >err",
       "log"},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    writeFile(dir / "in.txt", kInput);
    ProgramRun run = runProgram("/bin/sh", {"-c", c.command, "sh", fault::kProgram}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string err;
    ASSERT_TRUE(readFile(dir / "err", err));
    const std::string prefix = "reljoin: result block at byte ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    const size_t offset = std::stoul(err.substr(prefix.size()));
    std::string file;
    ASSERT_TRUE(readFile(dir / c.file, file));
    ASSERT_LT(offset, file.size());
    EXPECT_EQ(file.substr(offset, 25), "result(k int,v int)\n2,20\n") << "at " << offset << " of\n"
                                                                      << file;
  }
}

}  // namespace
