/*
 * Parses the input as INI bytes, then reads one string key and one boolean key with defaults, so
 * the lookups run over whatever was parsed.
 */
#include "config/IniFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto ini = TIniFileReader::FromBytes(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    ini.ReadString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr"), QString());
    ini.ReadBool(QStringLiteral("Paging"), QStringLiteral("Enabled"), false);
    return 0;
}
