#include "platform/help/Sitemap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Every entry is reachable and the tree is no deeper than the parser allows.
int Depth(const QList<help::TSitemapEntry>& AEntries) {
    int depth = 0;
    for (const help::TSitemapEntry& entry : AEntries)
        depth = std::max(depth, 1 + Depth(entry.Children));
    return depth;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (Depth(help::ParseSitemap(text)) > 40)
        std::abort();
    return 0;
}
