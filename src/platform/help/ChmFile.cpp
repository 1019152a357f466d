#include "platform/help/ChmFile.h"

#include "platform/help/ChmHeaders.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <chm_lib.h>

namespace help {

namespace {

// Objects larger than this are taken as damage rather than read into memory.
constexpr LONGUINT64 kMaxObjectSize = 64ull * 1024 * 1024;
// Compressed blocks are 32 KiB in the files compilers write.
constexpr quint64 kMaxCompressedBlockSize = 1024 * 1024;
const char* const kResetTable =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

// Codes of the entries of the file's "#SYSTEM" object that name its parts.
enum TSystemCode : quint16 { scContents = 0, scIndex = 1, scDefaultTopic = 2, scTitle = 3 };

quint16 ReadWord(const QByteArray& AData, qsizetype AAt) {
    return qFromLittleEndian<quint16>(AData.constData() + AAt);
}

QString EntryText(const QByteArray& AData) {
    const qsizetype end = AData.indexOf('\0');
    return QString::fromUtf8(end < 0 ? AData : AData.left(end)).trimmed();
}

// A damaged directory whose chunks point back at each other would be listed
// without end; no help file holds this many files.
constexpr qsizetype kMaxFiles = 100000;

int CollectFile(chmFile*, chmUnitInfo* AInfo, void* AContext) {
    auto* files = static_cast<QStringList*>(AContext);
    files->append(QString::fromUtf8(AInfo->path));
    return files->size() < kMaxFiles ? CHM_ENUMERATOR_CONTINUE : CHM_ENUMERATOR_SUCCESS;
}

QString DamagedMessage(const QString& AFileName) {
    return QStringLiteral("The help file '%1' is damaged or is not a compiled help file.")
        .arg(QDir::toNativeSeparators(AFileName));
}

} // namespace

QString NormalisedChmPath(const QString& APath) {
    if (APath.isEmpty())
        return QString();
    QString path = APath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QLatin1Char('/') + path);
}

TChmFile::TChmFile(const QString& AFileName) : FFileName(AFileName) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EHelpFileError(
            QStringLiteral("The help file '%1' cannot be read.").arg(QDir::toNativeSeparators(AFileName)));
    if (!HasSaneHeaders(file))
        throw EHelpFileError(DamagedMessage(AFileName));
    FHandle = chm_open(QFile::encodeName(AFileName).constData());
    if (!FHandle)
        throw EHelpFileError(DamagedMessage(AFileName));
    try {
        CheckCompressedBlocks();
        ReadSystemFile();
        FindMissingNames();
        CheckFirstPage();
    } catch (...) {
        chm_close(FHandle);
        throw;
    }
}

TChmFile::~TChmFile() {
    chm_close(FHandle);
}

bool TChmFile::Contains(const QString& APath) const {
    chmUnitInfo info;
    return chm_resolve_object(FHandle, NormalisedChmPath(APath).toUtf8().constData(), &info) ==
           CHM_RESOLVE_SUCCESS;
}

QByteArray TChmFile::Read(const QString& APath) const {
    const QByteArray path = NormalisedChmPath(APath).toUtf8();
    chmUnitInfo info;
    if (path.size() > CHM_MAX_PATHLEN ||
        chm_resolve_object(FHandle, path.constData(), &info) != CHM_RESOLVE_SUCCESS)
        throw EHelpFileError(QStringLiteral("The help file has no page '%1'.").arg(QString::fromUtf8(path)));
    if (info.length > kMaxObjectSize)
        throw EHelpFileError(DamagedMessage(FFileName));
    QByteArray data(qsizetype(info.length), Qt::Uninitialized);
    if (info.length > 0 &&
        chm_retrieve_object(FHandle, &info, reinterpret_cast<unsigned char*>(data.data()), 0,
                            LONGINT64(info.length)) != LONGINT64(info.length))
        throw EHelpFileError(DamagedMessage(FFileName));
    return data;
}

QStringList TChmFile::Files() const {
    QStringList files;
    chm_enumerate(FHandle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectFile, &files);
    return files;
}

// The reading library sizes its buffers for the compressed pages by the block
// size in the reset table, cut to 32 bits; a damaged size would overrun them.
void TChmFile::CheckCompressedBlocks() const {
    chmUnitInfo info;
    if (chm_resolve_object(FHandle, kResetTable, &info) != CHM_RESOLVE_SUCCESS)
        return;
    QByteArray table(0x28, Qt::Uninitialized);
    if (info.length < quint64(table.size()) ||
        chm_retrieve_object(FHandle, &info, reinterpret_cast<unsigned char*>(table.data()), 0, table.size()) !=
            table.size())
        throw EHelpFileError(DamagedMessage(FFileName));
    const quint64 blockSize = qFromLittleEndian<quint64>(table.constData() + 0x20);
    if (blockSize == 0 || blockSize > kMaxCompressedBlockSize)
        throw EHelpFileError(DamagedMessage(FFileName));
}

// A file without its "#SYSTEM" object is still read; its parts are then found by name.
void TChmFile::ReadSystemFile() {
    if (!Contains(QStringLiteral("/#SYSTEM")))
        return;
    const QByteArray data = Read(QStringLiteral("/#SYSTEM"));
    for (qsizetype at = 4; at + 4 <= data.size();) {
        const quint16 code = ReadWord(data, at);
        const qsizetype length = ReadWord(data, at + 2);
        if (at + 4 + length > data.size())
            throw EHelpFileError(DamagedMessage(FFileName));
        const QString text = EntryText(data.mid(at + 4, length));
        switch (code) {
        case scContents: FContentsFile = NormalisedChmPath(text); break;
        case scIndex: FIndexFile = NormalisedChmPath(text); break;
        case scDefaultTopic: FDefaultTopic = NormalisedChmPath(text); break;
        case scTitle: FTitle = text; break;
        default: break;
        }
        at += 4 + length;
    }
}

// A file whose directory is intact but whose pages are not is refused at once,
// rather than showing a window of empty pages.
void TChmFile::CheckFirstPage() const {
    const QString first = FContentsFile.isEmpty() ? FDefaultTopic : FContentsFile;
    try {
        if (first.isEmpty() ? Files().isEmpty() : Read(first).isEmpty())
            throw EHelpFileError(DamagedMessage(FFileName));
    } catch (const EHelpFileError&) {
        throw EHelpFileError(DamagedMessage(FFileName));
    }
}

void TChmFile::FindMissingNames() {
    if (!FContentsFile.isEmpty() && !FIndexFile.isEmpty())
        return;
    const QStringList files = Files();
    const auto firstEndingIn = [&files](const char* ASuffix) {
        for (const QString& file : files)
            if (file.endsWith(QLatin1String(ASuffix), Qt::CaseInsensitive))
                return file;
        return QString();
    };
    if (FContentsFile.isEmpty())
        FContentsFile = firstEndingIn(".hhc");
    if (FIndexFile.isEmpty())
        FIndexFile = firstEndingIn(".hhk");
}

} // namespace help
