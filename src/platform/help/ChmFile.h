#pragma once

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

struct chmFile;

namespace help {

// A help file that cannot be read: missing, unreadable, or not a compiled help file.
class EHelpFileError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EHelpFileError"); }
};

// A compiled HTML help file opened for reading. Paths inside it are absolute
// ("/html/index.htm") and compared without regard to case, as the format does.
class TChmFile {
public:
    // Throws EHelpFileError when the file is missing or is no readable help file.
    explicit TChmFile(const QString& AFileName);
    ~TChmFile();
    TChmFile(const TChmFile&) = delete;
    TChmFile& operator=(const TChmFile&) = delete;

    QString FileName() const { return FFileName; }
    // The title, default topic, contents (.hhc) and index (.hhk) files the file
    // names for itself; empty when it names none.
    QString Title() const { return FTitle; }
    QString DefaultTopic() const { return FDefaultTopic; }
    QString ContentsFile() const { return FContentsFile; }
    QString IndexFile() const { return FIndexFile; }

    bool Contains(const QString& APath) const;
    // The whole object at APath; throws EHelpFileError when it is missing or cannot be read.
    QByteArray Read(const QString& APath) const;
    // The paths of the ordinary files it holds.
    QStringList Files() const;

private:
    void CheckCompressedBlocks() const;
    void ReadSystemFile();
    void FindMissingNames();
    void CheckFirstPage() const;
    QString FFileName;
    chmFile* FHandle = nullptr;
    QString FTitle, FDefaultTopic, FContentsFile, FIndexFile;
};

// "/a/b.htm" for "a/b.htm", "/a/./b.htm" or "a\\b.htm"; empty for empty.
QString NormalisedChmPath(const QString& APath);

} // namespace help
