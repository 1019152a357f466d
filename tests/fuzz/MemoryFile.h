/*
 * Puts the fuzz input into an anonymous memfd_create file, looping because write may take fewer
 * bytes than asked, and names it through /proc/self/fd so readers that take a path can open it;
 * destruction closes it and copying is forbidden.
 */
#pragma once

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// The input as a file a reader opens by name, without touching the disk.
class TMemoryFile {
public:
    TMemoryFile(const uint8_t* AData, size_t ASize) : FHandle(memfd_create("fuzz", 0)) {
        for (size_t written = 0; written < ASize;) {
            const ssize_t n = ::write(FHandle, AData + written, ASize - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
    }
    ~TMemoryFile() { ::close(FHandle); }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    QString Path() const { return QStringLiteral("/proc/self/fd/%1").arg(FHandle); }

private:
    int FHandle;
};
