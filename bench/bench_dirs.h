// The generated directories the benchmarks share: n empty files with 8.3
// names or with long names (every entry aliased), made once under
// /tmp/pkbench and kept for later runs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline constexpr char kBenchRoot[] = "/tmp/pkbench";
inline constexpr char kBenchRootDos[] = "C:\\TMP\\PKBENCH";
inline constexpr int kSizes[] = {1000, 10000, 100000};

enum NameKind { Short83, LongNames };

inline std::string DirName(NameKind kind, int n) {
  std::string name(kind == Short83 ? "S" : "L");  // not "S" + string: g++ 12 warns falsely
  return name += std::to_string(n);
}
inline std::string HostDir(NameKind kind, int n) {
  return std::string(kBenchRoot) + "/" + DirName(kind, n);
}
inline std::string DosSpec(NameKind kind, int n) {
  return std::string(kBenchRootDos) + "\\" + DirName(kind, n) + "\\*.*";
}

// Makes the directory under a temporary name and renames it into place when
// it is whole, so an interrupted run never leaves a short one behind.
inline bool EnsureDir(NameKind kind, int n) {
  std::string dir = HostDir(kind, n);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0)
    return true;
  mkdir(kBenchRoot, 0755);
  std::string tmp = dir + ".part";
  mkdir(tmp.c_str(), 0755);
  char name[64];
  for (int i = 0; i < n; ++i) {
    if (kind == Short83) {
      std::snprintf(name, sizeof name, "F%07d.DAT", i);
    } else {
      std::snprintf(name, sizeof name, "long file name number %06d.text", i);
    }
    int fd = open((tmp + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
      return false;
    close(fd);
  }
  return rename(tmp.c_str(), dir.c_str()) == 0;
}
