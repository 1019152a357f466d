/*
 * Checks a compiled help file's headers with plain file reads before the reading library opens it.
 * ReadLayout reads the ITSF file header and the ITSP directory header, and bounds the directory,
 * chunk size and chunk count by the file size and fixed limits. FindEntry then scans the PMGL
 * listing chunks for the compression control data, and HasSaneControlData checks its window and
 * reset settings. HasSaneHeaders chains these steps and answers whether the file may be passed on.
 */
#include "platform/help/ChmHeaders.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <optional>

namespace help {

namespace {

// Directory chunks are 4 KiB in the files compilers write.
constexpr quint64 kMaxChunkSize = 64 * 1024;
constexpr quint64 kMaxChunks = 64 * 1024;
// The window sizes the decompressor knows.
constexpr quint32 kMinWindow = 0x8000;
constexpr quint32 kMaxWindow = 0x200000;
const QByteArray kControlData = "::DataSpace/Storage/MSCompressed/ControlData";

// Reads without a bounds check; each caller first checks that the data is long enough for the
// offsets it reads.
quint32 Long(const QByteArray& AData, qsizetype AAt) {
    return qFromLittleEndian<quint32>(AData.constData() + AAt);
}

quint64 LongLong(const QByteArray& AData, qsizetype AAt) {
    return qFromLittleEndian<quint64>(AData.constData() + AAt);
}

// A directory number: seven bits a byte, the high bit set on all but the last.
std::optional<quint64> EncodedNumber(const QByteArray& AChunk, qsizetype& AAt, qsizetype AEnd) {
    // Groups come high first: bytes 0x81 0x05 give (1 << 7) | 5 = 133. Running past AEnd, or past
    // 9 bytes, gives no value. AAt is left after the last byte read.
    quint64 value = 0;
    for (int bytes = 0; AAt < AEnd && bytes < 9; ++bytes) {
        const quint8 byte = quint8(AChunk[AAt++]);
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

QByteArray ReadAt(QFile& AFile, quint64 AAt, qint64 ASize) {
    // A position past the end or a failed seek gives empty data. Reads near the end may come back
    // shorter than ASize, which callers check by size.
    if (AAt > quint64(AFile.size()) || !AFile.seek(qint64(AAt)))
        return {};
    return AFile.read(ASize);
}

struct TLayout {
    quint64 DirectoryAt = 0;
    quint64 DirectoryLength = 0;
    quint64 ContentAt = 0;
    quint64 ChunksAt = 0;
    quint64 ChunkSize = 0;
    quint64 Chunks = 0;
};

std::optional<TLayout> ReadLayout(QFile& AFile) {
    const QByteArray file = ReadAt(AFile, 0, 0x60);
    if (file.size() < 0x58 || !file.startsWith("ITSF"))
        return std::nullopt;
    TLayout layout;
    layout.DirectoryAt = LongLong(file, 0x48);
    layout.DirectoryLength = LongLong(file, 0x50);
    const quint64 size = quint64(AFile.size());
    // Written as a subtraction so that a huge length cannot wrap around in a sum.
    if (layout.DirectoryAt > size || layout.DirectoryLength > size - layout.DirectoryAt)
        return std::nullopt;
    // When the word at offset 4 is 3 or more and the header reaches 0x60, the content offset comes
    // from 0x58. Otherwise the content starts right after the directory.
    layout.ContentAt = Long(file, 4) >= 3 && file.size() >= 0x60 ? LongLong(file, 0x58)
                                                                  : layout.DirectoryAt + layout.DirectoryLength;
    const QByteArray directory = ReadAt(AFile, layout.DirectoryAt, 0x54);
    if (directory.size() < 0x30 || !directory.startsWith("ITSP"))
        return std::nullopt;
    layout.ChunksAt = layout.DirectoryAt + Long(directory, 0x08);
    layout.ChunkSize = Long(directory, 0x10);
    layout.Chunks = Long(directory, 0x2C);
    // Both factors are at most 64 Ki here, so their product cannot overflow 64 bits.
    if (layout.ChunkSize < 64 || layout.ChunkSize > kMaxChunkSize || layout.Chunks > kMaxChunks ||
        layout.Chunks * layout.ChunkSize > layout.DirectoryLength)
        return std::nullopt;
    return layout;
}

struct TEntry {
    quint64 Section = 0;
    quint64 Offset = 0;
    quint64 Length = 0;
};

// The entry of AName in one listing chunk of the directory.
std::optional<TEntry> FindInChunk(const QByteArray& AChunk, const QByteArray& AName) {
    if (AChunk.size() < 0x14 || !AChunk.startsWith("PMGL"))
        return std::nullopt;
    const quint32 freeSpace = Long(AChunk, 4);
    // The free space at the chunk's end holds no entries, and it must leave room for the 0x14-byte
    // header.
    if (freeSpace > quint64(AChunk.size()) - 0x14)
        return std::nullopt;
    const qsizetype end = AChunk.size() - qsizetype(freeSpace);
    // Each entry is a name length, the name, then section, offset and length numbers. A number or
    // name running past the used part ends the search with no result.
    for (qsizetype at = 0x14; at < end;) {
        const std::optional<quint64> nameLength = EncodedNumber(AChunk, at, end);
        if (!nameLength || *nameLength > quint64(end - at))
            return std::nullopt;
        const QByteArray name = AChunk.mid(at, qsizetype(*nameLength));
        at += qsizetype(*nameLength);
        const std::optional<quint64> section = EncodedNumber(AChunk, at, end);
        const std::optional<quint64> offset = EncodedNumber(AChunk, at, end);
        const std::optional<quint64> length = EncodedNumber(AChunk, at, end);
        if (!section || !offset || !length)
            return std::nullopt;
        // Names are compared byte for byte, with case.
        if (name == AName)
            return TEntry{*section, *offset, *length};
    }
    return std::nullopt;
}

std::optional<TEntry> FindEntry(QFile& AFile, const TLayout& ALayout, const QByteArray& AName) {
    // A short read or a chunk without the PMGL mark gives no entry, and the scan moves on to the
    // next chunk.
    for (quint64 chunk = 0; chunk < ALayout.Chunks; ++chunk)
        if (const std::optional<TEntry> entry =
                FindInChunk(ReadAt(AFile, ALayout.ChunksAt + chunk * ALayout.ChunkSize, qint64(ALayout.ChunkSize)), AName))
            return entry;
    return std::nullopt;
}

// The compression settings, in the 32-bit arithmetic the reading library does them in.
bool HasSaneControlData(const QByteArray& AData) {
    if (AData.size() < 0x1C || AData.mid(4, 4) != "LZXC")
        return false;
    quint32 resetInterval = Long(AData, 0x0C);
    quint32 windowSize = Long(AData, 0x10);
    const quint32 windowsPerReset = Long(AData, 0x14);
    // When the word at 0x08 is 2, interval and window count in units of 0x8000. The products wrap
    // in 32 bits, so a window of 0x20000 units becomes 0 and is refused by the lower bound.
    if (Long(AData, 0x08) == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    }
    // Zero passes this test but fails the lower bound. A window of 0x10000 with a reset interval
    // of 0x8000 passes, since half the window is 0x8000.
    const bool powerOfTwo = (windowSize & (windowSize - 1)) == 0;
    return powerOfTwo && windowSize >= kMinWindow && windowSize <= kMaxWindow && windowsPerReset > 0 &&
           resetInterval >= windowSize / 2;
}

} // namespace

bool HasSaneHeaders(QFile& AFile) {
    const std::optional<TLayout> layout = ReadLayout(AFile);
    if (!layout)
        return false;
    const std::optional<TEntry> control = FindEntry(AFile, *layout, kControlData);
    // Without compression settings the library reads no compressed pages.
    if (!control)
        return true;
    // The settings must lie in section 0 and span at least the 0x1C bytes read from their offset
    // past the content start. A short read refuses the file.
    return control->Section == 0 && control->Length >= 0x1C &&
           HasSaneControlData(ReadAt(AFile, layout->ContentAt + control->Offset, 0x1C));
}

} // namespace help
