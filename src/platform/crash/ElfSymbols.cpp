/*
 * Reads the function symbols of one ELF file so that a file offset from a memory map can be named.
 * The constructor maps the file, Read copies out the loaded segments (each file range with its
 * address) and the defined function symbols, and the symbols are then sorted by address.
 * FunctionAt turns an offset into an address through the segments and searches the sorted symbols
 * for the one holding it. Names are copied, so nothing refers to the mapping, which ends with the
 * local file at the end of the constructor.
 */
#include "platform/crash/ElfSymbols.h"

#include <QFile>

#include <cxxabi.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace crash {

namespace {

// The file is read in place, so every structure is copied out after a bounds
// check: a damaged file or an odd alignment must not take the reader down.
template <typename T>
std::optional<T> ReadAt(const uchar* AData, quint64 ASize, quint64 AOffset) {
    // Written as a subtraction so that an offset near the top of the range cannot wrap around and
    // pass.
    if (AOffset > ASize || ASize - AOffset < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, AData + AOffset, sizeof(T));
    return value;
}

bool IsOfThisMachine(const ElfW(Ehdr) & AHeader) {
    // The structures are read with this machine's own types, so only files of its word size and
    // byte order are read.
    constexpr unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char ownOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
    return std::memcmp(AHeader.e_ident, ELFMAG, SELFMAG) == 0 && AHeader.e_ident[EI_CLASS] == ownClass &&
           AHeader.e_ident[EI_DATA] == ownOrder;
}

bool IsFunction(const ElfW(Sym) & ASymbol) {
    // The type sits in the same low bits for 32 and 64 bit symbols. A zero size is skipped because
    // no address could ever fall inside it.
    const unsigned type = ELF64_ST_TYPE(ASymbol.st_info);
    return (type == STT_FUNC || type == STT_GNU_IFUNC) && ASymbol.st_shndx != SHN_UNDEF && ASymbol.st_value != 0 &&
           ASymbol.st_size != 0;
}

} // namespace

TElfSymbols::TElfSymbols(const QString& AFile) {
    QFile file(AFile);
    // A file that cannot be opened, is empty or cannot be mapped leaves both lists empty.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return;
    const uchar* data = file.map(0, file.size());
    if (!data)
        return;
    Read(data, quint64(file.size()));
    // The address order is what the binary search in FunctionAt relies on.
    std::sort(FSymbols.begin(), FSymbols.end(),
              [](const TSymbol& ALeft, const TSymbol& ARight) { return ALeft.Address < ARight.Address; });
}

void TElfSymbols::Read(const uchar* AData, quint64 ASize) {
    const auto header = ReadAt<ElfW(Ehdr)>(AData, ASize, 0);
    if (!header || !IsOfThisMachine(*header))
        return;
    // With an odd entry size no segments are read, so every lookup finds nothing, though symbols
    // are still read.
    if (header->e_phentsize == sizeof(ElfW(Phdr)))
        for (quint64 i = 0; i < header->e_phnum; ++i) {
            const auto segment = ReadAt<ElfW(Phdr)>(AData, ASize, header->e_phoff + i * sizeof(ElfW(Phdr)));
            if (segment && segment->p_type == PT_LOAD)
                FSegments.append({segment->p_offset, segment->p_filesz, segment->p_vaddr});
        }
    if (header->e_shentsize != sizeof(ElfW(Shdr)))
        return;
    const auto section = [&](quint64 AIndex) {
        return AIndex < header->e_shnum ? ReadAt<ElfW(Shdr)>(AData, ASize, header->e_shoff + AIndex * sizeof(ElfW(Shdr)))
                                        : std::nullopt;
    };
    std::optional<ElfW(Shdr)> table;
    for (quint64 i = 0; i < header->e_shnum; ++i) {
        const auto candidate = section(i);
        // A full table wins whatever its place; a dynamic one is taken only while no full one has
        // been seen.
        if (candidate && (candidate->sh_type == SHT_SYMTAB || (candidate->sh_type == SHT_DYNSYM && !table)))
            table = candidate;
    }
    const auto names = table ? section(table->sh_link) : std::nullopt;
    // The name table must lie wholly inside the file, as names are read from it in place.
    if (!names || names->sh_offset > ASize || ASize - names->sh_offset < names->sh_size)
        return;
    const char* nameData = reinterpret_cast<const char*>(AData + names->sh_offset);
    // Entries are stepped by this machine's symbol size; a partial entry at the end is left out.
    for (quint64 at = 0; at + sizeof(ElfW(Sym)) <= table->sh_size; at += sizeof(ElfW(Sym))) {
        const auto symbol = ReadAt<ElfW(Sym)>(AData, ASize, table->sh_offset + at);
        if (!symbol)
            return;
        if (!IsFunction(*symbol) || symbol->st_name >= names->sh_size)
            continue;
        const char* name = nameData + symbol->st_name;
        // The search stops at the table's end, so a name without a closing zero is dropped, not
        // read past.
        const void* end = std::memchr(name, 0, names->sh_size - symbol->st_name);
        if (end)
            FSymbols.append({symbol->st_value, symbol->st_size, QByteArray(name, static_cast<const char*>(end) - name)});
    }
}

std::optional<quint64> TElfSymbols::LoadedAddressOf(quint64 AFileOffset) const {
    // Example: a segment at file offset 0x1000, size 0x500, address 0x401000 gives offset 0x1234
    // the address 0x401234.
    for (const TSegment& segment : FSegments)
        if (AFileOffset >= segment.FileOffset && AFileOffset - segment.FileOffset < segment.FileSize)
            return segment.Address + (AFileOffset - segment.FileOffset);
    return std::nullopt;
}

quint64 TElfSymbols::AddressOf(quint64 AFileOffset) const {
    return LoadedAddressOf(AFileOffset).value_or(AFileOffset);
}

std::optional<TElfSymbols::TFunction> TElfSymbols::FunctionAt(quint64 AFileOffset) const {
    // Symbols give addresses, not file offsets, and the two differ by a
    // segment's shift: without a loaded segment holding the byte, a lookup of
    // the offset itself would name whatever function sits that far off.
    const std::optional<quint64> loaded = LoadedAddressOf(AFileOffset);
    if (!loaded)
        return std::nullopt;
    const quint64 address = *loaded;
    // The first symbol above the address; stepping back from it gives those at or below, so the
    // subtraction cannot wrap.
    auto after = std::upper_bound(FSymbols.begin(), FSymbols.end(), address,
                                  [](quint64 AAddress, const TSymbol& ASymbol) { return AAddress < ASymbol.Address; });
    // Aliases and the cold parts of functions sit close together: look at a few before.
    for (int tries = 0; after != FSymbols.begin() && tries < 8; ++tries) {
        const TSymbol& symbol = *--after;
        // Example: a symbol at 0x401200 of size 0x80 holds 0x401234, at offset 0x34. A holder more
        // than eight symbols back is not found.
        if (address - symbol.Address < symbol.Size)
            return TFunction{DemangledName(symbol.Name.constData()), address - symbol.Address};
    }
    return std::nullopt;
}

QString DemangledName(const char* AName) {
    int status = 0;
    // The result is allocated with malloc, hence free; a status other than 0 (such as for a plain
    // C name) gives back the name unchanged.
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(AName, nullptr, nullptr, &status),
                                                                &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : AName);
}

} // namespace crash
