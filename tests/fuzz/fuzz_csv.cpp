#include "platform/core/Csv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Every record moves the reading on and begins on a later line than the one
// before, so that no text, however damaged, keeps the reader in one place.
// A small field limit lets short inputs reach the cutting of long fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCsvReader reader(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), 8);
    TCsvRecord record;
    int line = 0;
    qsizetype position = reader.Position();
    while (reader.Next(record)) {
        if (record.Line <= line || reader.Position() <= position || reader.Position() > qsizetype(size))
            std::abort();
        line = record.Line;
        position = reader.Position();
    }
    return 0;
}
