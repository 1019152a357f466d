/*
 * Makes files with an exact mode whatever the umask and removes outputs that were not completed.
 * CreateFileWithMode is the shared step; TNewFile and TPartialFile remove in their destructors
 * what they made unless told to keep it. TPartialFile also records its paths in a fixed table that
 * the SIGINT and SIGTERM handler, installed by RemovePartialFilesOnSignals, reads to remove them
 * when the process is interrupted. The table is shared by every object in the process: Register
 * and Unregister change it, and the handler only reads it.
 */
#include "platform/os/FileModes.h"

#include "platform/core/Errors.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

QString Native(const QString& APath) {
    return QDir::toNativeSeparators(APath);
}

QString SystemError(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

// The paths a signal handler removes: written before they are marked in use,
// so that the handler never reads a half-written one. A path beyond the slots
// is removed by its object only.
struct TPartialSlot {
    // The flag is read by the handler; volatile sig_atomic_t makes its store visible there, and
    // the fence in Register orders the path copy before it.
    volatile std::sig_atomic_t Used = 0;
    char Path[PATH_MAX] = {};
};
std::array<TPartialSlot, 16> PartialSlots;

void Register(const QByteArray& APath) {
    for (TPartialSlot& slot : PartialSlots)
        if (!slot.Used && APath.size() < qsizetype(sizeof slot.Path)) {
            std::memcpy(slot.Path, APath.constData(), size_t(APath.size()) + 1);
            std::atomic_signal_fence(std::memory_order_release);
            slot.Used = 1;
            return;
        }
}

// Frees every slot holding an equal path.
void Unregister(const QByteArray& APath) {
    for (TPartialSlot& slot : PartialSlots)
        if (slot.Used && APath == slot.Path)
            slot.Used = 0;
}

extern "C" void RemovePartialFilesAndEnd(int ASignal) {
    // Only unlink, signal and raise are called here; the default action is then restored and the
    // signal raised again, so the process ends as that signal ends it.
    for (TPartialSlot& slot : PartialSlots)
        if (slot.Used)
            ::unlink(slot.Path);
    ::signal(ASignal, SIG_DFL);
    ::raise(ASignal);
}

}  // namespace

bool CreateFileWithMode(const QString& APath, unsigned AMode) {
    const QByteArray path = QFile::encodeName(APath);
    // O_EXCL and O_NOFOLLOW make an existing file or link fail instead of being opened; created as
    // 0600 so that no one else can open it before fchmod sets the mode, which the umask does not
    // affect.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw Exception(QStringLiteral("Cannot create the file %1: %2")
                            .arg(Native(APath), SystemError(errno)));
    }
    const bool moded = ::fchmod(fd, mode_t(AMode)) == 0;
    // Kept because close may change errno.
    const int error = errno;
    ::close(fd);
    if (!moded) {
        ::unlink(path.constData());
        throw Exception(QStringLiteral("Cannot set the mode of \"%1\": %2")
                            .arg(Native(APath), SystemError(error)));
    }
    return true;
}

// FCreated is false for a file that already existed, so the destructor leaves it alone.
TNewFile::TNewFile(const QString& APath, unsigned AMode) : FPath(APath), FCreated(CreateFileWithMode(APath, AMode)) {}

TNewFile::~TNewFile() {
    if (FCreated)
        QFile::remove(FPath);
}

TPartialFile::TPartialFile(const QString& ATarget, const QStringList& ASidecarSuffixes)
    : FPath(ATarget + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128)) {
    FPaths << FPath;
    for (const QString& suffix : ASidecarSuffixes) FPaths << FPath + suffix;
    // Recorded before the file is made, so an interrupt just after creation still finds it;
    // recording is undone if creation fails.
    for (const QString& path : FPaths) Register(QFile::encodeName(path));
    try {
        if (!CreateFileWithMode(FPath, OwnerOnlyFileMode))
            throw Exception(QStringLiteral("\"%1\" already exists").arg(Native(FPath)));
    } catch (...) {
        for (const QString& path : FPaths) Unregister(QFile::encodeName(path));
        throw;
    }
}

TPartialFile::~TPartialFile() {
    // Sidecars go also after a keep: they belong to a name that is no longer there.
    for (const QString& path : FPaths) {
        if (!FKept || path != FPath)
            QFile::remove(path);
        Unregister(QFile::encodeName(path));
    }
}

void TPartialFile::Keep(const QString& ATarget, unsigned AMode) {
    // The mode is set before the rename, so the file has its final mode from the moment it has its
    // final name.
    if (::chmod(QFile::encodeName(FPath).constData(), mode_t(AMode)) != 0)
        throw Exception(QStringLiteral("Cannot set the mode of \"%1\": %2")
                            .arg(Native(FPath), SystemError(errno)));
    QFile file(FPath);
    if (!file.rename(ATarget))
        throw Exception(QStringLiteral("Cannot name the copy \"%1\": %2").arg(Native(ATarget), file.errorString()));
    // Set only after the rename succeeds; on any failure the destructor still removes the partial
    // file.
    FKept = true;
}

void RemovePartialFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = &RemovePartialFilesAndEnd;
    // No signals are blocked during the handler and no flags are set.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

}  // namespace os
