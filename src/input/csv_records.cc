/*
 * Cuts CSV text into records and gives each as a line of comma-separated fields, left in place or
 * decoded into a buffer. read() walks from record to record: cleanRecord() measures one that can
 * stand as written, and where it returns 0, decodeRecord() unquotes, escapes and fits the record
 * to the field count. Both return the offset just past the record; a record takes at least one
 * byte, so 0 is free to mean failure. read() joins neighbouring records into parts in file order.
 * Faults become events, which keepFirstEvents() thins out to a few per group plus totals.
 */
#include "input/csv_records.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "input/line_scan.h"
#include "model/field_escape.h"
#include "platform/input_change.h"

namespace {

constexpr char kQuoteChar = '"';
constexpr char kLineFeedChar = '\n';
constexpr char kReturnChar = '\r';
constexpr char kCommaChar = ',';

// A stretch of clean records shorter than this, between decoded ones, is
// copied with them rather than kept in place: a file of mixed records then
// gives a few runs per piece, not one per record.
constexpr size_t kInPlaceBytes = size_t{16} << 10;

// Appends the bytes of class kPlain from `p` on to `out` and returns where
// they end, at most at `end`; a checkpoint at each kInputCheckpointBytes
// passed. `specials` holds the bytes of every other class, each sixteen
// times, for the search sixteen bytes at a time, which stores each sixteen
// bytes it looks at where `out` has room for them and then counts in those
// before the first special one.
size_t appendPlainRun(const char* data, const std::array<uint8_t, 256>& classes,
                      const std::array<char, 96>& specials, size_t p, size_t end, CsvBuffer& out) {
#ifdef __SSE2__
  auto lane = [&](int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(specials.data() + 16 * i));
  };
  const __m128i s0 = lane(0);
  const __m128i s1 = lane(1);
  const __m128i s2 = lane(2);
  const __m128i s3 = lane(3);
  const __m128i s4 = lane(4);
  const __m128i s5 = lane(5);
#else
  (void)specials;
#endif
  for (;;) {
    const size_t stop = end - p > kInputCheckpointBytes ? p + kInputCheckpointBytes : end;
#ifdef __SSE2__
    while (stop - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, s2), _mm_cmpeq_epi8(v, s3))),
                       _mm_or_si128(_mm_cmpeq_epi8(v, s4), _mm_cmpeq_epi8(v, s5)));
      const int mask = _mm_movemask_epi8(hit);
      const size_t n =
          mask != 0 ? static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) : 16;
      // All sixteen bytes are stored though only `n` count: with a special byte at index 5,
      // extend(5) leaves the other eleven to be overwritten by what comes next. With less than
      // sixteen bytes spare the store could pass the end of a lent window, so append() copies just
      // `n`.
      if (out.spare() >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.tail()), v);
        out.extend(n);
      } else {
        out.append(data + p, n);
      }
      p += n;
      if (mask != 0) return p;
    }
#endif
    const size_t from = p;
    while (p < stop && classes[static_cast<unsigned char>(data[p])] == 0) ++p;
    out.append(data + from, p - from);
    // A special byte or `end` finishes the run. Otherwise `p` stands at a `stop` set only for the
    // checkpoint, and the run goes on.
    if (p < stop || p == end) return p;
    inputCheckpoint();
  }
}

// Commas, line feeds and escape bytes inside a value become two bytes each, so that in a decoded
// text a bare comma only parts fields and a bare line feed only ends a record.
void appendEscape(CsvBuffer& out, char code) {
  out.push_back(kFieldEscape);
  out.push_back(code);
}

}  // namespace

// The delimiter is set last in `unquoted_` so that it overrides the comma's class when it is a
// comma. With ';' the comma keeps kComma and is escaped as part of a value. `quoted_` gets no
// delimiter class, since a delimiter between quotes is an ordinary byte of the value.
CsvRecordReader::CsvRecordReader(std::string_view text, char delimiter, size_t fields)
    : text_(text), delimiter_(delimiter), fields_(fields) {
  auto set = [](std::array<uint8_t, 256>& classes, char c, Class k) {
    classes[static_cast<unsigned char>(c)] = k;
  };
  set(unquoted_, kCommaChar, kComma);
  set(unquoted_, kFieldEscape, kEscape);
  set(unquoted_, kQuoteChar, kQuote);
  set(unquoted_, kReturnChar, kReturn);
  set(unquoted_, kLineFeedChar, kLineFeed);
  set(unquoted_, delimiter, kDelimiter);
  set(quoted_, kCommaChar, kComma);
  set(quoted_, kFieldEscape, kEscape);
  set(quoted_, kReturnChar, kReturn);
  set(quoted_, kLineFeedChar, kLineFeed);
  set(quoted_, kQuoteChar, kQuote);
  const char unquotedSpecials[] = {kCommaChar,  kFieldEscape,  kQuoteChar,
                                   kReturnChar, kLineFeedChar, delimiter};
  // Between quotes only five bytes are special; the quote is repeated to fill the sixth lane that
  // appendPlainRun() compares. These lists must name the same bytes as the class tables, or the
  // two searches there would stop at different places.
  const char quotedSpecials[] = {kCommaChar,  kFieldEscape,  kQuoteChar,
                                 kReturnChar, kLineFeedChar, kQuoteChar};
  for (size_t i = 0; i < 96; ++i) {
    unquotedSet_[i] = unquotedSpecials[i / 16];
    quotedSet_[i] = quotedSpecials[i / 16];
  }
}

// Returns the offset past the record at `at` when it has `fields_` fields and no quote, carriage
// return or escape byte, else 0. Commas are counted as delimiters, so it may be called only when
// the delimiter is a comma. A record ending in CR LF gives 0 too, because its CR has to be dropped
// by decoding.
size_t CsvRecordReader::cleanRecord(size_t at, size_t limit) const {
  const char* const data = text_.data();
  size_t p = at;
  size_t commas = 0;
  for (;;) {
    const size_t stop = limit - p > kInputCheckpointBytes ? p + kInputCheckpointBytes : limit;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8(kLineFeedChar);
    const __m128i comma = _mm_set1_epi8(kCommaChar);
    const __m128i quote = _mm_set1_epi8(kQuoteChar);
    const __m128i carriageReturn = _mm_set1_epi8(kReturnChar);
    const __m128i escape = _mm_set1_epi8(kFieldEscape);
    while (stop - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)));
      const unsigned commaBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
      const unsigned other = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, carriageReturn)),
                       _mm_cmpeq_epi8(v, escape))));
      // The bytes before the line feed, or all sixteen.
      const unsigned before = ends != 0 ? (ends & (0u - ends)) - 1 : 0xFFFFu;
      // Bits from the line feed on belong to the next record and must not count. With a line feed
      // at index 5, `ends & -ends` is 0x20 and `before` is 0x1F, the five bytes ahead of it.
      if ((other & before) != 0) return 0;
      commas += line_scan_internal::countBits16(commaBits & before);
      if (ends != 0) {
        return commas + 1 == fields_ ? p + static_cast<size_t>(__builtin_ctz(ends)) + 1 : 0;
      }
      p += 16;
    }
#endif
    while (p < stop) {
      const uint8_t k = unquoted_[static_cast<unsigned char>(data[p])];
      if (k == kPlain) {
        ++p;
      } else if (k == kDelimiter) {
        ++commas;
        ++p;
      } else if (k == kLineFeed) {
        return commas + 1 == fields_ ? p + 1 : 0;
      } else {
        return 0;
      }
    }
    if (p == limit) break;
    inputCheckpoint();
  }
  // No line feed was met. That makes a whole record only at the end of the text; at an earlier
  // limit the record may go on.
  return limit == text_.size() && commas + 1 == fields_ ? limit : 0;
}

CsvEventGroup groupOf(CsvEvent::Kind kind) {
  switch (kind) {
    case CsvEvent::kFewerFields:
      return kFewerGroup;
    case CsvEvent::kMoreFields:
      return kMoreGroup;
    case CsvEvent::kUnclosedQuote:
      return kUnclosedGroup;
    case CsvEvent::kQuoteInField:
    case CsvEvent::kTextAfterQuote:
      break;
  }
  return kQuoteGroup;
}

// Keeps the first kKeptPerGroup events of each group, closing the gaps in place, and folds the
// others into `omitted`. It can be called again as events are added: those kept before still come
// first and are counted afresh, so they stay, and later ones go to the totals.
void CsvRecords::keepFirstEvents() {
  std::array<size_t, kGroups> kept{};
  size_t to = 0;
  for (const CsvEvent& e : events) {
    const CsvEventGroup g = groupOf(e.kind);
    if (kept[g] < kKeptPerGroup) {
      ++kept[g];
      events[to++] = e;
      continue;
    }
    CsvOmitted& o = omitted[g];
    if (o.count == 0) {
      o.firstPos = e.pos;
      o.minDetail = o.maxDetail = e.detail;
    }
    ++o.count;
    o.minDetail = std::min(o.minDetail, e.detail);
    o.maxDetail = std::max(o.maxDetail, e.detail);
  }
  events.resize(to);
}

// Appends the record at `at` to the buffer as one line and returns where the next record starts.
// When the record does not end by a limit short of the text's end, it returns 0 and leaves no
// bytes or events of it behind.
size_t CsvRecordReader::decodeRecord(size_t at, size_t limit, CsvRecords& out) const {
  // Only events of whole records are moved, since those of this one go if
  // it does not end by the limit.
  constexpr size_t kEventsBeforeKeeping = 256;
  if (out.events.size() >= kEventsBeforeKeeping) out.keepFirstEvents();
  const char* const data = text_.data();
  const bool textEnds = limit == text_.size();
  CsvBuffer& buffer = out.buffer;
  const size_t bufferMark = buffer.size();
  const size_t eventMark = out.events.size();
  bool special = false;
  size_t fields = 0;
  size_t keptSize = 0;
  size_t p = at;
  size_t contentEnd = 0;
  size_t next = 0;
  // Reads on to the end of the record or of the text; false when the
  // record reaches the limit short of the text's end.
  const bool ended = [&] {
    for (;;) {
      // Marks where the last wanted field ends, before the comma of a surplus one is written. With
      // two fields wanted, "a,b,c" is marked after "a,b" and cut back to that below.
      if (fields == fields_ && fields_ > 0) keptSize = buffer.size();
      if (fields > 0) buffer.push_back(kCommaChar);
      ++fields;
      const size_t fieldStart = p;
      bool warnQuote = true;
      if (p < limit && data[p] == kQuoteChar) {
        const size_t open = p++;
        for (;;) {
          p = appendPlainRun(data, quoted_, quotedSet_, p, limit, buffer);
          if (p == limit) {
            if (!textEnds) return false;
            out.events.push_back({CsvEvent::kUnclosedQuote, open, fieldStart, limit, 0});
            contentEnd = next = limit;
            return true;
          }
          const uint8_t k = quoted_[static_cast<unsigned char>(data[p])];
          if (k == kQuote) {
            // A quote as the last byte before the limit may close the field or be the first half
            // of a doubled quote; the byte that decides lies past the limit.
            if (p + 1 == limit && !textEnds) return false;
            if (p + 1 < limit && data[p + 1] == kQuoteChar) {
              buffer.push_back(kQuoteChar);
              special = true;
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          special = true;
          if (k == kComma) {
            appendEscape(buffer, 'c');
          } else if (k == kLineFeed) {
            appendEscape(buffer, 'n');
          } else if (k == kEscape) {
            appendEscape(buffer, 'e');
          } else {
            buffer.push_back(data[p]);
          }
          ++p;
        }
        if (p == limit) {
          if (!textEnds) return false;
          contentEnd = next = limit;
          return true;
        }
        const uint8_t k = unquoted_[static_cast<unsigned char>(data[p])];
        if (k == kDelimiter) {
          ++p;
          continue;
        }
        if (k == kLineFeed) {
          contentEnd = p;
          next = p + 1;
          return true;
        }
        // Likewise a CR at the limit may be half of a CR LF.
        if (k == kReturn && p + 1 == limit && !textEnds) return false;
        if (k == kReturn && p + 1 < limit && data[p + 1] == kLineFeedChar) {
          contentEnd = p;
          next = p + 2;
          return true;
        }
        // Text after the closing quote, up to the field's end, goes on as
        // bytes of the value.
        out.events.push_back({CsvEvent::kTextAfterQuote, p - 1, fieldStart, 0, 0});
        warnQuote = false;
      }
      size_t strayQuote = 0;
      bool stray = false;
      for (;;) {
        p = appendPlainRun(data, unquoted_, unquotedSet_, p, limit, buffer);
        if (p == limit) {
          if (!textEnds) return false;
          contentEnd = next = limit;
          break;
        }
        const uint8_t k = unquoted_[static_cast<unsigned char>(data[p])];
        if (k == kDelimiter) break;
        if (k == kLineFeed) {
          contentEnd = p;
          next = p + 1;
          break;
        }
        if (k == kReturn) {
          if (p + 1 == limit && !textEnds) return false;
          if (p + 1 < limit && data[p + 1] == kLineFeedChar) {
            contentEnd = p;
            next = p + 2;
            break;
          }
          buffer.push_back(kReturnChar);
        } else if (k == kQuote) {
          // One event per field is enough, placed at its first stray quote. A field already
          // reported for text after its closing quote gets none.
          if (warnQuote && !stray) {
            stray = true;
            strayQuote = p;
          }
          buffer.push_back(kQuoteChar);
        } else if (k == kComma) {
          appendEscape(buffer, 'c');
        } else {
          appendEscape(buffer, 'e');
        }
        special = true;
        ++p;
      }
      if (stray) out.events.push_back({CsvEvent::kQuoteInField, strayQuote, fieldStart, p, 0});
      // The last event is still this field's kTextAfterQuote, because a cleared `warnQuote` kept
      // the loop above from adding another.
      if (!warnQuote) out.events.back().to = p;
      // A delimiter leaves `next` at 0, so the record goes on. After a trailing delimiter one
      // more, empty field is read: "a," has two fields.
      if (next != 0) return true;
      ++p;  // past the delimiter
    }
  }();
  // The marks hold because events are thinned out only before they are taken, never in the middle
  // of a record.
  if (!ended) {
    buffer.truncate(bufferMark);
    out.events.resize(eventMark);
    return 0;
  }
  // A header is read with `fields_` 0 and keeps whatever number of fields it has. Otherwise short
  // records are padded: "a,b" with four fields wanted becomes "a,b,,".
  if (fields_ > 0 && fields < fields_) {
    buffer.append(fields_ - fields, kCommaChar);
    out.events.push_back({CsvEvent::kFewerFields, at, at, contentEnd, fields});
  } else if (fields_ > 0 && fields > fields_) {
    buffer.truncate(keptSize);
    out.events.push_back({CsvEvent::kMoreFields, at, at, contentEnd, fields});
  }
  buffer.push_back(kLineFeedChar);
  if (special) out.quotedValues = true;
  return next;
}

// Reads the records that start in [begin, stop); the last may run on up to `limit`. `begin` must
// be the start of a record. If a record does not end by `limit`, `cut` is set and `reached` is
// that record's start, so that the caller can read on from there.
void CsvRecordReader::read(size_t begin, size_t stop, size_t limit, CsvRecords& out) const {
  const char* const data = text_.data();
  const bool tryClean = delimiter_ == kCommaChar && fields_ > 0;
  size_t pos = begin;
  size_t nextCheck = pos + kInputCheckpointBytes;
  size_t cleanBegin = pos;
  size_t cleanCount = 0;
  size_t copiedBegin = 0;
  size_t copiedCount = 0;
  auto closeCopied = [&] {
    if (copiedCount == 0) return;
    // A part's size leaves out its final line feed, which each copied record has: "a,b" and its
    // line feed give size 3.
    out.parts.push_back({false, copiedBegin, out.buffer.size() - copiedBegin - 1, copiedCount});
    copiedCount = 0;
  };
  auto startCopied = [&] {
    if (copiedCount == 0) copiedBegin = out.buffer.size();
  };
  // The clean records that end at `pos`: in place, or copied after the
  // decoded records before them.
  auto flushClean = [&](bool inPlace) {
    if (cleanCount == 0) return;
    const bool lineFeedEnds = data[pos - 1] == kLineFeedChar;
    if (inPlace) {
      // The copied part is closed first so that the parts stay in file order; decoded records that
      // follow open a new one.
      closeCopied();
      out.parts.push_back(
          {true, cleanBegin, pos - cleanBegin - (lineFeedEnds ? 1 : 0), cleanCount});
    } else {
      startCopied();
      out.buffer.append(data + cleanBegin, pos - cleanBegin);
      // Only a last record at the end of the text lacks its line feed. The copy needs one, since
      // closeCopied() takes a byte off.
      if (!lineFeedEnds) out.buffer.push_back(kLineFeedChar);
      copiedCount += cleanCount;
    }
    cleanCount = 0;
  };
  while (pos < stop) {
    if (pos >= nextCheck) {
      inputCheckpoint();
      nextCheck = pos + kInputCheckpointBytes;
    }
    size_t next = tryClean ? cleanRecord(pos, limit) : 0;
    if (next != 0) {
      if (cleanCount == 0) cleanBegin = pos;
      ++cleanCount;
      pos = next;
      continue;
    }
    // Decoded records take about the bytes they were read from.
    if (out.buffer.capacity() == out.buffer.size())
      out.buffer.reserve(out.buffer.size() + std::min(stop, limit) - pos + 64);
    flushClean(pos - cleanBegin >= kInPlaceBytes);
    // Taken after the flush, which may itself append to the buffer, and before decoding, so that a
    // new copied part starts at this record's first byte.
    const size_t mark = out.buffer.size();
    next = decodeRecord(pos, limit, out);
    if (next == 0) {
      out.cut = true;
      break;
    }
    if (copiedCount == 0) copiedBegin = mark;
    ++copiedCount;
    pos = next;
  }
  // A clean stretch at the end stays in place however short, as no decoded record follows it.
  // After a cut there is none left, since it was flushed before the decoding.
  flushClean(true);
  closeCopied();
  out.reached = pos;
  // The events left are all of whole records: those past the first few
  // of their group are counted with the rest, so that every event held
  // one by one comes before every counted one.
  out.keepFirstEvents();
}
