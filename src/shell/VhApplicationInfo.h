#pragma once

#include <QString>

// The program's identity. Names left empty are taken from the version
// information of the program file.
class TVhApplicationInfo {
public:
    const QString& LongName() const { return FLongName; }
    void SetLongName(const QString& AValue) { FLongName = AValue; }
    const QString& LongGroupName() const { return FLongGroupName; }
    void SetLongGroupName(const QString& AValue) { FLongGroupName = AValue; }

private:
    QString FLongName;
    QString FLongGroupName;
};

// The one instance of the process.
TVhApplicationInfo& VhApplicationInfo();
