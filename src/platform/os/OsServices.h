#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What the program asks of the operating system: who and where it runs, and
// which filesystems are mounted (this platform's counterpart of drive letters).
namespace os {

// Logon name of the account with user id AUserId; empty when the user database
// has no name for it.
QString AccountName(unsigned AUserId);
// Logon name of the user the process runs as; empty when the account has no
// name: what a sign-on by logon name may go by.
QString LogonAccountName();
// Logon name of the user the process runs as, for records and reports; the
// numeric user id when the account has no name.
QString LogonUserName();
// Name of this computer.
QString ComputerName();
// Full path of the running program's own file.
QString ProgramFileName();
// The running program's file name without its folder.
QString ProgramName();
// The folder for temporary files.
QString TempFolder();

enum class TDriveKind { LocalDisk, Network, Other };

struct TMountInfo {
    QString MountPoint;
    QString FileSystem; // filesystem type, e.g. "ext4", "nfs4"
    QString Source;     // device or remote location it was mounted from
    TDriveKind Kind = TDriveKind::Other;
};

// The kind of a filesystem type mounted from a source.
TDriveKind DriveKindOf(const QString& AFileSystem, const QString& ASource);
// The mounts listed in the text of a mountinfo file, ordered by mount point;
// mounts on the same point keep their listed order, the one on top last.
QList<TMountInfo> ParseMountInfo(const QByteArray& AText);
// The filesystems mounted in this process's view, ordered by mount point.
QList<TMountInfo> MountedFileSystems();
// Where MountedFileSystems takes its list from, so that a test can stand a local
// folder in for a network one. An empty source means the system's own list.
using TMountListSource = std::function<QList<TMountInfo>()>;
// Returns the source it replaces.
TMountListSource SetMountListSource(TMountListSource ASource);

// The mount point of the filesystem that holds APath; empty when no mount holds it.
QString MountPointOf(const QString& APath);
QString MountPointOf(const QString& APath, const QList<TMountInfo>& AMounts);
// True when APath lies on a filesystem reached over the network.
bool IsOnNetworkLocation(const QString& APath);
bool IsOnNetworkLocation(const QString& APath, const QList<TMountInfo>& AMounts);

} // namespace os
