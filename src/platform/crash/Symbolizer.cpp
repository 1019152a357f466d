/*
 * Turns raw code addresses into "module(function+offset) [address]" text, using mappings parsed
 * from a memory map. ParseMemoryMap or OwnMemoryMap supplies the mappings. A TSymbolizer keeps
 * them and finds the mapping that holds an address by a linear search. It turns the address into
 * an offset in the mapped file and asks that file's TElfSymbols for the function there. Symbol
 * tables are loaded on first use of a path and cached for the symbolizer's lifetime. A file whose
 * inode or modification time no longer matches is opened with an empty path instead.
 */
#include "platform/crash/Symbolizer.h"

#include "platform/crash/ElfSymbols.h"

#include <QFileInfo>

#include <optional>

#include <sys/stat.h>

namespace crash {

namespace {

// "start-end perms offset device inode path": five fields, then the path,
// which may hold blanks.
std::optional<TMapping> ParseMapLine(const QByteArray& ALine) {
    // "at" is left on the blank that ends each field, and the next round skips it. A line with
    // fewer than five blank-ended fields, such as an empty line, is rejected.
    qsizetype at = 0;
    QList<QByteArray> fields;
    while (fields.size() < 5) {
        while (at < ALine.size() && ALine[at] == ' ')
            ++at;
        const qsizetype end = ALine.indexOf(' ', at);
        if (end < 0)
            return std::nullopt;
        fields.append(ALine.mid(at, end - at));
        at = end;
    }
    // Trimming drops the padding before the path but keeps blanks inside it. An anonymous mapping
    // has no path and is rejected below.
    const QByteArray path = ALine.mid(at).trimmed();
    const QList<QByteArray> range = fields[0].split('-');
    bool startOk = false, endOk = false, offsetOk = false;
    TMapping mapping;
    if (range.size() == 2) {
        mapping.Start = range[0].toULongLong(&startOk, 16);
        mapping.End = range[1].toULongLong(&endOk, 16);
    }
    mapping.Offset = fields[2].toULongLong(&offsetOk, 16);
    // Read as a decimal number. A value that cannot be read gives 0 and does not reject the line.
    mapping.Inode = fields[4].toULongLong();
    // A bad start, end or offset, a missing path, or an empty or reversed range each drop the
    // line.
    if (!startOk || !endOk || !offsetOk || path.isEmpty() || mapping.End <= mapping.Start)
        return std::nullopt;
    mapping.Path = QFile::decodeName(path);
    return mapping;
}

// Whether the file at the path now is the one the process had mapped. The
// device is not compared: an overlay filesystem shows another one to stat.
bool IsStillTheMappedFile(const TMapping& AMapping, qint64 AMappedBefore) {
    // Relative paths and kernel names such as "[vdso]" fail at once. So does a file that cannot be
    // stat-ed, has another inode, or was modified after the limit.
    struct stat file {};
    return AMapping.Path.startsWith(QLatin1Char('/')) && stat(QFile::encodeName(AMapping.Path).constData(), &file) == 0 &&
           file.st_ino == AMapping.Inode && (AMappedBefore == 0 || file.st_mtime <= AMappedBefore);
}

QString Hex(quint64 AValue) {
    return QStringLiteral("0x") + QString::number(AValue, 16);
}

} // namespace

QList<TMapping> ParseMemoryMap(const QByteArray& AText) {
    QList<TMapping> mappings;
    for (const QByteArray& line : AText.split('\n'))
        if (const auto mapping = ParseMapLine(line))
            mappings.append(*mapping);
    return mappings;
}

QList<TMapping> OwnMemoryMap() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? ParseMemoryMap(maps.readAll()) : QList<TMapping>();
}

TSymbolizer::TSymbolizer(QList<TMapping> AMappings, qint64 AMappedBefore)
    : FMappings(std::move(AMappings)), FMappedBefore(AMappedBefore) {}

TSymbolizer::~TSymbolizer() = default;

// End is exclusive, and the first mapping in list order that covers the address wins.
const TMapping* TSymbolizer::MappingOf(quintptr AAddress) const {
    for (const TMapping& mapping : FMappings)
        if (AAddress >= mapping.Start && AAddress < mapping.End)
            return &mapping;
    return nullptr;
}

const TElfSymbols& TSymbolizer::SymbolsOf(const TMapping& AMapping) const {
    // operator[] adds an empty entry for a new path, so each path's table is made once, even when
    // the file check failed. Mappings of one file share the same table.
    std::shared_ptr<TElfSymbols>& symbols = FSymbols[AMapping.Path];
    if (!symbols)
        symbols = std::make_shared<TElfSymbols>(IsStillTheMappedFile(AMapping, FMappedBefore) ? AMapping.Path : QString());
    return *symbols;
}

QString TSymbolizer::ModuleOf(quintptr AAddress) const {
    const TMapping* mapping = MappingOf(AAddress);
    return mapping ? QFileInfo(mapping->Path).fileName() : QString();
}

QString TSymbolizer::Describe(quintptr AAddress, bool AReturnAddress) const {
    // A return address points just past its call. Stepping back one byte lands inside the call,
    // and the printed offset adds the byte back. Address 0 is not stepped back.
    const quintptr back = AReturnAddress && AAddress > 0 ? 1 : 0;
    const quintptr lookup = AAddress - back;
    const QString raw = QStringLiteral("[0x%1]").arg(quint64(AAddress), 16, 16, QLatin1Char('0'));
    const TMapping* mapping = MappingOf(lookup);
    if (!mapping)
        return raw;
    const QString module = QFileInfo(mapping->Path).fileName();
    // For example, with Start 0x7f0000001000, Offset 0x1000 and lookup 0x7f0000001234, the file
    // offset is 0x2234.
    const quint64 fileOffset = lookup - mapping->Start + mapping->Offset;
    const TElfSymbols& symbols = SymbolsOf(*mapping);
    if (const auto function = symbols.FunctionAt(fileOffset))
        return QStringLiteral("%1(%2+%3) %4").arg(module, function->Name, Hex(function->Offset + back), raw);
    // With no function found, only the module and the value AddressOf gives for the file offset
    // are printed.
    return QStringLiteral("%1(+%2) %3").arg(module, Hex(symbols.AddressOf(fileOffset) + back), raw);
}

} // namespace crash
