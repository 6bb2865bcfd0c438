/*
 * Cuts the query's list into entries by scanning again and again from where the last scan stopped.
 * Each pass adds one entry and one offset, so queryList and notes.entries grow in step.
 */
#include "input/query_reader.h"

#include "input/abs_reader.h"
#include "input/char_classes.h"
#include "input/space_runs.h"

void readQueryName(InputText& in, std::string& name) {
  abs_reader(in, name, chars::kOpenSet, chars::kSpaces, {});
}

void readQueryLine(InputText& in, std::string& entry, std::vector<std::string>& queryList,
                   ReadNotes& notes) {
  ScanEnd end = ScanEnd::kStopped;
  while (!in.atEnd() && end == ScanEnd::kStopped) {
    size_t begin = in.position();
    end = abs_reader(in, entry, chars::kCommaSet, chars::kSpaces, chars::kCloseSet);
    queryList.push_back(entry);
    // For "( R,S)" the first scan starts at the blank, and the note moves on to the R. An empty
    // entry keeps its scan's start.
    if (!entry.empty()) {
      // Bounded by what the scan took: a mapped input that another process
      // changes may no longer hold the character the scan kept.
      const std::string_view text = in.text();
      const size_t taken = in.position();
      begin =
          static_cast<size_t>(endOfSpaces(text.data() + begin, text.data() + taken) - text.data());
    }
    notes.entries.push_back(begin);
  }
  // Stays kNowhere when the input ends first, and warnAboutLineEnds then does nothing.
  if (end == ScanEnd::kClosed) notes.queryEnd = in.position();
}

void readQueryLine(InputText& in, std::string& entry, std::vector<std::string>& queryList) {
  ReadNotes notes;
  readQueryLine(in, entry, queryList, notes);
}
