// The least any catalogue scan can do, for comparison: one readdir pass over DIR and a
// stat of each name that begins with PREFIX (letter case ignored), nothing else.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_scan DIR PREFIX\n");
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  size_t prefixLength = std::strlen(argv[2]);
  long found = 0;
  while (dirent* entry = readdir(dir)) {
    if (strncasecmp(entry->d_name, argv[2], prefixLength) != 0) continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) ++found;
  }
  closedir(dir);
  std::printf("%ld\n", found);
  return 0;
}
