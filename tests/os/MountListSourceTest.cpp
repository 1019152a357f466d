/*
 * Shows that os::SetMountListSource replaces the list of mounts that the other os calls consult,
 * and returns the previous source so it can be put back. A share mounted on a local folder makes
 * files under it a network location only while the replacement is in place.
 */
#include "platform/os/OsServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(MountListSource, AStandInListMakesALocalFolderANetworkLocationUntilRestored) {
    const TestDir dir;
    const QString share = dir.mkdir("share");
    const QString file = dir.write("share/Manual.chm", "help");
    ASSERT_FALSE(os::IsOnNetworkLocation(file));
    const QList<os::TMountInfo> system = os::MountedFileSystems();
    const os::TMountListSource saved = os::SetMountListSource([share, system] {
        QList<os::TMountInfo> mounts = system;
        mounts.append({share, QStringLiteral("cifs"), QStringLiteral("//server/help"), os::TDriveKind::Network});
        return mounts;
    });
    EXPECT_TRUE(os::IsOnNetworkLocation(file));
    EXPECT_EQ(os::MountPointOf(file), share);
    EXPECT_FALSE(os::IsOnNetworkLocation(dir.path()));
    // Restoring returns the replacement source, which must be non-empty.
    const os::TMountListSource standIn = os::SetMountListSource(saved);
    EXPECT_TRUE(bool(standIn));
    EXPECT_FALSE(os::IsOnNetworkLocation(file));
    EXPECT_EQ(os::MountedFileSystems().size(), system.size());
}

} // namespace
