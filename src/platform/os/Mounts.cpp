#include "platform/os/OsServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace os {

namespace {

// Filesystems that reach their data over the network, as the kernel names them.
const QStringList kNetworkFileSystems{
    QStringLiteral("nfs"),        QStringLiteral("nfs4"),           QStringLiteral("cifs"),
    QStringLiteral("smb3"),       QStringLiteral("smbfs"),          QStringLiteral("ncpfs"),
    QStringLiteral("afs"),        QStringLiteral("9p"),             QStringLiteral("ceph"),
    QStringLiteral("glusterfs"),  QStringLiteral("lustre"),         QStringLiteral("davfs"),
    QStringLiteral("sshfs"),      QStringLiteral("fuse.sshfs"),     QStringLiteral("fuse.glusterfs"),
    QStringLiteral("fuse.ceph"),  QStringLiteral("fuse.davfs2"),    QStringLiteral("fuse.rclone"),
};

// Local filesystems whose source is not a device node. Overlay is the root
// filesystem of containers, whose layers lie on the host's disk.
const QStringList kDeviceLessLocalFileSystems{QStringLiteral("overlay"), QStringLiteral("zfs")};

// Undoes the octal escapes (\040 for a blank) with which mountinfo writes
// blanks, tabs, line feeds and backslashes inside its fields.
QString Unescape(const QByteArray& AField) {
    QByteArray bytes;
    bytes.reserve(AField.size());
    for (qsizetype i = 0; i < AField.size(); ++i) {
        const auto isOctal = [&](qsizetype at) {
            return at < AField.size() && AField[at] >= '0' && AField[at] <= '7';
        };
        if (AField[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            bytes.append(char(((AField[i + 1] - '0') << 6) | ((AField[i + 2] - '0') << 3) |
                              (AField[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(AField[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

// One line: id, parent, device, root, mount point, options, optional tags,
// "-", filesystem type, source, filesystem options.
bool ParseLine(const QByteArray& ALine, TMountInfo& AMount) {
    const QList<QByteArray> fields = ALine.split(' ');
    const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
    if (separator < 0 || separator + 2 >= fields.size())
        return false;
    AMount.MountPoint = Unescape(fields[4]);
    AMount.FileSystem = Unescape(fields[separator + 1]);
    AMount.Source = Unescape(fields[separator + 2]);
    AMount.Kind = DriveKindOf(AMount.FileSystem, AMount.Source);
    return true;
}

QString NormalisedPath(const QString& APath) {
    const QFileInfo info(APath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool Contains(const QString& AMountPoint, const QString& APath) {
    return AMountPoint == QLatin1String("/") || APath == AMountPoint ||
           APath.startsWith(AMountPoint + QLatin1Char('/'));
}

// The mount with the longest mount point that holds the path; of mounts
// stacked on one point, the one on top.
const TMountInfo* MountOf(const QString& APath, const QList<TMountInfo>& AMounts) {
    const QString path = NormalisedPath(APath);
    const TMountInfo* found = nullptr;
    for (const TMountInfo& mount : AMounts)
        if (Contains(mount.MountPoint, path) &&
            (!found || mount.MountPoint.size() >= found->MountPoint.size()))
            found = &mount;
    return found;
}

} // namespace

TDriveKind DriveKindOf(const QString& AFileSystem, const QString& ASource) {
    if (kNetworkFileSystems.contains(AFileSystem))
        return TDriveKind::Network;
    if (ASource.startsWith(QLatin1String("/dev/")) || kDeviceLessLocalFileSystems.contains(AFileSystem))
        return TDriveKind::LocalDisk;
    return TDriveKind::Other;
}

QList<TMountInfo> ParseMountInfo(const QByteArray& AText) {
    QList<TMountInfo> mounts;
    for (const QByteArray& line : AText.split('\n')) {
        TMountInfo mount;
        if (ParseLine(line.trimmed(), mount))
            mounts.append(mount);
    }
    std::stable_sort(mounts.begin(), mounts.end(), [](const TMountInfo& a, const TMountInfo& b) {
        return a.MountPoint < b.MountPoint;
    });
    return mounts;
}

namespace {

TMountListSource& StoredMountListSource() {
    static TMountListSource source;
    return source;
}

} // namespace

TMountListSource SetMountListSource(TMountListSource ASource) {
    return std::exchange(StoredMountListSource(), std::move(ASource));
}

QList<TMountInfo> MountedFileSystems() {
    if (const TMountListSource& source = StoredMountListSource())
        return source();
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMountInfo(file.readAll());
}

QString MountPointOf(const QString& APath) {
    return MountPointOf(APath, MountedFileSystems());
}

QString MountPointOf(const QString& APath, const QList<TMountInfo>& AMounts) {
    const TMountInfo* mount = MountOf(APath, AMounts);
    return mount ? mount->MountPoint : QString();
}

bool IsOnNetworkLocation(const QString& APath) {
    return IsOnNetworkLocation(APath, MountedFileSystems());
}

bool IsOnNetworkLocation(const QString& APath, const QList<TMountInfo>& AMounts) {
    const TMountInfo* mount = MountOf(APath, AMounts);
    return mount && mount->Kind == TDriveKind::Network;
}

} // namespace os
