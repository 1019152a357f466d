/*
 * Locates the site configuration file, reads its settings and merges connection strings.
 * FindSiteConfigFile gathers the local and network mount points, and FindSiteConfigFileIn first
 * looks for the mobile marker beside the program, then tries each base folder through FindBelow,
 * which matches a path one name at a time. TVarnholtIni runs that search when it is loaded or when
 * OverrideIniFileName is turned off, and LoadSettings refills its fields from the file unless
 * OverrideSettings is on. The setters of single settings require OverrideSettings, and
 * ConnectionString applies the overlay to the base string at every read.
 */
#include "config/VarnholtCfg.h"

#include "config/IniFile.h"
#include "platform/core/Errors.h"
#include "platform/os/OsServices.h"
#include "stdlib/_stdlib.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The names the search looks for, how it compares them and what it says when they are missing.
struct TSiteNames {
    QString Folder;
    QString File;
    QString Mobile;
    // Decides how FindBelow compares names; only CaseInsensitive makes it also try other spellings
    // found in a folder.
    Qt::CaseSensitivity Case;
    // Messages for the exceptions raised when the mobile file has vanished or no site file is
    // found.
    QString MobileMissing;
    QString NotFound;
};

const TSiteNames& NamesOf(TSiteNameStyle AStyle) {
    // Both styles are built once, on first use. The capital style is derived from these names, so
    // both follow the header's constants.
    static const TSiteNames asWritten{QLatin1String(SiteConfigFolderName), QLatin1String(SiteConfigFileName),
                                      QLatin1String(MobileConfigFileName), Qt::CaseSensitive,
                                      QStringLiteral("Kestrune.ini not found"),
                                      QStringLiteral("Varnholt.ini not found.")};
    static const TSiteNames capitals{asWritten.Folder.toUpper(),
                                     asWritten.File.toUpper(),
                                     asWritten.Mobile.toUpper(),
                                     Qt::CaseInsensitive,
                                     QStringLiteral("KESTRUNE.INI not found"),
                                     QStringLiteral("VARNHOLT.INI not found.")};
    return AStyle == TSiteNameStyle::Capitals ? capitals : asWritten;
}

// The folder part of a path, ending in "/"; a path ending in "/" is its own folder.
QString FolderOf(const QString& Path) {
    // "/opt/app/prog" gives "/opt/app/", and "prog" gives "", which callers treat as the current
    // folder.
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : Path.left(slash + 1);
}

QString WithTrailingSlash(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

bool FileExists(const QString& Path) {
    const QFileInfo info(Path); // follows symbolic links
    return info.exists() && info.isFile();
}

// The existing file below AFolder (empty: the current folder) whose path names
// match ANames as ACase compares them; empty when there is none. The names as
// given are tried before other spellings of them.
QString FindBelow(const QString& AFolder, const QStringList& ANames, Qt::CaseSensitivity ACase) {
    // Recursion ends when no names remain: AFolder is then the whole candidate path, and it must
    // be a file.
    if (ANames.isEmpty())
        return FileExists(AFolder) ? AFolder : QString();
    // The exact name is tried first. Under case-insensitive matching, folder entries that differ
    // from it only in case follow in listing order, so "VARNHOLT.CFG" also finds a folder called
    // "Varnholt.Cfg".
    QStringList spellings{ANames.first()};
    if (ACase == Qt::CaseInsensitive) {
        // An empty folder is listed as ".", while the paths built below it stay relative.
        const QDir folder(AFolder.isEmpty() ? QStringLiteral(".") : AFolder);
        for (const QString& entry :
             folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (entry != ANames.first() && entry.compare(ANames.first(), Qt::CaseInsensitive) == 0)
                spellings.append(entry);
    }
    const QStringList rest = ANames.mid(1);
    for (const QString& name : spellings) {
        // An intermediate part gets a "/" so the next level lists it as a folder, and the last
        // part is the file itself. With base "/srv/", "/srv/Varnholt.Cfg/" is tried first, then
        // "/srv/Varnholt.Cfg/Varnholt.ini".
        const QString path = rest.isEmpty() ? AFolder + name : WithTrailingSlash(AFolder + name);
        const QString found = FindBelow(path, rest, ACase);
        // The first spelling that leads to an existing file wins; a dead end falls through to the
        // next spelling.
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString ProgramFile() {
    return os::ProgramFileName().trimmed();
}

struct OverlayEntry {
    QString name;
    QString text;
};

// Splits at every ";": inner empty entries stay, a final ";" adds none, "" gives one empty entry.
QList<OverlayEntry> SplitConnectionString(const QString& Text) {
    // "A=1;;B=2;" splits into "A=1", "", "B=2", "". The final empty part is dropped, leaving three
    // entries.
    QStringList parts = Text.split(QLatin1Char(';'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    QList<OverlayEntry> entries;
    entries.reserve(parts.size());
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // The name is the text before the first "=", and the whole part is kept as text.
        // "Password=a=b" has the name "Password", and ValueOf returns "a=b"; a part without "="
        // gets an empty name.
        entries.append({eq < 0 ? QString() : part.left(eq), part});
    }
    return entries;
}

QString ValueOf(const OverlayEntry& Entry) {
    const qsizetype eq = Entry.text.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Entry.text.mid(eq + 1);
}

qsizetype IndexOfName(const QList<OverlayEntry>& Entries, const QString& Name) {
    // Names are compared without regard to case, and the first match wins, so later duplicates are
    // never found.
    for (qsizetype i = 0; i < Entries.size(); ++i)
        if (Entries[i].name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Where the search looked and how a site is made, for a user who has none yet.
QString NotFoundDetails(const QStringList& ACandidates) {
    QStringList folders;
    for (const QString& candidate : ACandidates) {
        // Each candidate's folder is made absolute and shown with native separators; repeated
        // folders are listed only once.
        const QString folder = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(candidate).absolutePath()));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return QStringLiteral("Looked in %1; to make a site, run \"chargecfg-admin init-site DIR\" "
                          "and start the program in DIR.")
        .arg(folders.join(QStringLiteral(", ")));
}

} // namespace

bool IsMobileFolder(const QString& Folder) {
    // FolderOf keeps the trailing "/", so the marker name is appended directly. A path without a
    // trailing "/" counts as a file, so its parent folder is checked.
    return FileExists(FolderOf(Folder).trimmed() + QLatin1String(MobileConfigFileName));
}

QString FindSiteConfigFile(const QString& StartFile, TSiteNameStyle Style) {
    // An empty StartFile stands for the running program's own file.
    const QString start = StartFile.isEmpty() ? ProgramFile() : StartFile;
    QStringList roots;
    // Only local disks and network mounts become search roots; every other drive kind is left out.
    for (const os::TMountInfo& mount : os::MountedFileSystems())
        if (mount.Kind == os::TDriveKind::LocalDisk || mount.Kind == os::TDriveKind::Network)
            roots.append(mount.MountPoint);
    // The program root is the mount point of the filesystem that holds the program's folder.
    return FindSiteConfigFileIn(start, os::MountPointOf(FolderOf(start)), roots, Style);
}

QString FindSiteConfigFileIn(const QString& StartFile, const QString& ProgramRoot,
                             const QStringList& SearchRoots, TSiteNameStyle Style) {
    const TSiteNames& names = NamesOf(Style);
    const QString folder = FolderOf(StartFile.isEmpty() ? ProgramFile() : StartFile).trimmed();
    // A mobile marker beside the program takes precedence over every site folder search.
    if (!FindBelow(folder, {names.Mobile}, names.Case).isEmpty()) {
        // Looked for once more: the file may have gone since it marked the folder mobile.
        const QString mobile = FindBelow(folder, {names.Mobile}, names.Case);
        if (mobile.isEmpty())
            throw EIniFileException(names.MobileMissing);
        // A relative folder, such as the current folder given as "", still yields an absolute
        // path.
        return QFileInfo(mobile).absoluteFilePath();
    }

    // Programs installed below a "VARNHOLT.APP" folder find the site file beside it;
    // others look relative to the current folder.
    const qsizetype app = folder.indexOf(QLatin1String("VARNHOLT.APP"), 0, Qt::CaseInsensitive);
    // The text before "VARNHOLT.APP", in any letter case, becomes the first base:
    // "/srv/varnholt.app/bin/" gives "/srv/". Without that name the first base is "", which means
    // the current folder.
    QStringList bases{app < 0 ? QString() : folder.left(app)};
    // After that come the program's own filesystem root and then every search root, in the given
    // order.
    if (!ProgramRoot.isEmpty())
        bases.append(WithTrailingSlash(ProgramRoot));
    for (const QString& root : SearchRoots)
        bases.append(WithTrailingSlash(root));

    QStringList candidates;
    for (const QString& base : bases) {
        // The first base holding the folder and the file inside it returns at once.
        const QString found = FindBelow(base, {names.Folder, names.File}, names.Case);
        if (!found.isEmpty())
            return QFileInfo(found).absoluteFilePath();
        // The expected path, spelled in the chosen style, is kept only for the text of the error.
        candidates.append(base + names.Folder + QLatin1Char('/') + names.File);
    }
    throw EIniFileException(names.NotFound + QLatin1Char('\n') + NotFoundDetails(candidates));
}

QString ApplyConnectionStringOverlay(const QString& Original, const QString& Overlay) {
    // The result keeps Original's order, and replacements stay in place.
    QList<OverlayEntry> result = SplitConnectionString(Original);
    // An empty overlay changes nothing; its one empty entry must not remove an empty entry.
    const QList<OverlayEntry> overlay =
        Overlay.isEmpty() ? QList<OverlayEntry>() : SplitConnectionString(Overlay);
    for (const OverlayEntry& entry : overlay) {
        // The name is looked up again in the overlay itself, so a name given twice uses its first
        // value both times: "User ID=a;User ID=b" sets "a".
        const QString value = ValueOf(overlay[IndexOfName(overlay, entry.name)]);
        const qsizetype at = IndexOfName(result, entry.name);
        // A non-empty value replaces the first entry of that name, keeping its position, or is
        // appended; the overlay's spelling of the name is used. For example, "Data
        // Source=db;Integrated Security=SSPI" with "Integrated Security=;User ID=u" gives "Data
        // Source=db;User ID=u".
        if (!value.isEmpty()) {
            const OverlayEntry replacement{entry.name, entry.name + QLatin1Char('=') + value};
            if (at >= 0)
                result[at] = replacement;
            else
                result.append(replacement);
        } else if (at >= 0) {
            // An empty value removes only the first entry of that name; a name not in Original is
            // ignored.
            result.removeAt(at);
        }
    }
    QStringList texts;
    texts.reserve(result.size());
    for (const OverlayEntry& entry : result)
        texts.append(entry.text);
    // A trailing ";" of Original does not come back: "A=1;" with no overlay gives "A=1".
    return texts.join(QLatin1Char(';'));
}

QString SiteConnectionString(const TIniFileReader& Ini, const QString& IniFile) {
    const QString connectString = Ini.ReadString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr"), QString());
    // A missing key and an empty value both throw.
    if (connectString.isEmpty())
        throw EIniFileException(QStringLiteral("Database connection information not found in ") + IniFile +
                                QStringLiteral(" (DataProvider.ConnStr)"));
    return connectString;
}

QString SiteConnectionString(const QString& IniFile) {
    return SiteConnectionString(TIniFileReader::FromFile(IniFile), IniFile);
}

QString ExpandLibPath(const QString& IniFile, const QString& Path) {
    // Absolute forms come back unchanged, also the drive and share forms that
    // configuration files written on Windows workstations may carry.
    const bool windowsAbsolute = Path.size() >= 2 &&
        (Path.startsWith(QLatin1String("\\\\")) || Path[1] == QLatin1Char(':'));
    if (windowsAbsolute || Path.startsWith(QLatin1Char('/')))
        return Path;
    QString relative = Path;
    // Backslashes become slashes so that cleanPath can resolve ".." and doubled separators.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path beginning at a root is taken from the root of the filesystem that holds the file.
    const QString joined = relative.startsWith(QLatin1Char('/'))
                               ? os::MountPointOf(IniFile) + relative
                               : QFileInfo(IniFile).absolutePath() + QLatin1Char('/') + relative;
    // A folder written with its closing separator, and the site file's own
    // folder (an empty path), keep that separator: callers append file names.
    const QString clean = QDir::cleanPath(joined);
    // That example cleans to "/srv/lib", and the separator is added back to give "/srv/lib/". An
    // empty Path gives "/srv/Varnholt.Cfg/".
    const bool keepSeparator = joined.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/'));
    return keepSeparator ? clean + QLatin1Char('/') : clean;
}

TVarnholtIni::TVarnholtIni(QObject* AOwner) : TComponent(AOwner) {
    // Unless IsLoading reports loading, Loaded runs at once. A component made in code therefore
    // searches for and reads the site file in its constructor, and any EIniFileException leaves
    // the constructor.
    if (!IsLoading())
        Loaded();
}

void TVarnholtIni::Loaded() {
    TComponent::Loaded();
    // Mobility is decided first, then the file's path, and then the settings, because LoadSettings
    // reads FVarnholtIni.
    DetermineIsMobile();
    // With OverrideIniFileName on, FVarnholtIni keeps whatever SetVarnholtIni stored.
    if (!FOverrideIniFileName)
        FVarnholtIni = FindSiteConfigFile(ProgramFile());
    LoadSettings();
}

void TVarnholtIni::DetermineIsMobile() {
    if (!FOverrideSettings)
        FIsMobile = IsMobileFolder(FolderOf(ProgramFile()).trimmed());
}

void TVarnholtIni::LoadSettings() {
    // With OverrideSettings on, every field keeps what its setter stored.
    if (FOverrideSettings)
        return;
    // A missing file reads as empty, so every key falls to its default and SiteConnectionString
    // then throws.
    const TIniFileReader ini = TIniFileReader::FromFile(FVarnholtIni);
    FHelpFilePath = ini.ReadString(QStringLiteral("Paths"), QStringLiteral("HelpPath"), QString());
    FLogFilePath = ini.ReadString(QStringLiteral("Paths"), QStringLiteral("LogPath"), QString());
    FPagingEnabled = ini.ReadBool(QStringLiteral("Paging"), QStringLiteral("Enabled"), false);
    FServerKey = ini.ReadString(QStringLiteral("Server"), QStringLiteral("ServerKey"), QString());
    FLibPathUnexpanded = ini.ReadString(QStringLiteral("Paths"), QStringLiteral("LibPath"), QString());
    // This is read last: when it throws, the fields above have already been replaced, while
    // FBaseConnectionString keeps its previous value.
    FBaseConnectionString = SiteConnectionString(ini, FVarnholtIni);
}

void TVarnholtIni::RequireOverrideSettings(const char* Property) const {
    if (!FOverrideSettings)
        throw Exception(QStringLiteral("Cannot set %1 when OverrideSettings is False")
                            .arg(QLatin1String(Property)));
}

void TVarnholtIni::SetOverrideIniFileName(bool Value) {
    // Turning the flag off searches again and reloads. Turning it on keeps the current file until
    // SetVarnholtIni names another.
    FOverrideIniFileName = Value;
    DetermineIsMobile();
    if (!Value) {
        FVarnholtIni = FindSiteConfigFile(ProgramFile());
        LoadSettings();
    }
}

void TVarnholtIni::SetOverrideSettings(bool Value) {
    // Turning the flag off reloads every setting from the current site file, which discards the
    // values set while it was on.
    FOverrideSettings = Value;
    if (!Value)
        LoadSettings();
}

void TVarnholtIni::SetVarnholtIni(const QString& Value) {
    if (!FOverrideIniFileName)
        throw Exception(QStringLiteral("Cannot set VarnholtIni when OverrideIniFileName is False"));
    // The file must exist at the time it is set, and settings are reloaded from it at once unless
    // OverrideSettings is on.
    if (!FileExists(Value))
        throw EIniFileException(QStringLiteral("File not found: ") + QuotedStr(Value));
    FVarnholtIni = Value;
    LoadSettings();
}

QString TVarnholtIni::ConnectionString() const {
    // The overlay is applied at every read, so a new overlay takes effect without reloading.
    return ApplyConnectionStringOverlay(FBaseConnectionString, FConnectionStringOverlay);
}

void TVarnholtIni::SetConnectionString(const QString& Value) {
    // This replaces only the base string; ConnectionString still applies the overlay on top of it.
    RequireOverrideSettings("ConnectionString");
    FBaseConnectionString = Value;
}

void TVarnholtIni::SetHelpFilePath(const QString& Value) {
    RequireOverrideSettings("HelpFilePath");
    FHelpFilePath = Value;
}

void TVarnholtIni::SetIsMobile(bool Value) {
    RequireOverrideSettings("IsMobile");
    FIsMobile = Value;
}

void TVarnholtIni::SetLogFilePath(const QString& Value) {
    RequireOverrideSettings("LogFilePath");
    FLogFilePath = Value;
}

void TVarnholtIni::SetPagingEnabled(bool Value) {
    RequireOverrideSettings("PagingEnabled");
    FPagingEnabled = Value;
}

void TVarnholtIni::SetServerKey(const QString& Value) {
    RequireOverrideSettings("ServerKey");
    FServerKey = Value;
}

void TVarnholtIni::SetLibPathUnexpanded(const QString& Value) {
    RequireOverrideSettings("LibPathUnexpanded");
    FLibPathUnexpanded = Value;
}
