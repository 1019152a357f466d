#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What an error report tells of the machine, read from the kernel's and the
// system's own files. Each reader has a parser of the file's text beside it.
namespace crash {

struct TMemoryStatus {
    qint64 Total = 0; // bytes
    qint64 Free = 0;  // bytes available to programs
};
TMemoryStatus ParseMemInfo(const QByteArray& AText);
TMemoryStatus MemoryStatus();

// Seconds since the system started; 0 when unknown.
qint64 UpTimeSeconds();
// When this process started, from its start tick and the system's boot time.
QDateTime ProcessStartTime();
QDateTime ParseProcessStartTime(const QByteArray& AProcessStat, const QByteArray& ASystemStat, long ATicksPerSecond);

struct TProcessor {
    QString Name;
    int Count = 0;
};
TProcessor ParseCpuInfo(const QByteArray& AText);
TProcessor Processor();

// The distribution's name ("Debian GNU/Linux 12 (bookworm)"), "Linux" without one.
QString ParseOsRelease(const QByteArray& AText);
QString OperatingSystemName();
// The kernel's release and build text, as uname gives them.
QString KernelRelease();
QString KernelBuild();

struct TNetAddress {
    QString Interface;
    QString Address;
    QString Netmask;
};
// The addresses of the machine's interfaces, the loopback's left out.
QList<TNetAddress> NetworkAddresses();
// The gateway of the default route in the kernel's routing table; empty when none.
QString ParseDefaultGateway(const QByteArray& ARouteTable);
QString DefaultGateway();
// The name servers the resolver asks, in its order.
QStringList ParseNameServers(const QByteArray& AResolvConf);
QStringList NameServers();

struct TProcessEntry {
    qint64 Pid = 0;
    QString Name;
};
// The processes this user may see, ordered by process id.
QList<TProcessEntry> Processes();

} // namespace crash
