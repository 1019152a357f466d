/*
 * Reads facts about the machine for the error report from files under /proc and /etc, uname,
 * getifaddrs and the /proc directory listing. Each reader loads its file through ReadSystemFile
 * and hands the bytes to a matching Parse function, so the parsers can also be fed sample text. A
 * missing or unreadable file gives empty bytes. The parsers then return zeros, empty values, an
 * invalid time or "Linux".
 */
#include "platform/crash/SystemInfo.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>

namespace crash {
namespace {

QByteArray ReadSystemFile(const QString& APath) {
    QFile file(APath);
    // Files under /proc report no size: read them to the end in one go.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value after "Key:" on the line that starts with AKey.
QByteArray FieldValue(const QByteArray& ALine, const QByteArray& AKey) {
    // The key must start the line. The value is whatever follows the line's first colon, trimmed,
    // so "model name\t: X" gives "X".
    if (!ALine.startsWith(AKey))
        return {};
    const qsizetype colon = ALine.indexOf(':');
    return colon < 0 ? QByteArray() : ALine.mid(colon + 1).trimmed();
}

QString AddressText(int AFamily, const void* AAddress) {
    // The buffer fits the longest IPv6 text. When inet_ntop fails, the result is an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(AFamily, AAddress, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

QString AddressText(const sockaddr* AAddress) {
    if (!AAddress)
        return {};
    // Any family other than AF_INET6 is read as IPv4.
    if (AAddress->sa_family == AF_INET6)
        return AddressText(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(AAddress)->sin6_addr);
    return AddressText(AF_INET, &reinterpret_cast<const sockaddr_in*>(AAddress)->sin_addr);
}

utsname Uname() {
    // Zeroed first, so the fields are empty strings if uname does not fill them.
    utsname name{};
    uname(&name);
    return name;
}

} // namespace

TMemoryStatus ParseMemInfo(const QByteArray& AText) {
    TMemoryStatus status;
    // For example, "MemTotal:  16303584 kB" gives 16303584 × 1024 = 16694870016 bytes. Free memory
    // is read from MemAvailable, and a missing line leaves its field at 0.
    for (const QByteArray& line : AText.split('\n')) {
        // Values are given in kibibytes ("MemTotal:  16303584 kB").
        if (const QByteArray total = FieldValue(line, "MemTotal:"); !total.isEmpty())
            status.Total = total.split(' ').first().toLongLong() * 1024;
        if (const QByteArray free = FieldValue(line, "MemAvailable:"); !free.isEmpty())
            status.Free = free.split(' ').first().toLongLong() * 1024;
    }
    return status;
}

TMemoryStatus MemoryStatus() { return ParseMemInfo(ReadSystemFile(QStringLiteral("/proc/meminfo"))); }

qint64 UpTimeSeconds() {
    // Only the first number counts, truncated to whole seconds: "12345.67 890.12" gives 12345.
    return qint64(ReadSystemFile(QStringLiteral("/proc/uptime")).split(' ').first().toDouble());
}

QDateTime ParseProcessStartTime(const QByteArray& AProcessStat, const QByteArray& ASystemStat, long ATicksPerSecond) {
    // The program's name comes in parentheses and may hold blanks: fields are counted after its end.
    const QList<QByteArray> fields = AProcessStat.mid(AProcessStat.lastIndexOf(')') + 2).split(' ');
    // Index 19 of the list is field 22, the process's start time in clock ticks after boot.
    constexpr int StartTimeField = 22 - 3; // field 22 of the file, counted from field 3
    qint64 bootTime = 0;
    for (const QByteArray& line : ASystemStat.split('\n'))
        if (line.startsWith("btime "))
            bootTime = line.mid(6).trimmed().toLongLong();
    // A short stat line, a missing btime line or a non-positive tick rate gives an invalid time.
    if (fields.size() <= StartTimeField || bootTime == 0 || ATicksPerSecond <= 0)
        return {};
    const qint64 ticks = fields[StartTimeField].toLongLong();
    // For example, btime 1000, 250 ticks and 100 ticks per second give 1000000 + 2500 = 1002500 ms
    // since the epoch.
    return QDateTime::fromMSecsSinceEpoch(bootTime * 1000 + ticks * 1000 / ATicksPerSecond);
}

QDateTime ProcessStartTime() {
    return ParseProcessStartTime(ReadSystemFile(QStringLiteral("/proc/self/stat")),
                                 ReadSystemFile(QStringLiteral("/proc/stat")), sysconf(_SC_CLK_TCK));
}

TProcessor ParseCpuInfo(const QByteArray& AText) {
    TProcessor processor;
    for (const QByteArray& line : AText.split('\n')) {
        // Every line that starts with "processor" adds one to the count. Only the first model name
        // is kept.
        if (line.startsWith("processor"))
            ++processor.Count;
        if (const QByteArray name = FieldValue(line, "model name"); processor.Name.isEmpty() && !name.isEmpty())
            processor.Name = QString::fromUtf8(name);
    }
    return processor;
}

TProcessor Processor() { return ParseCpuInfo(ReadSystemFile(QStringLiteral("/proc/cpuinfo"))); }

QString ParseOsRelease(const QByteArray& AText) {
    for (const QByteArray& line : AText.split('\n'))
        if (line.startsWith("PRETTY_NAME="))
            return QString::fromUtf8(line.mid(12).trimmed()).remove(QLatin1Char('"'));
    return QStringLiteral("Linux");
}

QString OperatingSystemName() { return ParseOsRelease(ReadSystemFile(QStringLiteral("/etc/os-release"))); }

QString KernelRelease() { return QString::fromUtf8(Uname().release); }

QString KernelBuild() { return QString::fromUtf8(Uname().version); }

QList<TNetAddress> NetworkAddresses() {
    QList<TNetAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    // Skipped are entries without an address, loopback interfaces, and families other than IPv4
    // and IPv6.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) ||
            (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        addresses.append({QString::fromUtf8(entry->ifa_name), AddressText(entry->ifa_addr),
                          AddressText(entry->ifa_netmask)});
    }
    // Freed only after every name and address has been copied into strings.
    freeifaddrs(list);
    return addresses;
}

QString ParseDefaultGateway(const QByteArray& ARouteTable) {
    // Columns: Iface Destination Gateway ...; addresses in hexadecimal, in the machine's byte order.
    for (const QByteArray& line : ARouteTable.split('\n')) {
        // The header line and routes other than the default one are skipped, since their
        // destination is not "00000000". The first default route wins.
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() < 3 || columns[1] != "00000000")
            continue;
        bool ok = false;
        // Printed from the address's bytes read as one number of this machine: the same read gives them back.
        const in_addr gateway{static_cast<in_addr_t>(columns[2].toUInt(&ok, 16))};
        if (ok)
            return AddressText(AF_INET, &gateway);
    }
    return {};
}

QString DefaultGateway() { return ParseDefaultGateway(ReadSystemFile(QStringLiteral("/proc/net/route"))); }

QStringList ParseNameServers(const QByteArray& AResolvConf) {
    QStringList servers;
    for (const QByteArray& line : AResolvConf.split('\n')) {
        // Lines whose first word is not "nameserver", such as comments, are ignored. Servers keep
        // the file's order.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver")
            servers << QString::fromUtf8(words[1]);
    }
    return servers;
}

QStringList NameServers() { return ParseNameServers(ReadSystemFile(QStringLiteral("/etc/resolv.conf"))); }

QList<TProcessEntry> Processes() {
    QList<TProcessEntry> processes;
    const QDir proc(QStringLiteral("/proc"));
    // Only directories with numeric names are processes. A process that ended before its comm file
    // was read gets an empty name.
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            processes.append({pid, QString::fromUtf8(ReadSystemFile(proc.filePath(entry + QStringLiteral("/comm")))
                                                         .trimmed())});
    }
    // The directory listing is not in numeric order, so the entries are sorted by pid.
    std::sort(processes.begin(), processes.end(),
              [](const TProcessEntry& A, const TProcessEntry& B) { return A.Pid < B.Pid; });
    return processes;
}

} // namespace crash
