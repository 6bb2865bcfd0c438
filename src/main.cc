// reljoin INPUT OUTPUT: evaluates the join query of INPUT and writes the
// transcript of INPUT followed by the result block to OUTPUT.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "console_texts.h"
#include "input/input_file.h"
#include "input/input_text.h"
#include "input/line_ends.h"
#include "output/output_stream.h"
#include "pause.h"
#include "run.h"

namespace {

// Exit statuses.
constexpr int kWrongArguments = 1;
constexpr int kFileFailure = 2;

// A standard stream that the caller closed would hand its number to the
// next file opened, and the console lines would land in the output file; so
// each closed one is opened on /dev/null first.
void keepStandardStreamsApart() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}

int fail(const std::string& message) {
  std::cerr << "reljoin: " << message << std::endl;
  return kFileFailure;
}

int run(const char* inputPath, const char* outputPath) {
  // The input is read whole before the output is touched, so a failed read
  // never costs the output file its earlier content.
  ByteBuffer bytes;
  int error = 0;
  dev_t device = 0;
  ino_t inode = 0;
  if (!readInputFile(inputPath, bytes, error, device, inode)) {
    return fail(std::string("cannot read input file '") + inputPath + "': " + std::strerror(error));
  }
  if (isSameFile(outputPath, device, inode)) {
    return fail(std::string("input file '") + inputPath + "' and output file '" + outputPath +
                "' are the same file; nothing written");
  }
  int fd = ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return fail(std::string("cannot open output file '") + outputPath +
                "': " + std::strerror(errno));
  }
  foldLineEnds(bytes);
  InputText inpf(std::make_shared<const ByteBuffer>(std::move(bytes)));
  OutputStream outf(fd);

  std::cout << kOpenedPrefix << inputPath << kOpenedSuffix << std::endl;
  runPhases(inpf, outf, std::cout, std::cerr);
  outf.close();
  if (!outf.ok()) {
    return fail(std::string("cannot write output file '") + outputPath +
                "': " + std::strerror(outf.error()));
  }

  std::cout << kClosingText << std::flush;
  pauseForKey();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreamsApart();
  if (argc != 3) {
    std::cout << kWrongArgumentCount << std::flush;
    return kWrongArguments;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail(std::string("out of memory joining input file '") + argv[1] + "' into output file '" +
              argv[2] + "'");
}
