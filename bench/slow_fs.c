// A read-only FUSE passthrough whose every status answer (getattr, which also
// answers the lookup of a name) waits a given time first: a stand-in for a
// remote or object-store mount, or a disk whose cache is cold. The kernel is
// told to keep no status, so every stat of an entry reaches it.
//
//   slow_fs SOURCE MOUNTPOINT DELAY_US [--unknown-types] [FUSE OPTIONS...]
//
// --unknown-types lists every entry with type DT_UNKNOWN, as some file
// systems do. Unmount with `fusermount3 -u MOUNTPOINT`.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static char g_source[PATH_MAX];
static long g_delay_us;
static int g_unknown_types;

static int Full(char out[PATH_MAX], const char* path) {
  return snprintf(out, PATH_MAX, "%s%s", g_source, path) < PATH_MAX ? 0 : -ENAMETOOLONG;
}

static void Wait(void) {
  struct timespec t = {g_delay_us / 1000000, (g_delay_us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static void* SlowInit(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->use_ino = 1;
  return NULL;
}

static int SlowGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  char p[PATH_MAX];
  int r = Full(p, path);
  if (r)
    return r;
  Wait();
  return lstat(p, st) == 0 ? 0 : -errno;
}

static int SlowReaddir(const char* path,
                       void* buf,
                       fuse_fill_dir_t filler,
                       off_t offset,
                       struct fuse_file_info* fi,
                       enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  char p[PATH_MAX];
  int r = Full(p, path);
  if (r)
    return r;
  DIR* d = opendir(p);
  if (!d)
    return -errno;
  struct dirent* de;
  while ((de = readdir(d)) != NULL) {
    struct stat st;
    memset(&st, 0, sizeof st);
    st.st_ino = de->d_ino;
    if (!g_unknown_types)
      st.st_mode = (mode_t)DTTOIF(de->d_type);
    if (filler(buf, de->d_name, &st, 0, 0))
      break;
  }
  closedir(d);
  return 0;
}

static int SlowReadlink(const char* path, char* buf, size_t size) {
  char p[PATH_MAX];
  int r = Full(p, path);
  if (r)
    return r;
  ssize_t n = readlink(p, buf, size - 1);
  if (n < 0)
    return -errno;
  buf[n] = '\0';
  return 0;
}

static int SlowOpen(const char* path, struct fuse_file_info* fi) {
  char p[PATH_MAX];
  int r = Full(p, path);
  if (r)
    return r;
  if ((fi->flags & O_ACCMODE) != O_RDONLY)
    return -EROFS;
  int fd = open(p, O_RDONLY);
  if (fd < 0)
    return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int SlowRead(const char* path, char* buf, size_t size, off_t at, struct fuse_file_info* fi) {
  (void)path;
  ssize_t n = pread((int)fi->fh, buf, size, at);
  return n < 0 ? -errno : (int)n;
}

static int SlowRelease(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int SlowStatfs(const char* path, struct statvfs* st) {
  char p[PATH_MAX];
  int r = Full(p, path);
  if (r)
    return r;
  return statvfs(p, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations kOps = {
    .getattr = SlowGetattr,
    .readlink = SlowReadlink,
    .open = SlowOpen,
    .read = SlowRead,
    .statfs = SlowStatfs,
    .release = SlowRelease,
    .readdir = SlowReaddir,
    .init = SlowInit,
};

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_US [--unknown-types] [FUSE OPTIONS...]\n",
            argv[0]);
    return 2;
  }
  if (!realpath(argv[1], g_source)) {
    perror(argv[1]);
    return 2;
  }
  if (strcmp(g_source, "/") == 0)
    g_source[0] = '\0';
  g_delay_us = strtol(argv[3], NULL, 10);
  // FUSE sees the program name, the mount point and the options that follow.
  char* fuse_argv[64];
  int n = 0;
  fuse_argv[n++] = argv[0];
  fuse_argv[n++] = argv[2];
  // Others may look too where root mounts it (a test's unprivileged child).
  fuse_argv[n++] = geteuid() == 0 ? "-oro,default_permissions,allow_other" : "-oro";
  for (int i = 4; i < argc && n < 63; ++i) {
    if (strcmp(argv[i], "--unknown-types") == 0)
      g_unknown_types = 1;
    else
      fuse_argv[n++] = argv[i];
  }
  fuse_argv[n] = NULL;
  return fuse_main(n, fuse_argv, &kOps, NULL);
}
