#ifndef RELJOIN_INPUT_ABS_READER_H_
#define RELJOIN_INPUT_ABS_READER_H_

#include <string>
#include <string_view>

#include "input/input_text.h"

// How a scan ended.
enum class ScanEnd {
  // A stop character, or the end of the input (the caller tells them apart
  // with InputText::atEnd()).
  kStopped,
  // A return character: the list that the scan was reading is closed.
  kClosed,
};

// One scan: empties `kept`, then reads characters until one of `stopSet`
// or `returnSet` ends the scan or the input ends. Every character read joins
// the transcript, including the one that ends the scan. Characters of
// `skipSet`, and bytes of code 0, are dropped; all others are appended to
// `kept`. A `returnSet` character wins over the other sets, a `stopSet`
// character over `skipSet`.
ScanEnd abs_reader(InputText& in, std::string& kept, std::string_view stopSet,
                   std::string_view skipSet, std::string_view returnSet);

#endif  // RELJOIN_INPUT_ABS_READER_H_
