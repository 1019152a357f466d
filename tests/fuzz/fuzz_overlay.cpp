#include "config/VarnholtCfg.h"

#include <cstddef>
#include <cstdint>

// The input is split at its first NUL byte into the base text and the overlay.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString base = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString overlay = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));
    ApplyConnectionStringOverlay(base, overlay);
    return 0;
}
