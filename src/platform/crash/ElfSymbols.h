#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace crash {

// A symbol's name as the source spells it; the name itself when it is not a mangled one.
QString DemangledName(const char* AName);

// The functions of one ELF file of this machine's kind, read from its full
// symbol table where the file keeps one and from its dynamic one otherwise.
// A file that is missing, of another kind or damaged has no functions.
class TElfSymbols {
public:
    explicit TElfSymbols(const QString& AFile);

    struct TFunction {
        QString Name;         // demangled
        quint64 Offset = 0;   // of the address from the function's start
    };
    // The function holding the byte at AFileOffset of the file; none when no
    // loaded segment of the file holds that byte.
    std::optional<TFunction> FunctionAt(quint64 AFileOffset) const;
    // The address the file's own tables give the byte at AFileOffset (what
    // addr2line takes); the offset itself when no loaded segment holds it.
    quint64 AddressOf(quint64 AFileOffset) const;

private:
    struct TSegment {
        quint64 FileOffset;
        quint64 FileSize;
        quint64 Address;
    };
    struct TSymbol {
        quint64 Address;
        quint64 Size;
        QByteArray Name;
    };

    void Read(const uchar* AData, quint64 ASize);
    std::optional<quint64> LoadedAddressOf(quint64 AFileOffset) const;

    QList<TSegment> FSegments;
    QList<TSymbol> FSymbols; // ordered by address
};

} // namespace crash
