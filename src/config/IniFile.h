#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A read-only view of an INI text: sections and keys compared without regard
// to case, the first occurrence of a key counts, values trimmed.
class TIniFileReader {
public:
    // Reads the file; a missing or unreadable file reads as empty.
    static TIniFileReader FromFile(const QString& fileName);
    // Decodes the bytes (a byte-order mark selects UTF-8 or UTF-16) and parses them.
    static TIniFileReader FromBytes(const QByteArray& bytes);

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A whole number; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Whole numbers only: 0 is false, any other number true; anything else gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool ValueExists(const QString& section, const QString& key) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> values;
    };
    const QString* Find(const QString& section, const QString& key) const;

    QList<Section> FSections;
};
