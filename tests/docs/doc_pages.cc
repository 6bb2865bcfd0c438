/*
 * Walks the source tree from its top, gathers the paths of its Markdown files and sorts them once
 * at the end, as readdir promises no order.
 */
#include "docs/doc_pages.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

const std::string kSourceDir = RELJOIN_SOURCE_DIR;

namespace {

// Folders that hold what builds, installs and benchmark runs make.
bool isLeftOut(const std::string& path, const std::string& name) {
  // The dot test also drops "." and "..", which readdir returns and which would send the walk back
  // into folders it is already in. "build" matches as a prefix, so "build-debug" is left out too.
  return name[0] == '.' || name.rfind("build", 0) == 0 || name == "node_modules" ||
         name == "site" || path == "bench/data";
}

void collect(const std::string& folder, std::vector<std::string>& pages) {
  DIR* dir = opendir((kSourceDir + "/" + folder).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string path = folder.empty() ? name : folder + "/" + name;
    if (isLeftOut(path, name)) continue;
    struct stat st;
    if (stat((kSourceDir + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      collect(path, pages);
    } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) {
      pages.push_back(path);
    }
  }
  closedir(dir);
}

}  // namespace

std::vector<std::string> markdownPages() {
  std::vector<std::string> pages;
  collect("", pages);
  std::sort(pages.begin(), pages.end());
  return pages;
}
