/*
 * Routes the application's help requests to HTML help. When a .chm file lies on a network
 * location, it opens a copy in the temporary folder instead. TVhHtmlHelpInstallation hooks
 * ApplicationOnHelp into the application's help for as long as it lives. OpenHTMLHelpFile first
 * reuses a copy made earlier for the same file, then tries a new copy, and otherwise opens the
 * original. Each copy is recorded in slTempFiles with its help window; the destructor closes those
 * windows and then deletes the copies.
 */
#include "shell/VhHtmlHelp.h"

#include "platform/help/HtmlHelp.h"
#include "platform/os/OsServices.h"
#include "platform/ui/ApplicationHelp.h"
#include "platform/ui/Dialogs.h"
#include "shell/ApplicationObjects.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr qsizetype kCopyBlockSize = 4096;

// Closes the descriptor it holds when it goes.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int AHandle) : FHandle(AHandle) {}
    ~TFileDescriptor() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Handle() const { return FHandle; }
    bool IsOpen() const { return FHandle >= 0; }

private:
    int FHandle;
};

// Reads on until the end of the file: a network filesystem may hand over a
// short block before the end.
int CopyBlocks(int ASource, int ADestination) {
    char buffer[kCopyBlockSize];
    for (;;) {
        const ssize_t read = ::read(ASource, buffer, sizeof buffer);
        if (read < 0)
            return chfReadFailed;
        if (read == 0)
            return chfOk;
        // A short write counts as a failure; the rest of the block is not retried.
        if (::write(ADestination, buffer, size_t(read)) != read)
            return chfWriteFailed;
    }
}

int CopySourceDateAndAttributes(int ASource, int ADestination) {
    struct stat source {};
    if (::fstat(ASource, &source) != 0)
        return chfSourceDateNotRead;
    // The access and modification times come from the source, so the copy carries the original's
    // dates.
    const timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(ADestination, times);
    ::fchmod(ADestination, source.st_mode & 07777);
    return chfOk;
}

// Without a temporary folder there is nowhere to copy to.
bool IsNetworkHelpFile(const QString& AHelpFileName) {
    // The suffix test ignores case, so Manual.chm and MANUAL.CHM both qualify. The file must also
    // exist, and the temporary folder must be known.
    return QFileInfo(AHelpFileName).suffix().toUpper() == QLatin1String("CHM") && QFileInfo::exists(AHelpFileName) &&
           !os::TempFolder().isEmpty() && os::IsOnNetworkLocation(AHelpFileName);
}

// The file's name in the temporary folder; when taken, the name with a retry
// number in place of its extension (Manual.chm, Manual0.CHM, Manual1.CHM ...).
QString FreeTempName(const QString& AHelpFileName) {
    const QFileInfo source(AHelpFileName);
    const QDir temp(os::TempFolder());
    QString candidate = temp.filePath(source.fileName());
    // Each retry rebuilds the name from the base name instead of appending, so digits never
    // accumulate. The extension becomes upper-case CHM whatever the original's case.
    for (int retry = 0; QFileInfo::exists(candidate); ++retry)
        candidate = temp.filePath(source.completeBaseName() + QString::number(retry) + QStringLiteral(".CHM"));
    return candidate;
}

} // namespace

TVhTempHelpInfo::TVhTempHelpInfo(const QString& ATempHelpFileName, QWidget* AHelpWindowHandle)
    : TempFileName(ATempHelpFileName), HelpWindowHandle(AHelpWindowHandle) {}

int CopyHelpFile(const QString& ASource, const QString& ADestination) {
    // The descriptor wrappers close both files on every return path.
    const TFileDescriptor source(::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.IsOpen())
        return chfSourceNotOpened;
    const QByteArray destinationPath = QFile::encodeName(ADestination);
    // The copy goes into a folder that every user writes to: a name someone else
    // put there first, or a link laid in its place, is never written through.
    const TFileDescriptor destination(
        ::open(destinationPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!destination.IsOpen())
        return chfDestinationNotCreated;
    // Dates and mode are copied only after all the data is written. Any failure removes the partly
    // written file, which O_EXCL guarantees this call created itself.
    int result = CopyBlocks(source.Handle(), destination.Handle());
    if (result == chfOk)
        result = CopySourceDateAndAttributes(source.Handle(), destination.Handle());
    if (result != chfOk)
        ::unlink(destinationPath.constData());
    return result;
}

TVhHtmlHelp::TVhHtmlHelp() = default;

TVhHtmlHelp::~TVhHtmlHelp() {
    // Every recorded window is asked to close in a first pass, before the second pass removes any
    // copy.
    for (const auto& [path, info] : slTempFiles)
        if (info->HelpWindowHandle)
            info->HelpWindowHandle->close();
    for (const auto& [path, info] : slTempFiles)
        QFile::remove(info->TempFileName);
}

bool TVhHtmlHelp::ApplicationOnHelp(quint16 Command, quintptr Data, bool& CallHelp) {
    const QString helpFile = apphelp::HelpFile();
    // A .hlp file is left to the default help by setting CallHelp to true. Anything else is shown
    // here and the default help is suppressed. Both paths return true, marking the request as
    // handled.
    if (QFileInfo(helpFile).suffix().toUpper() == QLatin1String("HLP")) {
        CallHelp = true;
        return true;
    }
    CallHelp = false;
    // A context request opens the topic; every other command opens the table of contents. Data is
    // passed on in both cases.
    OpenHTMLHelpFile(QApplication::activeWindow(), helpFile,
                     Command == apphelp::HELP_CONTEXT ? help::hhDisplayTopic : help::hhDisplayToc, Data);
    return true;
}

void TVhHtmlHelp::OpenHTMLHelpFile(QWidget* AOwner, const QString& AHelpFileName, int ACommand, quintptr AData) {
    // The absolute path is the key for the copies, so a relative name and an absolute name of the
    // same file match.
    const QString path = QFileInfo(AHelpFileName).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        TDialogs::MessageDlg(QStringLiteral("Help file '%1' not found.").arg(QDir::toNativeSeparators(path)), mtError,
                             mbOK, AOwner);
        return;
    }
    // The order is: an existing copy, then a new copy, then the original. The original is opened
    // under the main window rather than AOwner.
    if (!ReopenTempCopy(AOwner, path, ACommand, AData) && !OpenTempCopy(AOwner, path, ACommand, AData))
        help::HtmlHelp(Application().MainForm(), path, ACommand, AData);
}

bool TVhHtmlHelp::ReopenTempCopy(QWidget* AOwner, const QString& AHelpFileName, int ACommand, quintptr AData) {
    const auto entry = std::find_if(slTempFiles.begin(), slTempFiles.end(),
                                    [&](const auto& AEntry) { return AEntry.first == AHelpFileName; });
    if (entry == slTempFiles.end())
        return false;
    TVhTempHelpInfo& info = *entry->second;
    // If a copy was deleted from outside, its entry is dropped, and the caller goes on to make a
    // new copy.
    if (!QFileInfo::exists(info.TempFileName)) {
        slTempFiles.erase(entry);
        return false;
    }
    // The stored window is replaced by the one most recently opened for this copy.
    info.HelpWindowHandle = help::HtmlHelp(AOwner, info.TempFileName, ACommand, AData);
    return true;
}

bool TVhHtmlHelp::OpenTempCopy(QWidget* AOwner, const QString& AHelpFileName, int ACommand, quintptr AData) {
    if (!IsNetworkHelpFile(AHelpFileName))
        return false;
    const QString copy = FreeTempName(AHelpFileName);
    // If copying fails, the caller falls back to opening the original directly.
    if (CopyHelpFile(AHelpFileName, copy) != chfOk)
        return false;
    QWidget* window = help::HtmlHelp(AOwner, copy, ACommand, AData);
    // The list owns each info record and keys it by the original path, not the copy's.
    slTempFiles.emplace_back(AHelpFileName, std::make_unique<TVhTempHelpInfo>(copy, window));
    return true;
}

// Returns the original file names in the order their copies were made.
QStringList TVhHtmlHelp::TempFiles() const {
    QStringList files;
    for (const auto& [path, info] : slTempFiles)
        files.append(path);
    return files;
}

// Returns null when no copy of that file is recorded. The pointer stays valid only while its entry
// remains in the list.
const TVhTempHelpInfo* TVhHtmlHelp::TempHelpInfo(const QString& AHelpFileName) const {
    for (const auto& [path, info] : slTempFiles)
        if (path == AHelpFileName)
            return info.get();
    return nullptr;
}

TVhHtmlHelpInstallation::TVhHtmlHelpInstallation() : FHtmlHelp(std::make_unique<TVhHtmlHelp>()) {
    // The handler captures this, so the installation must outlive any help request that reaches
    // it.
    apphelp::SetOnHelp([this](quint16 ACommand, quintptr AData, bool& ACallHelp) {
        return FHtmlHelp->ApplicationOnHelp(ACommand, AData, ACallHelp);
    });
}

TVhHtmlHelpInstallation::~TVhHtmlHelpInstallation() {
    // The empty handler unhooks help before FHtmlHelp is destroyed; that destruction closes the
    // windows and deletes the copies.
    apphelp::SetOnHelp({});
}
