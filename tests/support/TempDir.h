#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// A temporary folder that is removed with the test, with helpers to lay out files in it.
class TestDir {
public:
    TestDir() { dir_.setAutoRemove(true); }
    QString path() const { return QDir(dir_.path()).canonicalPath(); }
    QString file(const QString& relative) const { return path() + QLatin1Char('/') + relative; }

    // Writes bytes to a file below the folder, creating the folders on the way.
    QString write(const QString& relative, const QByteArray& bytes) const {
        const QString full = file(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return full;
    }
    QString mkdir(const QString& relative) const {
        QDir().mkpath(file(relative));
        return file(relative);
    }

private:
    QTemporaryDir dir_;
};
