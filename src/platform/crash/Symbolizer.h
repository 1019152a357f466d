#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// Names the code at raw addresses of a process, possibly another one that has
// ended, from a copy of its memory map and the symbol tables of the files mapped.
namespace crash {

// One line of a process's memory map that a file backs.
struct TMapping {
    quintptr Start = 0;
    quintptr End = 0;     // one past the last byte
    quint64 Offset = 0;   // of Start in the file
    quint64 Inode = 0;    // of the file the process had mapped
    QString Path;         // the file, or a kernel name such as "[vdso]"
};

// The mappings listed in the text of a memory map (the /proc/<pid>/maps form);
// lines that cannot be read are left out.
QList<TMapping> ParseMemoryMap(const QByteArray& AText);
// The mappings of this process as they are now.
QList<TMapping> OwnMemoryMap();

class TElfSymbols;

class TSymbolizer {
public:
    // A file modified after AMappedBefore (seconds since 1970; 0 for no limit)
    // is not the one the process had mapped, whatever its inode.
    explicit TSymbolizer(QList<TMapping> AMappings, qint64 AMappedBefore = 0);
    ~TSymbolizer();

    // "module(function+0x1a) [0x...]", "module(+0x3bfd0) [0x...]" for code
    // without a symbol or in a file that has been replaced since (a program
    // rebuilt or updated), "[0x...]" outside every module. A return address is
    // looked up one byte earlier, inside the call that it follows.
    QString Describe(quintptr AAddress, bool AReturnAddress) const;
    // The file name of the module that holds AAddress; empty when none does.
    QString ModuleOf(quintptr AAddress) const;

private:
    const TMapping* MappingOf(quintptr AAddress) const;
    const TElfSymbols& SymbolsOf(const TMapping& AMapping) const;

    QList<TMapping> FMappings;
    qint64 FMappedBefore;
    mutable QHash<QString, std::shared_ptr<TElfSymbols>> FSymbols;
};

} // namespace crash
