/* The anchor of the archive benchmark: the least a program can do to read
 * the description of every archive in a folder with libarchive.  Each
 * regular file is opened, walked with the same readers, filters and
 * options as the program's, and its FILE_ID.DIZ read by the same member
 * rule (the first at the root ends the walk; else the one nearest the
 * root; else DESC.SDI likewise), its first 8,192 bytes into memory.
 *
 *     archive_loop DIR    prints "N archives, D described, B bytes"
 */
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMost = 8192 };

/* 1 for FILE_ID.DIZ, 2 for DESC.SDI, 0 for anything else; the folders
 * above it in *depth. */
static int rank_of(const char *name, int *depth) {
  const char *base = name;
  *depth = 0;
  while (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
    name += 2;
  for (const char *at = name; *at; ++at)
    if (*at == '/' || *at == '\\') {
      base = at + 1;
      ++*depth;
    }
  if (strcasecmp(base, "FILE_ID.DIZ") == 0)
    return 1;
  if (strcasecmp(base, "DESC.SDI") == 0)
    return 2;
  return 0;
}

static long read_description(int fd, char *text) {
  struct archive *a = archive_read_new();
  archive_read_support_format_zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_tar(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_compress(a);
  archive_read_set_options(a, "hdrcharset=CP437");
  long length = -1;
  int best = 0, best_depth = 0;
  if (archive_read_open_fd(a, fd, 65536) == ARCHIVE_OK) {
    struct archive_entry *e;
    while (archive_read_next_header(a, &e) >= ARCHIVE_WARN) {
      const char *name = archive_entry_pathname(e);
      int depth;
      int rank = name && *name && archive_entry_filetype(e) == AE_IFREG ? rank_of(name, &depth) : 0;
      if (rank && (!best || rank < best || (rank == best && depth < best_depth))) {
        best = rank;
        best_depth = depth;
        length = archive_read_data(a, text, kMost);
        if (rank == 1 && depth == 0)
          break;
      }
    }
  }
  archive_read_free(a);
  return length;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: archive_loop DIR\n");
    return 2;
  }
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  if (utf8)
    uselocale(utf8);
  DIR *dir = opendir(argv[1]);
  if (!dir)
    return 1;
  static char text[kMost];
  long archives = 0, described = 0, bytes = 0;
  int folder = dirfd(dir);
  struct dirent *entry;
  while ((entry = readdir(dir))) {
    int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
      continue;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      long length = read_description(fd, text);
      ++archives;
      if (length >= 0) {
        ++described;
        bytes += length;
      }
    }
    close(fd);
  }
  closedir(dir);
  printf("%ld archives, %ld described, %ld bytes\n", archives, described, bytes);
  return 0;
}
