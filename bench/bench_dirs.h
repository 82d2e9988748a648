// The generated directories the benchmarks share: n empty files of one kind
// of name, made once under /tmp/pkbench and kept for later runs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline constexpr char kBenchRoot[] = "/tmp/pkbench";
inline constexpr char kBenchRootDos[] = "C:\\TMP\\PKBENCH";
inline constexpr int kSizes[] = {1000, 10000, 100000};
// The sizes of the directories whose names fall into many alias groups or one.
inline constexpr int kGroupSizes[] = {100000, 1000000};

enum NameKind {
  Short83,     // "F0000000.DAT": no aliases
  LongNames,   // "long file name number 000000.text": every entry aliased
  ManyGroups,  // "file0000001.dat": aliases in the groups FILE00.. FILE10, then
               // FILE0~10.. and F~100000..
  OneGroup,    // "common prefix entry 0000001.text": every alias COMMON~n
};

inline const char* KindLabel(NameKind kind) {
  switch (kind) {
    case Short83:
      return "8.3";
    case LongNames:
      return "long";
    case ManyGroups:
      return "many_groups";
    case OneGroup:
      return "one_group";
  }
  return "?";
}

inline std::string DirName(NameKind kind, int n) {
  static constexpr char kLetter[] = {'S', 'L', 'D', 'P'};
  std::string name(1, kLetter[kind]);  // not "S" + string: g++ 12 warns falsely
  return name += std::to_string(n);
}
inline std::string HostDir(NameKind kind, int n) {
  return std::string(kBenchRoot) + "/" + DirName(kind, n);
}
inline std::string DosSpec(NameKind kind, int n) {
  return std::string(kBenchRootDos) + "\\" + DirName(kind, n) + "\\*.*";
}

inline void EntryName(NameKind kind, int i, char* out, std::size_t size) {
  switch (kind) {
    case Short83:
      std::snprintf(out, size, "F%07d.DAT", i);
      break;
    case LongNames:
      std::snprintf(out, size, "long file name number %06d.text", i);
      break;
    case ManyGroups:
      std::snprintf(out, size, "file%07d.dat", i + 1);
      break;
    case OneGroup:
      std::snprintf(out, size, "common prefix entry %07d.text", i + 1);
      break;
  }
}

// Makes the directory under a temporary name and renames it into place when
// it is whole, so an interrupted run never leaves a short one behind. A
// million files take half a minute: the directory is kept for later runs.
inline bool EnsureDir(NameKind kind, int n) {
  std::string dir = HostDir(kind, n);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0)
    return true;
  mkdir(kBenchRoot, 0755);
  std::string tmp = dir + ".part";
  mkdir(tmp.c_str(), 0755);
  int dfd = open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0)
    return false;
  char name[64];
  for (int i = 0; i < n; ++i) {
    EntryName(kind, i, name, sizeof name);
    int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      close(dfd);
      return false;
    }
    close(fd);
  }
  close(dfd);
  return rename(tmp.c_str(), dir.c_str()) == 0;
}
