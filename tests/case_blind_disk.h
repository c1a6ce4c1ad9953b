// A real disk that takes names regardless of case, for the end-to-end
// tests: a FAT image mounted through fusefat (a DOS BBS disk mounted on
// Linux), or an ext4 image with a casefold folder.  Each is mounted as root;
// where the machine can't (no /dev/fuse, no fusefat, an ext4 without
// casefold), whyNot() says so.  Removed, unmounted first, with the object.
#ifndef BLURBIT_TESTS_CASE_BLIND_DISK_H_
#define BLURBIT_TESTS_CASE_BLIND_DISK_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class CaseBlindDisk {
 public:
  enum Kind { kFatImage, kExt4Casefold };

  /// Mounts a fresh disk of `kind` at `folder/disk`, made from an image at
  /// `folder/disk.img`.
  CaseBlindDisk(Kind kind, const std::string& folder)
      : image_(folder + "/disk.img"), mountPoint_(folder + "/disk") {
    whyNot_ = missing(kind);
    if (!whyNot_.empty())
      return;
    mkdir(mountPoint_.c_str(), 0755);
    std::string made =
        kind == kFatImage
            ? "truncate -s 8M '" + image_ + "' && mkfs.vfat -n BBS '" + image_ +
                  "' >/dev/null && fusefat -o rw+ '" + image_ + "' '" + mountPoint_ +
                  "' >/dev/null 2>&1"
            : "truncate -s 16M '" + image_ + "' && mkfs.ext4 -q -O casefold '" + image_ +
                  "' && mount -o loop '" + image_ + "' '" + mountPoint_ + "' && mkdir '" +
                  mountPoint_ + "/area' && chattr +F '" + mountPoint_ + "/area'";
    if (system(made.c_str()) != 0) {
      whyNot_ = kind == kFatImage ? "fusefat could not mount a FAT image"
                                  : "no ext4 casefold folder could be made";
      unmount();
      return;
    }
    mounted_ = true;
    // fusefat mounts from its daemon, which may come after it returns: wait
    // until the mount point is a file system of its own.
    for (int tries = 0; kind == kFatImage && !isMountPoint() && tries < 500; ++tries)
      usleep(10000);
    if (!isMountPoint()) {
      whyNot_ = "the disk image never showed at its mount point";
      unmount();
      return;
    }
    // The folder the areas go in: the disk's root, or its casefold folder.
    area_ = kind == kFatImage ? mountPoint_ : mountPoint_ + "/area";
  }
  ~CaseBlindDisk() { unmount(); }
  CaseBlindDisk(const CaseBlindDisk&) = delete;
  CaseBlindDisk& operator=(const CaseBlindDisk&) = delete;

  /// "" once mounted, else why the disk can't be had here.
  const std::string& whyNot() const { return whyNot_; }
  /// The host folder on the disk that takes names regardless of case.
  const std::string& folder() const { return area_; }

 private:
  static bool have(const char* command) {
    return system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
  }

  static std::string missing(Kind kind) {
    if (geteuid() != 0)
      return "mounting a disk image takes root";
    if (kind == kFatImage) {
      if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse here";
      if (!have("fusefat") || !have("mkfs.vfat"))
        return "fusefat or mkfs.vfat (Debian's fusefat, dosfstools) is missing";
      return "";
    }
    if (access("/sys/fs/ext4/features/casefold", F_OK) != 0)
      return "this kernel's ext4 has no casefold";
    if (!have("mkfs.ext4") || !have("chattr"))
      return "mkfs.ext4 or chattr (e2fsprogs) is missing";
    return "";
  }

  bool isMountPoint() const {
    struct stat at, above;
    return stat(mountPoint_.c_str(), &at) == 0 &&
           stat((mountPoint_ + "/..").c_str(), &above) == 0 && at.st_dev != above.st_dev;
  }

  void unmount() {
    if (mounted_ && system(("umount '" + mountPoint_ + "' 2>/dev/null || fusermount -u '" +
                            mountPoint_ + "' 2>/dev/null").c_str()) != 0) {
      // Left mounted: the image stays with it.
    }
    mounted_ = false;
    unlink(image_.c_str());
    rmdir(mountPoint_.c_str());
  }

  std::string image_;
  std::string mountPoint_;
  std::string area_;
  std::string whyNot_;
  bool mounted_ = false;
};

/// Skips the test, saying why, where `disk` could not be mounted; under
/// CI=true, which has fusefat and root, a FAT image that can't be had fails.
#define NEED_CASE_BLIND_DISK(disk, kind)                                           \
  do {                                                                             \
    if (!(disk).whyNot().empty()) {                                                \
      const char* ci_ = getenv("CI");                                              \
      if ((kind) == CaseBlindDisk::kFatImage && ci_ && std::string(ci_) == "true") \
        FAIL() << (disk).whyNot() << " (CI=true has fusefat and root)";            \
      GTEST_SKIP() << (disk).whyNot();                                             \
    }                                                                              \
  } while (0)

#endif  // BLURBIT_TESTS_CASE_BLIND_DISK_H_
