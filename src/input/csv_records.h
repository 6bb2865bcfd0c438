#ifndef RELJOIN_INPUT_CSV_RECORDS_H_
#define RELJOIN_INPUT_CSV_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "input/csv_buffer.h"

// The records of a CSV file, read from a known record start, as tuple texts.
// A clean record (delimiter ",", no quote, no byte 0x01 or CR, a line feed
// or the end of the file after it, one field per attribute) is its own
// tuple text and stays where it is; any other is decoded into a text of
// the reader's own, its values escaped (model/field_escape.h), cut or padded
// to one field per attribute. Reading goes record by record, so the same
// records come out whatever stretch of them one call reads.

// Something in the records that a warning tells of (csv_warnings.h).
struct CsvEvent {
  enum Kind : uint8_t {
    kFewerFields,     // a record [from, to) of `detail` fields, fewer than the header's
    kMoreFields,      // the same with more
    kUnclosedQuote,   // the quote at `pos` is never closed
    kQuoteInField,    // a quote at `pos` inside the unquoted field [from, to)
    kTextAfterQuote,  // the quoted field [from, to) goes on after its closing quote at `pos`
  };
  Kind kind;
  size_t pos;
  size_t from;
  size_t to;
  size_t detail;
};

// A stretch of consecutive tuple texts, separated by line feeds: in the file
// itself, or in the reader's buffer.
struct CsvPart {
  bool inPlace;
  size_t begin;  // into the file, or into the buffer
  size_t size;   // without a line feed after the last text
  size_t count;
};

// The warnings' groups that events fall in: the two quotes out of place
// are one group.
enum CsvEventGroup : uint8_t { kFewerGroup, kMoreGroup, kUnclosedGroup, kQuoteGroup, kGroups };
CsvEventGroup groupOf(CsvEvent::Kind kind);

// Events of one group that a read no longer holds one by one: a group
// shows only its first few warnings, so a file of a million faulty records
// keeps the first few of each group and counts the rest.
struct CsvOmitted {
  size_t count = 0;
  size_t firstPos = 0;
  size_t minDetail = 0;
  size_t maxDetail = 0;
};

// What one read of records gives.
struct CsvRecords {
  // Events kept one by one per group; the rest are counted.
  static constexpr size_t kKeptPerGroup = 3;

  size_t reached = 0;         // where the record after the last one read starts
  bool cut = false;           // stopped at `reached`, before a record that ran past the limit
  bool quotedValues = false;  // a decoded value holds '"', CR or an escape
  std::vector<CsvPart> parts;
  CsvBuffer buffer;  // the decoded texts, each followed by a line feed
  // In file order: the first kKeptPerGroup of each group; `omitted`
  // counts what comes after them.
  std::vector<CsvEvent> events;
  std::array<CsvOmitted, kGroups> omitted{};

  // Moves the events past the first kKeptPerGroup of their group into
  // `omitted`, so that the memory they take stays bounded.
  void keepFirstEvents();
};

class CsvRecordReader {
 public:
  // `text` is the whole file up to where records end; `fields` the header's
  // field count (0: as many as each record has, for the header itself).
  CsvRecordReader(std::string_view text, char delimiter, size_t fields);

  // Reads the records that start in [begin, stop), `begin` being a record
  // start, into `out`; stops early, with out.cut set, before a record that
  // does not end by `limit` (at most the text's end).
  void read(size_t begin, size_t stop, size_t limit, CsvRecords& out) const;

 private:
  // What a byte does, in an unquoted field and in a quoted one.
  enum Class : uint8_t { kPlain, kDelimiter, kLineFeed, kQuote, kReturn, kComma, kEscape };

  // The clean record at `at`: where the next record starts, or 0 when the
  // record is not clean or does not end by `limit`.
  size_t cleanRecord(size_t at, size_t limit) const;
  // Decodes the record at `at` onto out.buffer; where the next record
  // starts, or 0 when it does not end by `limit` (out left as it was).
  size_t decodeRecord(size_t at, size_t limit, CsvRecords& out) const;

  std::string_view text_;
  char delimiter_;
  size_t fields_;
  std::array<uint8_t, 256> unquoted_{};
  std::array<uint8_t, 256> quoted_{};
  // The bytes of each class other than kPlain, each sixteen times over.
  std::array<char, 96> unquotedSet_{};
  std::array<char, 96> quotedSet_{};
};

#endif  // RELJOIN_INPUT_CSV_RECORDS_H_
