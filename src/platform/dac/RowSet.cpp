/*
 * Builds and reads the compact row format. TRowBuilder records each cell's tag and payload along
 * with its offset among the cells. Finish pads the cells not given with nulls, and LayOut writes
 * the offset table ahead of the cells, either into bytes of the row's own or into a TRowArena
 * block. Readers go from a column's offset to its tag, find the payload one byte further on, and
 * take a text's or blob's length from the next offset. CellValue and AddValue convert between
 * cells and QVariants, and TColumnCopy repacks one column of many rows end to end.
 */
#include "platform/dac/RowSet_p.h"

#include "platform/core/Errors.h"
#include "platform/dac/Values_p.h"

#include <algorithm>
#include <cstring>

namespace DacRows {
namespace {

// Offset i is stored at byte 4 * i, so column 2's offset is read from bytes 8 to 11. Index
// FColumns holds the end of the last cell.
quint32 OffsetAt(const QByteArray& row, int i) {
    // Rows always hold their offset table; the check also keeps the compiler
    // from reading the shared empty array as a row.
    const size_t at = sizeof(quint32) * size_t(i);
    if (size_t(row.size()) < at + sizeof(quint32))
        return 0;
    quint32 v;
    std::memcpy(&v, row.constData() + at, sizeof v);
    return v;
}

// The payload starts just past the tag byte. It is copied out because that position need not be
// aligned for T.
template <typename T>
T Payload(const QByteArray& row, int col) {
    T v;
    std::memcpy(&v, row.constData() + OffsetAt(row, col) + 1, sizeof v);
    return v;
}

}  // namespace

TRowBuilder::TRowBuilder(int columns) : FColumns(columns) {
    FOffsets.reserve(size_t(columns) + 1);
    FCells.reserve(256);
}

// The offset counts from the start of the cells alone; LayOut adds the table's size later.
void TRowBuilder::Tag(TCell tag) {
    FOffsets.push_back(quint32(FCells.size()));
    FCells.push_back(char(tag));
}

void TRowBuilder::Int(qint64 v) {
    Tag(TCell::Int);
    FCells.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void TRowBuilder::Float(double v) {
    Tag(TCell::Float);
    FCells.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void TRowBuilder::Bytes(TCell tag, const char* data, qsizetype size) {
    Tag(tag);
    FCells.append(data, size_t(size));
}

// Example: with 3 columns, given an Int cell (9 bytes) and a Null cell (1 byte), one more Null is
// added and the size is 4 * 4 + 11 = 27.
size_t TRowBuilder::Finish() {
    while (int(FOffsets.size()) < FColumns)
        Null();
    return sizeof(quint32) * (size_t(FColumns) + 1) + FCells.size();
}

// Offsets are shifted by the header so that they count from the row's start. The extra entry holds
// the end, which gives the last column its length. Clearing both buffers readies the builder for
// the next row.
void TRowBuilder::LayOut(char* out) {
    const quint32 header = quint32(sizeof(quint32) * (size_t(FColumns) + 1));
    for (int i = 0; i < FColumns; ++i) {
        const quint32 offset = header + FOffsets[size_t(i)];
        std::memcpy(out + sizeof(quint32) * size_t(i), &offset, sizeof offset);
    }
    const quint32 end = header + quint32(FCells.size());
    std::memcpy(out + sizeof(quint32) * size_t(FColumns), &end, sizeof end);
    std::memcpy(out + header, FCells.data(), FCells.size());
    FOffsets.clear();
    FCells.clear();
}

QByteArray TRowBuilder::Take() {
    QByteArray row(qsizetype(Finish()), Qt::Uninitialized);
    LayOut(row.data());
    return row;
}

QByteArray TRowBuilder::TakeInto(TRowArena& arena) {
    const size_t size = Finish();
    char* out = arena.Allocate(size);
    LayOut(out);
    return QByteArray::fromRawData(out, qsizetype(size));
}

// Example: a first request of 100 bytes makes a 1024-byte block, and the next block size becomes
// 2048. A later request of 5000 bytes with 924 left gets a block of its own of 5000 bytes; the old
// block's rest goes unused. Doubling stops at 64 KiB.
char* TRowArena::Allocate(size_t size) {
    // Blocks grow from small, for the many results of a row or two, to a
    // size below the C library's threshold for memory maps, so that a large
    // result read again reuses the heap the last one freed.
    constexpr size_t MaxBlock = 64 * 1024;
    if (size > FLeft) {
        const size_t block = std::max(size, FNextBlock);
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(block));
        FFree = FBlocks.back().get();
        FLeft = block;
        FNextBlock = std::min(FNextBlock * 2, MaxBlock);
    }
    char* out = FFree;
    FFree += size;
    FLeft -= size;
    return out;
}

TCell Tag(const QByteArray& row, int col) { return TCell(row.at(OffsetAt(row, col))); }
qint64 IntAt(const QByteArray& row, int col) { return Payload<qint64>(row, col); }
double FloatAt(const QByteArray& row, int col) { return Payload<double>(row, col); }

// Example: a text "ab" whose tag sits at offset 16, with the next offset at 19, gives start 17 and
// length 2.
QByteArrayView BytesAt(const QByteArray& row, int col) {
    const quint32 start = OffsetAt(row, col) + 1;
    return QByteArrayView(row.constData() + start, OffsetAt(row, col + 1) - start);
}

void PrefetchOffset(const QByteArray& row, int col) {
    __builtin_prefetch(row.constData() + sizeof(quint32) * size_t(col));
}

void PrefetchCell(const QByteArray& row, int col) {
    __builtin_prefetch(row.constData() + OffsetAt(row, col));
}

// The leading 0 lets row i span FStarts[i] up to FStarts[i + 1].
TColumnCopy::TColumnCopy(int column, size_t rows) : FColumn(column) {
    FStarts.reserve(rows + 1);
    FStarts.push_back(0);
}

// Only text keeps its payload. Any other cell is its tag alone, so Text(i) of that row is empty.
void TColumnCopy::Add(const QByteArray& row) {
    const TCell tag = DacRows::Tag(row, FColumn);
    FBytes.push_back(char(tag));
    if (tag == TCell::Text) {
        const QByteArrayView text = BytesAt(row, FColumn);
        FBytes.append(text.data(), size_t(text.size()));
    }
    FStarts.push_back(FBytes.size());
}

// A null comes back as an invalid QVariant without conversion. Any other cell is read as its
// stored kind and then converted to the field type.
QVariant CellValue(const QByteArray& row, int col, TFieldType type) {
    QVariant raw;
    switch (Tag(row, col)) {
    case TCell::Null:
        return QVariant();
    case TCell::Int:
        raw = IntAt(row, col);
        break;
    case TCell::Float:
        raw = FloatAt(row, col);
        break;
    case TCell::Text:
        raw = QString::fromUtf8(BytesAt(row, col));
        break;
    case TCell::Blob:
        raw = BytesAt(row, col).toByteArray();
        break;
    }
    try {
        return DacValues::Coerce(raw, type, QString());
    } catch (const EDatabaseError&) {
        return raw;
    }
}

// Bools are stored as Int 1 or 0. Dates and times become text in DacValues' forms, and any other
// type falls back to toString.
void AddValue(TRowBuilder& builder, const QVariant& v) {
    if (DacValues::IsNull(v)) {
        builder.Null();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        builder.Int(v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        builder.Int(v.toLongLong());
        return;
    case QMetaType::Double: case QMetaType::Float:
        builder.Float(v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        builder.Blob(bytes.constData(), bytes.size());
        return;
    }
    default:
        break;
    }
    QString text;
    if (v.typeId() == QMetaType::QDateTime)
        text = DacValues::DateTimeText(v.toDateTime());
    else if (v.typeId() == QMetaType::QDate)
        text = DacValues::DateText(v.toDate());
    else if (v.typeId() == QMetaType::QTime)
        text = DacValues::TimeText(v.toTime());
    else
        text = v.toString();
    const QByteArray utf8 = text.toUtf8();
    builder.Text(utf8.constData(), utf8.size());
}

// Only spaces are removed, so a text of blanks alone gives 0.
qsizetype TrimmedSize(const char* data, qsizetype size) {
    while (size > 0 && data[size - 1] == ' ')
        --size;
    return size;
}

}  // namespace DacRows
