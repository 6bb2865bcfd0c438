/*
 * Turns the text of Linux's small /proc and cgroup files into memory and processor limits; the
 * caller reads the files and passes their text in. To find a cgroup's folders, cgroupPlace picks
 * the process's path and cgroup version, cgroupMount finds where that hierarchy is mounted, and
 * cgroupFolders joins the two. The other functions read single values or do sums on them. Text
 * that doesn't have the expected form gives nullopt rather than a guess, and no state is kept
 * between calls.
 */
#include "platform/internal/limits_text.h"

#include <limits>

namespace {

constexpr std::string_view kBlanks = " \t\n\r";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Decimal digits alone; nullopt for anything else or past 64 bits.
std::optional<unsigned long long> wholeNumber(std::string_view text) {
  // Empty text must not read as 0, which a caller would take for a real value.
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap unnoticed: after
    // 1844674407370955161 a digit 5 still fits in 64 bits, a 6 does not.
    if (value > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The text's lines, each without its line feed.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a line feed `end` is npos and the rest is taken, so an unfinished last line counts
    // too.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The words of a line, split at runs of blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  for (;;) {
    const size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const size_t end = line.find_first_of(kBlanks);
    words.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return words;
}

bool listHas(std::string_view commaList, std::string_view item) {
  for (;;) {
    const size_t comma = commaList.find(',');
    // Whole items are compared, so "cpu" is not found in "cpuset,cpuacct".
    if (commaList.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    commaList.remove_prefix(comma + 1);
  }
}

// mountinfo writes a blank, a tab, a line feed and a backslash in a path as
// a backslash and three octal digits.
std::string unescapedPath(std::string_view text) {
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte. "\040" gives 0 * 64 + 4 * 8 + 0
    // = 32, a blank; a backslash without three such digits stays as it is.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      path.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0')));
      i += 3;
    } else {
      path.push_back(text[i]);
    }
  }
  return path;
}

// `path` without its trailing slashes; "/" stays.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Rounds up, and gives at least 1: a quota of 150000 in a period of 100000 is 2 processors.
// `period` must not be 0, which both callers rule out.
int processorsFor(unsigned long long quota, unsigned long long period) {
  const unsigned long long n = (quota + period - 1) / period;
  if (n < 1) return 1;
  if (n > static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(n);
}

}  // namespace

std::optional<unsigned long long> kibLineBytes(std::string_view text, std::string_view name) {
  for (std::string_view line : linesOf(text)) {
    // The length test keeps the look at the colon within the line, and the colon keeps a longer
    // name with the same beginning from matching.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ':') {
      continue;
    }
    const std::vector<std::string_view> words = wordsOf(line.substr(name.size() + 1));
    if (words.size() != 2 || words[1] != "kB") return std::nullopt;
    const std::optional<unsigned long long> kib = wholeNumber(words[0]);
    if (!kib || *kib > std::numeric_limits<unsigned long long>::max() / 1024) return std::nullopt;
    return *kib * 1024;
  }
  return std::nullopt;
}

// A v1 line that names the controller wins wherever it stands; the v2 line, "0::/path", is only
// remembered until all lines are seen. With "4:memory:/a" and "0::/b", "memory" gives /a as v1 and
// "cpu" gives /b as v2.
std::optional<CgroupPlace> cgroupPlace(std::string_view procSelfCgroup,
                                       std::string_view controller) {
  std::optional<CgroupPlace> unified;
  for (std::string_view line : linesOf(procSelfCgroup)) {
    const size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (id == "0" && controllers.empty()) {
      unified = CgroupPlace{std::string(path), true};
    } else if (listHas(controllers, controller)) {
      return CgroupPlace{std::string(path), false};
    }
  }
  return unified;
}

std::optional<CgroupMount> cgroupMount(std::string_view mountinfo, std::string_view controller,
                                       bool unified) {
  for (std::string_view line : linesOf(mountinfo)) {
    const std::vector<std::string_view> words = wordsOf(line);
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS
    size_t dash = 6;
    while (dash < words.size() && words[dash] != "-") ++dash;
    // The number of tags varies, so the type and super-options are counted from the dash. A line
    // with no dash, or too little after it, is passed over.
    if (dash + 3 >= words.size()) continue;
    const std::string_view type = words[dash + 1];
    const std::string_view superOptions = words[dash + 3];
    const bool fits =
        unified ? type == "cgroup2" : type == "cgroup" && listHas(superOptions, controller);
    if (fits) {
      // Unescaped only after the split into words, or a blank within a path would break it in two.
      return CgroupMount{withoutTrailingSlash(unescapedPath(words[3])),
                         withoutTrailingSlash(unescapedPath(words[4]))};
    }
  }
  return std::nullopt;
}

// With root /docker/x, mount point /sys/fs/cgroup and path /docker/x/app, the result is
// /sys/fs/cgroup/app, then /sys/fs/cgroup. `path` must begin with a slash, as cgroupPlace ensures:
// the step upwards cuts at the last one.
std::vector<std::string> cgroupFolders(const CgroupMount& mount, const std::string& path) {
  std::string below = withoutTrailingSlash(path);
  const std::string root = withoutTrailingSlash(mount.root);
  // The slash after the root keeps /a from being cut off /ab. A path outside the root stays whole.
  if (root != "/" && (below == root || below.compare(0, root.size() + 1, root + "/") == 0)) {
    below.erase(0, root.size());
  }
  const std::string top = mount.mountPoint == "/" ? "" : mount.mountPoint;
  std::vector<std::string> folders;
  for (;;) {
    if (below == "/") below.clear();
    folders.push_back(top + below);
    if (below.empty()) break;
    below.erase(below.rfind('/'));
  }
  if (folders.back().empty()) folders.back() = "/";
  return folders;
}

std::optional<unsigned long long> cgroupMemoryLimit(std::string_view text) {
  const std::optional<unsigned long long> limit = cgroupNumber(text);
  // v2 writes "max" for no limit, which is not a number; v1 shows a huge number instead, so
  // anything from 2^62 up counts as none.
  if (!limit || *limit >= (1ull << 62)) return std::nullopt;
  return limit;
}

std::optional<unsigned long long> cgroupNumber(std::string_view text) {
  return wholeNumber(trimmed(text));
}

std::optional<unsigned long long> statLine(std::string_view stat, std::string_view name) {
  for (std::string_view line : linesOf(stat)) {
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.size() == 2 && words[0] == name) return wholeNumber(words[1]);
  }
  return std::nullopt;
}

unsigned long long cgroupRoom(unsigned long long limit, unsigned long long usage,
                              unsigned long long filePages) {
  // File pages are capped at the usage, so the subtraction cannot wrap. Limit 1000, usage 700 and
  // file pages 300 leave 1000 - 400 = 600.
  const unsigned long long used = usage - (filePages < usage ? filePages : usage);
  return limit > used ? limit - used : 0;
}

unsigned long long roomPastMargin(unsigned long long room, unsigned long long margin) {
  return room > margin ? room - margin : 0;
}

std::optional<int> cpuMaxProcessors(std::string_view cpuMax) {
  const std::vector<std::string_view> words = wordsOf(cpuMax);
  // "max 100000" means that no quota is set.
  if (words.size() != 2 || words[0] == "max") return std::nullopt;
  const std::optional<unsigned long long> quota = wholeNumber(words[0]);
  const std::optional<unsigned long long> period = wholeNumber(words[1]);
  if (!quota || !period || *period == 0 || *quota > (1ull << 62)) return std::nullopt;
  return processorsFor(*quota, *period);
}

std::optional<int> cfsQuotaProcessors(std::string_view quotaUs, std::string_view periodUs) {
  const std::optional<unsigned long long> quota = wholeNumber(trimmed(quotaUs));
  const std::optional<unsigned long long> period = wholeNumber(trimmed(periodUs));
  // v1 writes -1 for no quota, which wholeNumber refuses for its minus sign.
  if (!quota || !period || *period == 0 || *quota > (1ull << 62)) return std::nullopt;
  return processorsFor(*quota, *period);
}
