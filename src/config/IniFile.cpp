/*
 * Decodes INI bytes once into sections of key/value pairs kept in file order, then answers every
 * read from that parsed copy. FromFile and FromBytes build the lists, and each Read method goes
 * through Find, which compares sections and keys without regard to case and returns the first
 * match. When a key is missing or its value does not parse, the caller's default is returned.
 */
#include "config/IniFile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString DecodeText(const QByteArray& bytes) {
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        QString text = decoder.decode(bytes);
        // The decoder can leave the mark as U+FEFF at the start of the text; removing it keeps a
        // first "[Section]" line recognisable.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // Without a mark, files written by the suite's Windows tools are in an 8-bit
    // code page; take UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    // Invalid UTF-8 sets hasError, and Latin-1 then maps every byte to a character, so decoding
    // never fails.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

TIniFileReader TIniFileReader::FromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FromBytes({});
    return FromBytes(file.readAll());
}

TIniFileReader TIniFileReader::FromBytes(const QByteArray& bytes) {
    TIniFileReader ini;
    const QString text = DecodeText(bytes);
    Section* current = nullptr;
    qsizetype start = 0;
    // Using <= lets a last line that has no line break still be parsed. A "\r\n" pair yields an
    // empty line between the two characters, and that empty line is skipped below.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated section name adds a new entry rather than merging with the old one; Find
            // searches those entries in order.
            ini.FSections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            current = &ini.FSections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Keys before the first section and lines without "=" are dropped. Only the first "="
        // splits a line, so "a = b = c" gives key "a" and value "b = c".
        if (current == nullptr || eq < 0)
            continue;
        current->values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return ini;
}

const QString* TIniFileReader::Find(const QString& section, const QString& key) const {
    // A section may appear more than once; the first definition of a key wins.
    for (const Section& s : FSections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [name, value] : s.values)
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return &value;
    }
    return nullptr;
}

QString TIniFileReader::ReadString(const QString& section, const QString& key,
                                   const QString& defaultValue) const {
    const QString* value = Find(section, key);
    return value ? *value : defaultValue;
}

int TIniFileReader::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString* value = Find(section, key);
    if (value == nullptr)
        return defaultValue;
    bool ok = false;
    // toInt fails on trailing text or a number outside int, so "12abc" gives the default.
    const int number = value->toInt(&ok);
    return ok ? number : defaultValue;
}

bool TIniFileReader::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString* value = Find(section, key);
    if (value == nullptr)
        return defaultValue;
    bool ok = false;
    // The value is read as a long long, so any nonzero number is true even beyond int; "true" or
    // "yes" gives the default.
    const qlonglong number = value->toLongLong(&ok);
    return ok ? number != 0 : defaultValue;
}

bool TIniFileReader::ValueExists(const QString& section, const QString& key) const {
    return Find(section, key) != nullptr;
}
