#include "platform/help/ChmFile.h"
#include "platform/help/Sitemap.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

// The input as a file the reader opens by name, without touching the disk.
class TMemoryFile {
public:
    TMemoryFile(const uint8_t* AData, size_t ASize) : FHandle(memfd_create("fuzz.chm", 0)) {
        for (size_t written = 0; written < ASize;) {
            const ssize_t n = ::write(FHandle, AData + written, ASize - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
    }
    ~TMemoryFile() { ::close(FHandle); }
    QString Path() const { return QStringLiteral("/proc/self/fd/%1").arg(FHandle); }

private:
    int FHandle;
};

} // namespace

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
