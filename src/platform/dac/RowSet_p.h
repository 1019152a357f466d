#pragma once

#include "platform/dac/FieldTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

// Compact rows of a result, each laid out as (n + 1) 32-bit offsets followed
// by the cells; each cell is a tag byte and its payload (8 bytes for numbers,
// UTF-8 for text, raw bytes for blobs, nothing for null). Dates and times are
// held as text in the engines' own forms. The rows a statement returns share
// the blocks of one arena; a row written back from an edit has its own bytes.
namespace DacRows {

enum class TCell : quint8 { Null, Int, Float, Text, Blob };

struct TColumn {
    QString Name;
    TFieldType Type = ftUnknown;
    int Size = 0;  // declared width of text columns, 0 when unbounded or unknown
};

// Bytes of many rows in large blocks, freed together, so that reading a
// result makes no allocation per row.
class TRowArena {
public:
    char* Allocate(size_t size);

private:
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr;
    size_t FLeft = 0;
    size_t FNextBlock = 1024;
};

class TRowBuilder {
public:
    explicit TRowBuilder(int columns);
    void Null() { Tag(TCell::Null); }
    void Int(qint64 v);
    void Float(double v);
    void Text(const char* data, qsizetype size) { Bytes(TCell::Text, data, size); }
    void Blob(const char* data, qsizetype size) { Bytes(TCell::Blob, data, size); }
    // The row built so far, with bytes of its own; the builder is ready for the next one.
    QByteArray Take();
    // The same, its bytes in the arena: the row is valid while the arena lives.
    QByteArray TakeInto(TRowArena& arena);

private:
    void Tag(TCell tag);
    void Bytes(TCell tag, const char* data, qsizetype size);
    // Fills the cells not given with nulls; returns the row's size.
    size_t Finish();
    void LayOut(char* out);

    int FColumns;
    std::vector<quint32> FOffsets;
    std::string FCells;
};

TCell Tag(const QByteArray& row, int col);
qint64 IntAt(const QByteArray& row, int col);
double FloatAt(const QByteArray& row, int col);
QByteArrayView BytesAt(const QByteArray& row, int col);  // text or blob payload
// Ask the processor for a cell before a scan reads it, in two steps: its
// offset first, then (once the offset has arrived) the cell itself.
void PrefetchOffset(const QByteArray& row, int col);
void PrefetchCell(const QByteArray& row, int col);

// The cell as a value of the field type; a value the type cannot hold (text
// in a number column of SQLite) comes as it is stored.
QVariant CellValue(const QByteArray& row, int col, TFieldType type);
// Appends a value as the row format holds it.
void AddValue(TRowBuilder& builder, const QVariant& value);

// Text with trailing blanks removed, for columns read with TrimVarChar.
qsizetype TrimmedSize(const char* data, qsizetype size);

// One column of many rows packed one cell after the other (a tag byte, then
// the payload of a text cell), so that a scan of the column reads memory in
// order instead of waiting on each row's offset table and then its cell.
class TColumnCopy {
public:
    TColumnCopy(int column, size_t rows);
    int Column() const { return FColumn; }
    void Add(const QByteArray& row);
    TCell Tag(size_t i) const { return TCell(FBytes[FStarts[i]]); }
    QByteArrayView Text(size_t i) const {
        return QByteArrayView(FBytes.data() + FStarts[i] + 1, qsizetype(FStarts[i + 1] - FStarts[i] - 1));
    }

private:
    int FColumn;
    std::vector<size_t> FStarts;  // one per row, and the end
    std::string FBytes;
};

struct TRowSet {
    std::vector<TColumn> Columns;
    std::vector<QByteArray> Rows;  // over Arena's bytes
    TRowArena Arena;
    bool TrimStrings = false;  // set by the caller: drop trailing blanks of text columns
    qint64 RowsAffected = 0;

    void Append(TRowBuilder& row) { Rows.push_back(row.TakeInto(Arena)); }
    void ClearRows() {
        Rows.clear();
        Arena = TRowArena();
    }
};

}  // namespace DacRows
