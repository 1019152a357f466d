#include "platform/help/ChmFile.h"
#include "platform/help/Sitemap.h"

#include "MemoryFile.h"

// Opens the input as a help file and reads every object in it, as the viewer would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TMemoryFile file(data, size);
    try {
        const help::TChmFile chm(file.Path());
        // The first files are enough to reach every kind of object; a damaged
        // directory may list many thousands.
        for (const QString& path : chm.Files().mid(0, 1000)) {
            try {
                const QByteArray object = chm.Read(path);
                if (path.endsWith(QLatin1String(".hhc")) || path.endsWith(QLatin1String(".hhk")))
                    help::ParseSitemap(object);
            } catch (const help::EHelpFileError&) {
            }
        }
    } catch (const help::EHelpFileError&) {
    }
    return 0;
}
