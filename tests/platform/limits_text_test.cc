/*
 * Tables of sample texts check the functions that work out memory and processor limits from
 * Linux's /proc and cgroup files. The texts are passed in as strings, so the results do not depend
 * on the machine running the tests. The functions fit together as a chain: a process's cgroup path
 * and the mount of its hierarchy combine into folders, and the numbers in such folders' files
 * become a limit, the room left or a processor count. Each link is tested on its own. Malformed
 * text must give an empty result, not a wrong number.
 */
#include "platform/internal/limits_text.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Stands in the tables for an empty optional, so one column can hold both outcomes. A function
// that really returned the largest value would look the same as one that found nothing.
constexpr unsigned long long kNone = ~0ull;

unsigned long long orNone(const std::optional<unsigned long long>& value) {
  return value ? *value : kNone;
}

const char kMeminfo[] =
    "MemTotal:       24683540 kB\n"
    "MemFree:        20000000 kB\n"
    "MemAvailable:   24203080 kB\n"
    "Buffers:           12345 kB\n";

const char kStatus[] =
    "Name:\treljoin\n"
    "VmPeak:\t    3896 kB\n"
    "VmSize:\t    3840 kB\n"
    "VmLck:\t       0 kB\n";

// The kB figures count units of 1024 bytes, so VmSize's 3840 kB is 3932160 bytes. Another unit, a
// word in place of digits or a number too large for the type gives nothing, while a last line
// without its line feed still counts.
TEST(KibLineBytes, Table) {
  const struct {
    const char* text;
    const char* name;
    unsigned long long bytes;
  } cases[] = {
      {kMeminfo, "MemAvailable", 24203080ull * 1024},
      {kMeminfo, "MemTotal", 24683540ull * 1024},
      {kStatus, "VmSize", 3840ull * 1024},
      {kStatus, "VmPeak", 3896ull * 1024},
      // A name that only starts another's is not it.
      {kMeminfo, "Mem", kNone},
      {kStatus, "VmS", kNone},
      {"MemTotal: 100 kB\n", "MemAvailable", kNone},
      {"", "MemAvailable", kNone},
      {"MemAvailable: 7 kB", "MemAvailable", 7 * 1024},
      {"MemAvailable: 7 MB\n", "MemAvailable", kNone},
      {"MemAvailable: seven kB\n", "MemAvailable", kNone},
      {"MemAvailable: 99999999999999999999 kB\n", "MemAvailable", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in: " + c.text);
    EXPECT_EQ(orNone(kibLineBytes(c.text, c.name)), c.bytes);
  }
}

// Mixed v1 and v2, as on a machine whose memory controller is on v1.
const char kHybrid[] =
    "9:name=systemd:/\n"
    "8:pids:/\n"
    "4:memory:/process_api/e0ca772f3499a246ab9dda3e8da2c084\n"
    "2:cpu,cpuacct:/jobs/7\n"
    "1:cpuset:/\n"
    "0::/user.slice\n";

// A v1 line lists its controllers separated by commas, and each must match whole: cpu is found in
// "2:cpu,cpuacct:/jobs/7" and gives /jobs/7. The "0::" line is the fallback, so memory in kHybrid
// takes its v1 line although a "0::" line is there too.
TEST(CgroupPlace, Table) {
  const struct {
    const char* text;
    const char* controller;
    bool found;
    const char* path;
    bool unified;
  } cases[] = {
      {kHybrid, "memory", true, "/process_api/e0ca772f3499a246ab9dda3e8da2c084", false},
      {kHybrid, "cpu", true, "/jobs/7", false},
      {kHybrid, "cpuacct", true, "/jobs/7", false},
      // A controller that no v1 line lists is on v2.
      {kHybrid, "io", true, "/user.slice", true},
      {"0::/system.slice/run-u12.scope\n", "memory", true, "/system.slice/run-u12.scope", true},
      {"0::/\n", "cpu", true, "/", true},
      // A path holding a colon is the rest of the line.
      {"4:memory:/a:b\n", "memory", true, "/a:b", false},
      // "cpu" is not "cpuset".
      {"3:cpuset:/x\n", "cpu", false, "", false},
      {"", "memory", false, "", false},
      {"garbage\n4:memory\n", "memory", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.controller) + " in: " + c.text);
    const std::optional<CgroupPlace> place = cgroupPlace(c.text, c.controller);
    // An assertion, so that a case whose outcome is wrong ends the test before an empty optional
    // is dereferenced below.
    ASSERT_EQ(place.has_value(), c.found);
    if (!place) continue;
    EXPECT_EQ(place->path, c.path);
    EXPECT_EQ(place->unified, c.unified);
  }
}

// The fourth field is the root within the hierarchy and the fifth the mount point. Optional fields
// such as shared:9 may stand before the lone dash, so the type and options must be located from
// the dash, not by counting from the start. A blank inside a path is written as \040.
const char kMountinfo[] =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "50 23 0:40 / /mnt/with\\040blank rw - ext4 /dev/sda1 rw\n";

// For v1 the controller is looked up among the options at the line's end, so cpu matches
// "rw,cpu,cpuacct" and not "rw,cpuset". A cgroup2 mount lists no controllers, so its type alone
// decides.
TEST(CgroupMount, Table) {
  const struct {
    const char* text;
    const char* controller;
    bool unified;
    bool found;
    const char* root;
    const char* mountPoint;
  } cases[] = {
      {kMountinfo, "memory", false, true, "/docker/abc", "/sys/fs/cgroup/memory"},
      {kMountinfo, "cpu", false, true, "/", "/sys/fs/cgroup/cpu,cpuacct"},
      {kMountinfo, "cpuset", false, true, "/", "/sys/fs/cgroup/cpuset"},
      {kMountinfo, "memory", true, true, "/", "/sys/fs/cgroup/unified"},
      {kMountinfo, "pids", false, false, "", ""},
      {"30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n", "memory", true,
       true, "/", "/sys/fs/cgroup"},
      {"30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n", "memory", false,
       false, "", ""},
      {"36 32 0:33 / /cg\\040mem rw - cgroup cgroup rw,memory\n", "memory", false, true, "/",
       "/cg mem"},
      // A line cut short names nothing.
      {"36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup\n", "memory", false, false, "", ""},
      {"", "memory", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.controller) + (c.unified ? " (v2)" : " (v1)") + " in: " + c.text);
    const std::optional<CgroupMount> mount = cgroupMount(c.text, c.controller, c.unified);
    ASSERT_EQ(mount.has_value(), c.found);
    if (!mount) continue;
    EXPECT_EQ(mount->root, c.root);
    EXPECT_EQ(mount->mountPoint, c.mountPoint);
  }
}

// The folders run from the process's own cgroup up to the mount point, since a limit on a parent
// binds its children too. With root /docker/abc, the path /docker/abc/inner loses the root and
// leaves /inner, which is appended to the mount point. A trailing slash adds no folder, and a
// mount at "/" gives no doubled slash.
TEST(CgroupFolders, Table) {
  const struct {
    CgroupMount mount;
    const char* path;
    std::vector<std::string> folders;
  } cases[] = {
      {{"/", "/sys/fs/cgroup/memory"},
       "/process_api/e0ca",
       {"/sys/fs/cgroup/memory/process_api/e0ca", "/sys/fs/cgroup/memory/process_api",
        "/sys/fs/cgroup/memory"}},
      {{"/", "/sys/fs/cgroup"}, "/", {"/sys/fs/cgroup"}},
      {{"/", "/sys/fs/cgroup"}, "/a/", {"/sys/fs/cgroup/a", "/sys/fs/cgroup"}},
      // The mount shows the container's own cgroup as its top.
      {{"/docker/abc", "/sys/fs/cgroup/memory"}, "/docker/abc", {"/sys/fs/cgroup/memory"}},
      {{"/docker/abc", "/sys/fs/cgroup/memory"},
       "/docker/abc/inner",
       {"/sys/fs/cgroup/memory/inner", "/sys/fs/cgroup/memory"}},
      // "/docker/abcd" is not below "/docker/abc": tried as it is.
      {{"/docker/abc", "/sys/fs/cgroup/memory"},
       "/docker/abcd",
       {"/sys/fs/cgroup/memory/docker/abcd", "/sys/fs/cgroup/memory/docker",
        "/sys/fs/cgroup/memory"}},
      {{"/", "/"}, "/x/y", {"/x/y", "/x", "/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mount.root + " at " + c.mount.mountPoint + ", " + c.path);
    EXPECT_EQ(cgroupFolders(c.mount, c.path), c.folders);
  }
}

// Values from 2^62 up, 4611686018427387904, count as no limit, and one less is still a limit. Zero
// is a real limit and must not be mistaken for a missing one.
TEST(CgroupMemoryLimit, Table) {
  const struct {
    const char* text;
    unsigned long long limit;
  } cases[] = {
      {"41943040\n", 41943040},
      {"41943040", 41943040},
      {"max\n", kNone},
      // v1's "no limit".
      {"9223372036854771712\n", kNone},
      {"4611686018427387904\n", kNone},
      {"4611686018427387903\n", 4611686018427387903ull},
      {"0\n", 0},
      {"", kNone},
      {"-1\n", kNone},
      {"12k\n", kNone},
      {"99999999999999999999999\n", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orNone(cgroupMemoryLimit(c.text)), c.limit);
  }
  EXPECT_EQ(orNone(cgroupNumber("684478464\n")), 684478464ull);
  // cgroupNumber has no such cutoff: the figure that cgroupMemoryLimit takes for "no limit" comes
  // back here as a plain number.
  EXPECT_EQ(orNone(cgroupNumber("9223372036854771712\n")), 9223372036854771712ull);
  EXPECT_EQ(orNone(cgroupNumber("max\n")), kNone);
}

// A name must match from the start of its line: "file" has to find 5000, not the 4096 of
// inactive_file or the 904 of active_file.
TEST(StatLine, Table) {
  const char v1[] =
      "cache 1835216896\nrss 75038720\ninactive_file 1646465024\n"
      "total_inactive_file 1700000000\n";
  const char v2[] = "anon 1000\nfile 5000\ninactive_file 4096\nactive_file 904\n";
  EXPECT_EQ(orNone(statLine(v1, "total_inactive_file")), 1700000000ull);
  EXPECT_EQ(orNone(statLine(v1, "inactive_file")), 1646465024ull);
  EXPECT_EQ(orNone(statLine(v2, "inactive_file")), 4096ull);
  EXPECT_EQ(orNone(statLine(v2, "total_inactive_file")), kNone);
  EXPECT_EQ(orNone(statLine(v2, "file")), 5000ull);
  EXPECT_EQ(orNone(statLine("", "file")), kNone);
}

// Inactive file pages can be reclaimed, so they count as free: a limit of 40 MiB with 10 used, 4
// of them inactive, leaves 40 - (10 - 4) = 34 MiB.
TEST(CgroupRoom, Table) {
  const struct {
    unsigned long long limit, usage, inactive, room;
  } cases[] = {
      {40 << 20, 10 << 20, 0, 30 << 20},
      {40 << 20, 10 << 20, 4 << 20, 34 << 20},
      // Usage past the limit (the limit was lowered): no room.
      {40 << 20, 50 << 20, 0, 0},
      {40 << 20, 40 << 20, 0, 0},
      // More inactive pages than usage (the two are read at different
      // moments): all of it counts as free, no more.
      {40 << 20, 10 << 20, 20 << 20, 40 << 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cgroupRoom(c.limit, c.usage, c.inactive), c.room)
        << c.limit << " " << c.usage << " " << c.inactive;
  }
}

// The system's margin and a cgroup's reserve come off the room; one larger
// than the room leaves none, never a wrapped-around figure.
TEST(RoomPastMargin, Table) {
  const struct {
    // The ull suffixes are needed, as 20 << 30 does not fit in an int.
    unsigned long long room, margin, left;
  } cases[] = {
      {20ull << 30, 4ull << 30, 16ull << 30},
      {4ull << 30, 4ull << 30, 0},
      {1ull << 30, 4ull << 30, 0},
      {~0ull, 0, ~0ull},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roomPastMargin(c.room, c.margin), c.left) << c.room << " " << c.margin;
  }
}

// Quota over period is rounded up, so 150000 / 100000 gives 2 and even 1000 / 100000 gives 1. A
// found quota thus never yields 0 here, which leaves 0 free to mean none. A period of zero is no
// quota, not a division.
TEST(CpuQuota, CpuMaxTable) {
  const struct {
    const char* text;
    int processors;  // 0: no quota
  } cases[] = {
      {"max 100000\n", 0},
      {"200000 100000\n", 2},
      {"150000 100000\n", 2},
      {"100001 100000\n", 2},
      {"100000 100000\n", 1},
      {"50000 100000\n", 1},
      {"1000 100000\n", 1},
      {"400000 50000", 8},
      {"200000 0\n", 0},
      {"200000\n", 0},
      {"", 0},
      {"-1 100000\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<int> n = cpuMaxProcessors(c.text);
    EXPECT_EQ(n ? *n : 0, c.processors);
  }
}

// The v1 form has quota and period as two separate texts, with -1 for no quota. Rounding is the
// same: 250000 / 100000 is 2.5 and gives 3. If either text is empty there is no quota.
TEST(CpuQuota, CfsTable) {
  const struct {
    const char* quota;
    const char* period;
    int processors;  // 0: no quota
  } cases[] = {
      {"-1\n", "100000\n", 0},    {"200000\n", "100000\n", 2}, {"250000\n", "100000\n", 3},
      {"50000\n", "100000\n", 1}, {"300000\n", "0\n", 0},      {"300000\n", "", 0},
      {"", "100000\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quota) + " / " + c.period);
    const std::optional<int> n = cfsQuotaProcessors(c.quota, c.period);
    EXPECT_EQ(n ? *n : 0, c.processors);
  }
}

}  // namespace
