#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

// Overwrites the third page of an SQLite database file with garbage, as a
// failing disk or a stray write would, leaving the header intact. False when
// the file cannot be written.
[[nodiscard]] inline bool DamageSQLiteFile(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = file.read(18);
    if (header.size() < 18)
        return false;
    // The page size is stored big-endian at offset 16; 1 stands for 65536.
    const int stored = (quint8(header.at(16)) << 8) | quint8(header.at(17));
    const qint64 pageSize = stored == 1 ? 65536 : stored;
    return file.seek(2 * pageSize) && file.write(QByteArray(int(pageSize), char(0xAB))) == pageSize;
}

// The program's refusal of the damaged file APath, whole: its path, one to five
// problems found and the advice; APrefix and ASuffix are what surrounds it.
inline QRegularExpression DamagedFileRefusal(const QString& APath, const QString& APrefix = {},
                                             const QString& ASuffix = {}) {
    return QRegularExpression(
        QStringLiteral("^%1The database file \"%2\" is damaged; the integrity check found:\n(  [^\n]+\n){1,5}"
                       "Nothing is written to it: restore the site from a backup\\.%3$")
            .arg(QRegularExpression::escape(APrefix), QRegularExpression::escape(APath),
                 QRegularExpression::escape(ASuffix)));
}
