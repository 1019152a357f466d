/*
 * Tests four things: os::ParseMountInfo on text in the kernel's mountinfo format, the sorting of
 * file systems into local disk, network and other by os::DriveKindOf, and how os::MountPointOf and
 * os::IsOnNetworkLocation pick the mount for a path from a parsed list. The deepest mount point
 * that holds the path decides, matching whole path components only. Among mounts stacked on one
 * point, the one listed last decides. The last test reads the live list of this process.
 */
#include "platform/os/OsServices.h"

#include <gtest/gtest.h>

using os::TDriveKind;

namespace {

// A container's view: overlay root, proc, a bind mount from the host disk,
// network shares (one with a blank in its mount point) and a share stacked on a local folder.
const QByteArray kMountInfo =
    "612 580 0:52 / / rw,relatime master:1 - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
    "613 612 0:55 / /proc rw,nosuid - proc proc rw\n"
    "620 612 0:60 / /mnt/share\\040one rw,relatime shared:7 master:3 - nfs4 srv:/exports/one rw\n"
    "621 612 8:1 /data /srv/data rw,relatime - ext4 /dev/sda1 rw\n"
    "622 621 0:61 / /srv/data/remote rw - cifs //fs/charges rw\n"
    "623 612 0:62 / /dev/shm rw - tmpfs shm rw\n"
    "624 612 8:1 /home /mnt/stack rw - ext4 /dev/sda1 rw\n"
    "625 624 0:63 / /mnt/stack rw - fuse.sshfs user@host:/x rw\n"
    "garbage line without separator\n";

// The result is sorted by mount point, the unparsable last line is dropped, and the octal escape
// \040 in a mount point becomes a blank.
TEST(Mounts, ParsesFieldsUnescapesAndOrdersByMountPoint) {
    const QList<os::TMountInfo> mounts = os::ParseMountInfo(kMountInfo);
    QStringList points;
    for (const os::TMountInfo& m : mounts)
        points << m.MountPoint;
    // /mnt/stack appears twice, once for each mount stacked there.
    EXPECT_EQ(points, (QStringList{"/", "/dev/shm", "/mnt/share one", "/mnt/stack", "/mnt/stack",
                                   "/proc", "/srv/data", "/srv/data/remote"}));
    // mounts[2] is the nfs4 share; its file system and source come from the fields after the lone
    // "-" separator.
    EXPECT_EQ(mounts[2].FileSystem, "nfs4");
    EXPECT_EQ(mounts[2].Source, "srv:/exports/one");
    EXPECT_EQ(mounts[2].Kind, TDriveKind::Network);
    // Stacked mounts keep their listed order: the one mounted last is on top.
    EXPECT_EQ(mounts[3].FileSystem, "ext4");
    EXPECT_EQ(mounts[4].FileSystem, "fuse.sshfs");
}

TEST(Mounts, UnescapesBackslashTabAndNewLine) {
    // \134, \011 and \012 are the octal escapes for backslash, tab and newline.
    const auto mounts =
        os::ParseMountInfo("1 0 0:1 / /a\\134b\\011c\\012d rw - ext4 /dev/x rw\n");
    ASSERT_EQ(mounts.size(), 1);
    EXPECT_EQ(mounts[0].MountPoint, "/a\\b\tc\nd");
}

TEST(Mounts, KindOfFileSystem) {
    struct Case {
        const char* fs;
        const char* source;
        TDriveKind kind;
    };
    const Case cases[] = {
        {"ext4", "/dev/sda1", TDriveKind::LocalDisk},     {"btrfs", "/dev/mapper/x", TDriveKind::LocalDisk},
        {"vfat", "/dev/sdb1", TDriveKind::LocalDisk},     {"zfs", "pool/home", TDriveKind::LocalDisk},
        {"overlay", "overlay", TDriveKind::LocalDisk},    {"nfs", "srv:/x", TDriveKind::Network},
        {"cifs", "//srv/x", TDriveKind::Network},         {"fuse.sshfs", "u@h:/", TDriveKind::Network},
        {"9p", "drvfs", TDriveKind::Network},             {"proc", "proc", TDriveKind::Other},
        {"tmpfs", "tmpfs", TDriveKind::Other},            {"devtmpfs", "udev", TDriveKind::Other},
        {"cgroup2", "cgroup2", TDriveKind::Other},        {"sysfs", "sysfs", TDriveKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        // nfs, cifs, fuse.sshfs and 9p count as network; proc, tmpfs, devtmpfs, cgroup2 and sysfs
        // are other; ext4, btrfs, vfat, zfs and overlay are local disk.
        EXPECT_EQ(os::DriveKindOf(c.fs, c.source), c.kind);
    }
}

TEST(Mounts, NetworkLocationIsDecidedByTheLongestMountHoldingThePath) {
    const QList<os::TMountInfo> mounts = os::ParseMountInfo(kMountInfo);
    struct Case {
        const char* path;
        const char* mountPoint;
        bool network;
    };
    // "/mnt/share oneself" shares only a prefix with "/mnt/share one", so it falls to "/". The
    // ".." path is resolved before matching and lands under the cifs mount.
    const Case cases[] = {
        {"/mnt/share one/help/Charges.chm", "/mnt/share one", true},
        {"/mnt/share one", "/mnt/share one", true},
        {"/mnt/share oneself/x", "/", false}, // a name that only begins like a mount point
        {"/srv/data/file", "/srv/data", false},
        {"/srv/data/remote/deep/file", "/srv/data/remote", true},
        {"/srv/data/../data/remote/x", "/srv/data/remote", true},
        {"/mnt/stack/x", "/mnt/stack", true}, // the top mount of a stack decides
        {"/usr/share", "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(os::MountPointOf(c.path, mounts), c.mountPoint);
        EXPECT_EQ(os::IsOnNetworkLocation(c.path, mounts), c.network);
    }
    // With no mounts at all there is no mount point, and no path is on the network.
    EXPECT_EQ(os::MountPointOf("/x", {}), "");
    EXPECT_FALSE(os::IsOnNetworkLocation("/x", {}));
}

TEST(Mounts, ThisProcessSeesItsRootFileSystem) {
    const QList<os::TMountInfo> mounts = os::MountedFileSystems();
    ASSERT_FALSE(mounts.isEmpty());
    // Sorting by mount point puts the root first.
    EXPECT_EQ(mounts.first().MountPoint, "/");
    EXPECT_EQ(os::MountPointOf("/"), "/");
}

} // namespace
