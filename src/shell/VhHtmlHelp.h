#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

// A local copy of a help file that lies on a network location, and the help
// window last opened on it.
class TVhTempHelpInfo {
public:
    TVhTempHelpInfo(const QString& ATempHelpFileName, QWidget* AHelpWindowHandle);

    QString TempFileName;
    QPointer<QWidget> HelpWindowHandle;
};

// Results of CopyHelpFile.
enum TCopyHelpFileResult {
    chfOk = 0,
    chfSourceNotOpened = 1,
    chfDestinationNotCreated = 2,
    chfReadFailed = 3,
    chfWriteFailed = 4,
    chfSourceDateNotRead = 5,
};

// Copies ASource to ADestination, a name not taken yet, and gives the copy the
// source's modification date and permissions. Returns 0 or the code of the step
// that failed; the destination it created is deleted after a failure.
int CopyHelpFile(const QString& ASource, const QString& ADestination);

// Takes every help request of the application. Compiled help files on a network
// location are shown from a copy in the temporary folder, made once and reused
// while it exists; the copies' windows are closed and the copies deleted when
// the object is freed.
class TVhHtmlHelp {
public:
    TVhHtmlHelp();
    ~TVhHtmlHelp();
    TVhHtmlHelp(const TVhHtmlHelp&) = delete;
    TVhHtmlHelp& operator=(const TVhHtmlHelp&) = delete;

    // The application's help handler: Command 1 asks for a context, 3 for the contents.
    bool ApplicationOnHelp(quint16 Command, quintptr Data, bool& CallHelp);
    // Opens AHelpFileName for AOwner, the window that asks; ACommand and AData go to the viewer.
    void OpenHTMLHelpFile(QWidget* AOwner, const QString& AHelpFileName, int ACommand, quintptr AData);

    // The help files copied so far, by their full path, and what is known of each copy.
    QStringList TempFiles() const;
    const TVhTempHelpInfo* TempHelpInfo(const QString& AHelpFileName) const;

private:
    bool ReopenTempCopy(QWidget* AOwner, const QString& AHelpFileName, int ACommand, quintptr AData);
    bool OpenTempCopy(QWidget* AOwner, const QString& AHelpFileName, int ACommand, quintptr AData);

    std::vector<std::pair<QString, std::unique_ptr<TVhTempHelpInfo>>> slTempFiles;
};

// The process's help integration: while it exists, one TVhHtmlHelp takes the
// application's help requests.
class TVhHtmlHelpInstallation {
public:
    TVhHtmlHelpInstallation();
    ~TVhHtmlHelpInstallation();
    TVhHtmlHelpInstallation(const TVhHtmlHelpInstallation&) = delete;
    TVhHtmlHelpInstallation& operator=(const TVhHtmlHelpInstallation&) = delete;

    TVhHtmlHelp& HtmlHelp() { return *FHtmlHelp; }

private:
    std::unique_ptr<TVhHtmlHelp> FHtmlHelp;
};
