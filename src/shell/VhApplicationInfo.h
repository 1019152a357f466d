#pragma once

#include <QString>
#include <QStringList>

// The program's identity. Names left empty are taken from the version
// information of the program file.
class TVhApplicationInfo {
public:
    const QString& ReportTypeName() const { return FReportTypeName; }
    void SetReportTypeName(const QString& AValue) { FReportTypeName = AValue; }
    // Overrides the file description of the version information.
    const QString& LongName() const { return FLongName; }
    void SetLongName(const QString& AValue) { FLongName = AValue; }
    const QString& ShortName() const { return FShortName; }
    void SetShortName(const QString& AValue) { FShortName = AValue; }
    // Overrides the product name of the version information.
    const QString& LongGroupName() const { return FLongGroupName; }
    void SetLongGroupName(const QString& AValue) { FLongGroupName = AValue; }
    const QString& ReportNumberPrefix() const { return FReportNumberPrefix; }
    void SetReportNumberPrefix(const QString& AValue) { FReportNumberPrefix = AValue; }
    const QString& ShortGroupName() const { return FShortGroupName; }
    void SetShortGroupName(const QString& AValue) { FShortGroupName = AValue; }
    qint32 Variation() const { return FVariation; }
    void SetVariation(qint32 AValue) { FVariation = AValue; }
    // The list itself stays; its content may change.
    QStringList& ConfigStrings() { return FConfigStrings; }
    const QStringList& ConfigStrings() const { return FConfigStrings; }
    const QString& HelpFileName() const { return FHelpFileName; }
    void SetHelpFileName(const QString& AValue) { FHelpFileName = AValue; }

private:
    QString FReportTypeName;
    QString FLongName;
    QString FShortName;
    QString FLongGroupName;
    QString FReportNumberPrefix;
    QString FShortGroupName;
    qint32 FVariation = 0;
    QStringList FConfigStrings;
    QString FHelpFileName;
};

// The one instance of the process.
TVhApplicationInfo& VhApplicationInfo();
