#pragma once

// File modes as a test sees them, and the umasks a test tries them under.

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The umasks under which files are checked: the usual one, none and the strictest.
inline constexpr mode_t TestUmasks[] = {022, 0, 077};

// Sets the process's umask while the object lives; programs started meanwhile inherit it.
class TUmask {
public:
    explicit TUmask(mode_t AMask) : FPrevious(::umask(AMask)) {}
    ~TUmask() { ::umask(FPrevious); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t FPrevious;
};

// The permission bits of a file, 0 when it is missing.
inline unsigned ModeOf(const QString& APath) {
    struct stat info {};
    return ::stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}
