// bench-floor: the least time that the work of a join run can take on this
// machine, measured by doing only that work, each part as tightly as it goes.
//
//   bench-floor [--threads N] [--write BYTES --out FILE] [--probes P:T]... INPUT
//
// The parts, one after another, each on N threads (default 1) but the write:
//   read    touch every page of INPUT, mapped as reljoin maps it;
//   scan    find every line feed and comma of INPUT (AVX2 where the
//           processor has it, else SSE2);
//   build   for each --probes P:T, a hash table of T keys: a slot of 8
//           bytes per key at most three quarters full, an entry of 4 bytes
//           per key, each naming a place in INPUT (the tuple's text);
//   probes  P lookups into that table, a batch at a time, each a chain of
//           three dependent loads (slot, entry, text), each step prefetched
//           a batch ahead as reljoin's lookups are;
//   write   BYTES bytes to FILE in writes of 1 MiB, on one thread (the one
//           writer), FILE then closed.
// Prints "time_us N" (read + scan + probes + write, microseconds: the floor)
// on its first line, then "build_us N", then each part's time. Exit status 0,
// or 1 with a message on standard error.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench-floor: %s\n", what.c_str());
  std::exit(1);
}

using Clock = std::chrono::steady_clock;
long long microsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// f(t, begin, end) on `threads` threads, [0, n) cut into equal pieces.
template <class F>
void onThreads(int threads, size_t n, F f) {
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    const size_t begin = n / threads * t + std::min<size_t>(t, n % threads);
    const size_t end = begin + n / threads + (static_cast<size_t>(t) < n % threads ? 1 : 0);
    running.emplace_back([=] { f(t, begin, end); });
  }
  for (std::thread& r : running) r.join();
}

uint32_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

size_t countSse2(const char* p, size_t n) {
  size_t found = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i comma = _mm_set1_epi8(',');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, comma))));
    found += static_cast<size_t>(__builtin_popcount(mask));
  }
#endif
  for (; i < n; ++i) found += p[i] == '\n' || p[i] == ',';
  return found;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) size_t countAvx2(const char* p, size_t n) {
  size_t found = 0;
  size_t i = 0;
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i comma = _mm256_set1_epi8(',');
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, lineFeed), _mm256_cmpeq_epi8(v, comma))));
    found += static_cast<size_t>(__builtin_popcount(mask));
  }
  return found + countSse2(p + i, n - i);
}
#endif

size_t countSeparators(const char* p, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return countAvx2(p, n);
#endif
  return countSse2(p, n);
}

// A table of `keys` keys 0..keys-1, cut into one part per thread (key k in
// part k % parts), so that each thread builds its own.
struct Table {
  struct Slot {
    uint32_t hash;
    uint32_t entry;  // UINT32_MAX: empty
  };
  size_t parts = 1;
  size_t partSlots = 16;
  std::vector<Slot> slots;
  std::vector<uint32_t> entries;  // where each key's text starts in the input

  size_t home(size_t part, uint32_t hash) const {
    return part * partSlots + ((static_cast<uint64_t>(hash) * partSlots) >> 32);
  }
};

void build(Table& table, size_t keys, size_t inputBytes, int threads) {
  table.parts = static_cast<size_t>(threads);
  table.partSlots = std::max<size_t>(16, (keys + keys / 3 + 1) / table.parts + 1);
  table.slots.resize(table.partSlots * table.parts);
  table.entries.resize(keys == 0 ? 1 : keys);
  onThreads(threads, table.parts, [&](int, size_t first, size_t last) {
    for (size_t part = first; part < last; ++part) {
      const size_t begin = part * table.partSlots;
      const size_t end = begin + table.partSlots;
      for (size_t s = begin; s < end; ++s) table.slots[s] = Table::Slot{0, UINT32_MAX};
      constexpr size_t kAhead = 16;  // keys whose slots are fetched before they are needed
      for (size_t k = part; k < keys && k < part + kAhead * table.parts; k += table.parts) {
        __builtin_prefetch(&table.slots[table.home(part, mix(k))]);
      }
      for (size_t k = part; k < keys; k += table.parts) {
        const size_t ahead = k + kAhead * table.parts;
        if (ahead < keys) __builtin_prefetch(&table.slots[table.home(part, mix(ahead))]);
        const uint32_t h = mix(k);
        table.entries[k] =
            inputBytes == 0 ? 0 : static_cast<uint32_t>(mix(k + 0x9E37) % inputBytes);
        size_t s = table.home(part, h);
        while (table.slots[s].entry != UINT32_MAX) s = s + 1 == end ? begin : s + 1;
        table.slots[s] = Table::Slot{h, static_cast<uint32_t>(k)};
      }
    }
  });
}

// `probes` lookups of keys at random, in batches; returns what they read.
uint64_t probe(const Table& table, size_t keys, size_t probes, const char* input, int threads) {
  if (keys == 0) return 0;
  std::atomic<uint64_t> total{0};
  onThreads(threads, probes, [&](int, size_t first, size_t last) {
    constexpr size_t kBatch = 256;
    size_t slotOf[kBatch];
    uint32_t entryOf[kBatch];
    uint64_t sum = 0;
    for (size_t b = first; b < last; b += kBatch) {
      const size_t n = std::min(kBatch, last - b);
      for (size_t i = 0; i < n; ++i) {
        const uint64_t k = mix(b + i) % keys;
        slotOf[i] = table.home(k % table.parts, mix(k));
        __builtin_prefetch(&table.slots[slotOf[i]]);
      }
      for (size_t i = 0; i < n; ++i) {
        const uint64_t k = mix(b + i) % keys;
        const uint32_t h = mix(k);
        const size_t part = k % table.parts;
        const size_t begin = part * table.partSlots;
        size_t s = slotOf[i];
        while (table.slots[s].hash != h || table.slots[s].entry != k) {
          s = s + 1 == begin + table.partSlots ? begin : s + 1;
        }
        entryOf[i] = table.slots[s].entry;
        __builtin_prefetch(&table.entries[entryOf[i]]);
      }
      for (size_t i = 0; i < n; ++i) {
        entryOf[i] = table.entries[entryOf[i]];
        __builtin_prefetch(input + entryOf[i]);
      }
      for (size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(input[entryOf[i]]);
    }
    total += sum;
  });
  return total;
}

struct Probes {
  size_t probes;
  size_t keys;
};

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  unsigned long long writeBytes = 0;
  std::string out;
  std::vector<Probes> joins;
  std::string input;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--threads" || a == "--write" || a == "--out" || a == "--probes") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--threads") {
        threads = std::atoi(v.c_str());
        if (threads < 1) fail("--threads needs a number of at least 1");
      } else if (a == "--write") {
        writeBytes = std::strtoull(v.c_str(), nullptr, 10);
      } else if (a == "--out") {
        out = v;
      } else {
        const size_t colon = v.find(':');
        if (colon == std::string::npos) fail("--probes needs PROBES:KEYS, not '" + v + "'");
        joins.push_back(Probes{std::strtoull(v.c_str(), nullptr, 10),
                               std::strtoull(v.c_str() + colon + 1, nullptr, 10)});
      }
    } else if (input.empty() && a[0] != '-') {
      input = a;
    } else {
      fail("usage: bench-floor [--threads N] [--write BYTES --out FILE] [--probes P:T]... INPUT");
    }
  }
  if (input.empty()) fail("no input file named");
  if (writeBytes > 0 && out.empty()) fail("--write needs --out");

  const int fd = open(input.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot open " + input + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) fail("cannot read " + input + ": " + std::strerror(errno));
  const size_t size = static_cast<size_t>(st.st_size);
  const char* bytes = "";
  if (size > 0) {
    void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) fail("cannot map " + input + ": " + std::strerror(errno));
    bytes = static_cast<const char*>(m);
  }
  close(fd);

  Clock::time_point start = Clock::now();
  std::atomic<uint64_t> touched{0};
  onThreads(threads, (size + 4095) / 4096, [&](int, size_t first, size_t last) {
    uint64_t sum = 0;
    for (size_t page = first; page < last; ++page) {
      sum += static_cast<unsigned char>(bytes[page * 4096]);
    }
    touched += sum;
  });
  const long long readUs = microsSince(start);

  start = Clock::now();
  std::atomic<size_t> separators{0};
  onThreads(threads, size, [&](int, size_t first, size_t last) {
    separators += countSeparators(bytes + first, last - first);
  });
  const long long scanUs = microsSince(start);

  long long buildUs = 0;
  long long probeUs = 0;
  uint64_t read = 0;
  for (const Probes& j : joins) {
    Table table;
    start = Clock::now();
    build(table, j.keys, size, threads);
    buildUs += microsSince(start);
    start = Clock::now();
    read += probe(table, j.keys, j.probes, bytes, threads);
    probeUs += microsSince(start);
  }

  start = Clock::now();
  if (writeBytes > 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0) fail("cannot open " + out + ": " + std::strerror(errno));
    std::vector<char> block(size_t{1} << 20, 'x');
    for (unsigned long long left = writeBytes; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<unsigned long long>(left, block.size()));
      const ssize_t w = write(o, block.data(), n);
      if (w <= 0) fail("cannot write " + out + ": " + std::strerror(errno));
      left -= static_cast<unsigned long long>(w);
    }
    if (close(o) != 0) fail("cannot write " + out + ": " + std::strerror(errno));
  }
  const long long writeUs = microsSince(start);

  std::printf("time_us %lld\nbuild_us %lld\n", readUs + scanUs + probeUs + writeUs, buildUs);
  std::printf(
      "read %lld us, scan %lld us (%zu separators), build %lld us, probes %lld us, "
      "write %lld us; %d thread(s) (%llu)\n",
      readUs, scanUs, separators.load(), buildUs, probeUs, writeUs, threads,
      static_cast<unsigned long long>(touched.load() + read));
  return 0;
}
