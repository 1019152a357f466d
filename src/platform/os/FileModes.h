#pragma once

#include <QString>
#include <QStringList>

// Files that hold password hashes, passwords or charges, made with the mode
// they need whatever the process's umask.
namespace os {

// The owner reads and writes, the group (the programs' users) reads.
inline constexpr unsigned SharedPrivateFileMode = 0640;
// The owner only: temporary files and outputs not yet complete.
inline constexpr unsigned OwnerOnlyFileMode = 0600;

// Makes APath a new, empty file with exactly the mode AMode whatever the umask.
// It is made readable by its owner only and then given AMode, so that no other
// user can open it in between. An existing file, or a link, is left as it is.
// Returns true when it made the file; throws Exception when it can do neither.
bool CreateFileWithMode(const QString& APath, unsigned AMode);

// A file about to be written by a writer that keeps an existing file's mode
// (QSaveFile, QFile, SQLite): made with AMode when missing, and removed again
// unless Keep() is called, so that a failed write leaves no empty file behind.
class TNewFile {
public:
    TNewFile(const QString& APath, unsigned AMode);
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;
    void Keep() { FCreated = false; }

private:
    QString FPath;
    bool FCreated;
};

// An output written beside its final name, owner-only, under a name of its own
// (the target with ".part-" and a random tail). It and its ASidecarSuffixes
// files are removed when the object goes unless kept, and also when the process
// is ended by SIGINT or SIGTERM once RemovePartialFilesOnSignals has been called.
// The sidecars go also when the file is kept.
class TPartialFile {
public:
    explicit TPartialFile(const QString& ATarget, const QStringList& ASidecarSuffixes = {});
    ~TPartialFile();
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    const QString& Path() const { return FPath; }
    // Gives the file the mode AMode and its final name ATarget, which must not exist yet.
    void Keep(const QString& ATarget, unsigned AMode);

private:
    QString FPath;
    QStringList FPaths;  // the file and its sidecars
    bool FKept = false;
};

// Installs the handlers of SIGINT and SIGTERM that remove the partial files of
// this process and then end it as the signal would have.
void RemovePartialFilesOnSignals();

}  // namespace os
