/*
 * Tests the about box and the module-version functions behind it. Helpers find the box's widgets
 * by object name to read, click or sort them, and ExpectSiteFile checks a path shortened in the
 * middle against the label's font metrics. AboutBox runs on an SQLite file, builds a site from its
 * connection string, and clears the application's long names after each test; AboutBoxOnEngine
 * repeats the engine check on each database engine. The box has two pages, the about text and the
 * list of loaded modules, switched by its buttons. The last tests call the version functions
 * directly on files and names built for each case.
 */
#include "platform/os/LoadedModules.h"
#include "platform/os/ModuleVersion.h"
#include "platform/os/OsServices.h"
#include "platform/os/VersionInfo.h"
#include "platform/ui/Dialogs.h"
#include "shell/VhApplicationInfo.h"
#include "shell/fmAbout.h"
#include "shell/sysinfo_funcs.h"

#include "support/EngineSiteTest.h"
#include "support/LayoutChecks.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

namespace {

QString Text(const TfrmAbout& AForm, const char* AName) {
    return AForm.findChild<QLabel*>(QLatin1String(AName))->text();
}

QString CurrentPage(const TfrmAbout& AForm) {
    return AForm.findChild<QStackedWidget*>(QStringLiteral("pcAbout"))->currentWidget()->objectName();
}

void Click(const TfrmAbout& AForm, const char* AButton) {
    QTest::mouseClick(AForm.findChild<QPushButton*>(QLatin1String(AButton)), Qt::LeftButton);
}

QTreeWidget* ModuleList(const TfrmAbout& AForm) {
    return AForm.findChild<QTreeWidget*>(QStringLiteral("lvFileVersions"));
}

void ClickColumn(const TfrmAbout& AForm, int AColumn) {
    QHeaderView* header = ModuleList(AForm)->header();
    // The middle of the column's header section in viewport coordinates, so the click hits that
    // section even when the header is scrolled.
    const QPoint middle(header->sectionViewportPosition(AColumn) + header->sectionSize(AColumn) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

QStringList Column(const TfrmAbout& AForm, int AColumn) {
    QStringList texts;
    QTreeWidget* list = ModuleList(AForm);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts.append(list->topLevelItem(row)->text(AColumn));
    return texts;
}

// The list's row of the module whose name is AName, as name, version and path.
QStringList Row(const TfrmAbout& AForm, const QString& AName) {
    const QList<QTreeWidgetItem*> found = ModuleList(AForm)->findItems(AName, Qt::MatchExactly, 0);
    // With no match or several, a single text naming the count is returned, so the test's
    // comparison fails with a readable message.
    if (found.size() != 1)
        return {QStringLiteral("%1 rows named %2").arg(found.size()).arg(AName)};
    return {found[0]->text(0), found[0]->text(1), found[0]->text(2)};
}

bool SortedIgnoringCase(const QStringList& ATexts, bool ADescending) {
    return std::is_sorted(ATexts.begin(), ATexts.end(), [ADescending](const QString& a, const QString& b) {
        // Descending swaps the operands; since is_sorted looks for a strictly smaller successor,
        // equal neighbours count as sorted, so ["a", "B"] is sorted ascending ignoring case.
        return (ADescending ? b.compare(a, Qt::CaseInsensitive) : a.compare(b, Qt::CaseInsensitive)) < 0;
    });
}

// The site file's path, too long for its label (as any real one is), keeps its
// start and its end, the file's name with them, as much of each as fits, and
// shows whole in the tip.
void ExpectSiteFile(const TfrmAbout& AForm, const QString& APath) {
    const QLabel* label = Child<QLabel>(AForm, "lblVarnholtIni");
    const QFontMetrics metrics = label->fontMetrics();
    const int room = label->contentsRect().width();
    // Without a path wider than the room, no shortening would happen and the checks below would
    // prove nothing.
    ASSERT_GT(metrics.horizontalAdvance(APath), room) << "a path too short to show its shortening";
    const QString shown = label->text();
    // U+2026 is the horizontal ellipsis that marks the cut.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << shown.toStdString();
    // The characters kept after the ellipsis: for "abc…xyz", size 7 and cut 3 give 7 − 3 − 1 = 3.
    const qsizetype kept = shown.size() - cut - 1;
    EXPECT_EQ(shown, APath.left(cut) + QChar(0x2026) + APath.right(kept));
    EXPECT_TRUE(APath.right(kept).endsWith(QStringLiteral("/Varnholt.ini"))) << shown.toStdString();
    EXPECT_EQ(label->toolTip(), APath);
    EXPECT_LE(metrics.horizontalAdvance(shown), room);
    // The cut is in the middle, and one more character at each end would not fit.
    EXPECT_LE(std::abs(cut - kept), 1) << shown.toStdString();
    // Adding one more character at each end must reach or pass the room, so the label keeps as
    // much as fits.
    EXPECT_GE(metrics.horizontalAdvance(APath.left(cut + 1) + QChar(0x2026) + APath.right(kept + 1)), room);
}

// The running executable's own file version, read once when the tests start.
const QString kOwnVersion = os::TVersionInfo(os::ProgramFileName()).FileVersion();

// The about box of this program on a site whose data lie in an SQLite file.
class AboutBox : public testing::Test {
protected:
    void SetUp() override {
        FConnection.SetConnectString(FDatabase.ConnectString());
        FConnection.Open();
        // The site's text is built from the same connection string, so the box and the site point
        // at the same file.
        FSite = std::make_unique<TestSite>(SiteIniText(FDatabase.ConnectString()));
    }

    void TearDown() override {
        // The long names are global to the application, so they are cleared for the tests that
        // follow.
        VhApplicationInfo().SetLongName({});
        VhApplicationInfo().SetLongGroupName({});
    }

    std::unique_ptr<TfrmAbout> Shown() {
        auto form = std::make_unique<TfrmAbout>();
        // The connection is set before show(), as the box fills its labels when shown; the engine
        // test's close and reshow depend on this.
        form->SetConnection(&FConnection);
        form->show();
        return form;
    }

    TestDatabase FDatabase{TestEngine::SQLite};
    TMSConnection FConnection;
    std::unique_ptr<TestSite> FSite;
};

// The same on each engine.
class AboutBoxOnEngine : public EngineSiteTest {};

TEST_P(AboutBoxOnEngine, NamesTheEngineTheProgramIsConnectedTo) {
    TfrmAbout form;
    Connection().Open();
    form.SetConnection(&Connection());
    form.show();
    EXPECT_EQ(Text(form, "lblDBAccessTypes"), IsPg() ? "PostgreSQL" : "SQLite");
    ExpectSiteFile(form, Site().IniPath());
    Connection().Close();
    // Closing and showing again makes the box refill its labels, which now report the closed
    // connection.
    form.close();
    form.show();
    EXPECT_EQ(Text(form, "lblDBAccessTypes"), "Not connected");
}

INSTANTIATE_ENGINE_TESTS(AboutBoxOnEngine);

TEST_F(AboutBox, NamesTheProgramItsVersionAndItsSiteFile) {
    const auto form = Shown();
    EXPECT_EQ(form->windowTitle(), "About Charge Configuration");
    EXPECT_EQ(Text(*form, "lblPROGRAM_GROUP"), "Varnholt KXR");
    EXPECT_EQ(Text(*form, "lblMODULE_NAME"), "Charge Configuration");
    EXPECT_EQ(Text(*form, "lblVERSION_NO"), os::ProgramName() + " " + kOwnVersion);
    ExpectSiteFile(*form, FSite->IniPath());
    EXPECT_EQ(Text(*form, "lblDBAccessTypes"), "SQLite");
    EXPECT_EQ(Text(*form, "mmCopyright"), "Copyright \u00A9 2026 Varnholt Software.\nAll rights reserved.");
    EXPECT_EQ(Text(*form, "MemoWARN"),
              "Warning: protected by copyright law. Unauthorised copying or distribution may be prosecuted.");
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("pnlParentAppInfo"))->isHidden());
    EXPECT_EQ(CurrentPage(*form), "tsAbout");
    // The window cannot be resized, the picture shows its whole width, and every text shows whole.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const QLabel* picture = Child<QLabel>(*form, "imageVarnholt");
    ASSERT_FALSE(picture->pixmap().isNull());
    // The label's room is compared with the pixmap's width in device independent pixels.
    EXPECT_GE(picture->contentsRect().width(), picture->pixmap().deviceIndependentSize().width());
    for (const char* name : {"lblPROGRAM_GROUP", "lblMODULE_NAME", "lblVERSION_NO", "lblDBAccessTypes",
                             "mmCopyright", "MemoWARN"})
        ExpectShownWhole(*Child<QLabel>(*form, name));
}

// However deep the site's folder, the site file's name shows.
TEST_F(AboutBox, ALongSiteFilePathIsShortenedInTheMiddle) {
    const TestDir root;
    // The 120-character folder name makes the path far wider than the label.
    const QString deep =
        QStringLiteral("sites/%1/central records office/charge tables").arg(QString(120, u'x'));
    const QString folder = root.mkdir(deep);
    const QString path = root.write(deep + QStringLiteral("/Varnholt.Cfg/Varnholt.ini"),
                                    SiteIniText(FDatabase.ConnectString()));
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(folder);
    // The guard puts the previous current folder back even when a check ends the test early.
    const auto back = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    ExpectSiteFile(*Shown(), path);
}

TEST_F(AboutBox, TheApplicationsOwnNamesReplaceTheVersionInformation) {
    VhApplicationInfo().SetLongName(QStringLiteral("Charge Tables"));
    VhApplicationInfo().SetLongGroupName(QStringLiteral("Records Suite"));
    const auto form = Shown();
    EXPECT_EQ(form->windowTitle(), "About Charge Tables");
    EXPECT_EQ(Text(*form, "lblMODULE_NAME"), "Charge Tables");
    EXPECT_EQ(Text(*form, "lblPROGRAM_GROUP"), "Records Suite");
}

// A program file inside another executable names that executable; the same
// name in other letters is no parent.
TEST_F(AboutBox, AProgramFileOtherThanTheExecutableShowsTheParentApplication) {
    const QString executable = os::ProgramFileName();
    struct Case {
        QString Filename;
        bool ParentShown;
    };
    const Case cases[] = {
        {QStringLiteral("/opt/suite/ChargeModule.so"), true},
        {QStringLiteral("/opt/suite/") + os::ProgramName().toUpper(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filename.toStdString());
        TfrmAbout form;
        form.SetFilename(c.Filename);
        form.show();
        EXPECT_EQ(!form.findChild<QWidget*>(QStringLiteral("pnlParentAppInfo"))->isHidden(), c.ParentShown);
        EXPECT_EQ(Text(form, "lblParentAppInfo"),
                  c.ParentShown ? os::ProgramName() + " " + kOwnVersion : QString());
        // The version label gives the file's own name and the not-available text, since the given
        // path has no version data of its own.
        EXPECT_EQ(Text(form, "lblVERSION_NO"),
                  QFileInfo(c.Filename).fileName() + " " + os::ValueNotAvailable);
    }
}

TEST_F(AboutBox, ListsEveryLoadedModuleWithItsVersionAndPath) {
    const auto form = Shown();
    Click(*form, "btnFileVersions");
    EXPECT_EQ(CurrentPage(*form), "tsFileVersions");
    EXPECT_EQ(Row(*form, os::ProgramName()),
              QStringList({os::ProgramName(), kOwnVersion, os::ProgramFileName()}));
    const QString qtCore =
        QFileInfo(os::ModuleFileOf(reinterpret_cast<const void*>(&qVersion))).absoluteFilePath();
    EXPECT_EQ(Row(*form, QStringLiteral("libQt6Core.so.6")),
              QStringList({"libQt6Core.so.6", QString::fromLatin1(qVersion()), qtCore}));
    // Qt's plugins carry the Qt version they were built with.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^6\\.\\d+\\.\\d+$"))
                    .match(Row(*form, QStringLiteral("libqsqlite.so")).value(1))
                    .hasMatch())
        << Row(*form, QStringLiteral("libqsqlite.so")).join(' ').toStdString();
    // The database client libraries tell their own versions, not the numbers in their file names.
    const QString sqlite = os::ModuleFileOf(reinterpret_cast<const void*>(&sqlite3_libversion));
    EXPECT_EQ(Row(*form, QFileInfo(sqlite).fileName()),
              QStringList({QFileInfo(sqlite).fileName(), QString::fromUtf8(sqlite3_libversion()), sqlite}));
    // The PostgreSQL client (from version 10 on) numbers its releases major * 10000 + minor.
    const int pq = PQlibVersion();
    ASSERT_GE(pq, 100000);
    const QString libpq = os::ModuleFileOf(reinterpret_cast<const void*>(&PQlibVersion));
    EXPECT_EQ(Row(*form, QFileInfo(libpq).fileName()),
              QStringList({QFileInfo(libpq).fileName(), QStringLiteral("%1.%2").arg(pq / 10000).arg(pq % 10000),
                           libpq}));
    EXPECT_GT(ModuleList(*form)->topLevelItemCount(), 20);
    // The list opens sorted by name, ascending, ignoring case.
    EXPECT_TRUE(SortedIgnoringCase(Column(*form, 0), false));
}

TEST_F(AboutBox, AColumnClickedTwiceSortsDescendingAndAnotherColumnAscending) {
    const auto form = Shown();
    Click(*form, "btnFileVersions");
    ClickColumn(*form, 1);
    EXPECT_TRUE(SortedIgnoringCase(Column(*form, 1), false));
    ClickColumn(*form, 1);
    const QStringList versions = Column(*form, 1);
    EXPECT_TRUE(SortedIgnoringCase(versions, true));
    // Failing the ascending check too rules out a column whose values would pass in either order.
    EXPECT_FALSE(SortedIgnoringCase(versions, false));
    EXPECT_EQ(ModuleList(*form)->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Another column starts ascending again, whatever order the previous column had.
    ClickColumn(*form, 2);
    EXPECT_TRUE(SortedIgnoringCase(Column(*form, 2), false));
    EXPECT_EQ(ModuleList(*form)->header()->sortIndicatorSection(), 2);
    EXPECT_EQ(ModuleList(*form)->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The list is built anew in the current order.
    ClickColumn(*form, 2);
    Click(*form, "btnOk2");
    Click(*form, "btnFileVersions");
    EXPECT_TRUE(SortedIgnoringCase(Column(*form, 2), true));
}

TEST_F(AboutBox, OkOnTheModulePageReturnsAndOkOnTheAboutPageCloses) {
    const auto form = Shown();
    Click(*form, "btnFileVersions");
    Click(*form, "btnOk2");
    EXPECT_EQ(CurrentPage(*form), "tsAbout");
    EXPECT_TRUE(form->isVisible());
    Click(*form, "btnFileVersions");
    // Escape on the module page returns to the about page instead of closing the box.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(CurrentPage(*form), "tsAbout");
    EXPECT_TRUE(form->isVisible());
    Click(*form, "btnOK");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(AboutBox, ShowAboutBoxFreesTheBoxAfterItCloses) {
    TDialogScript script;
    QString caption;
    script.OnShowModal([&caption](QDialog& ADialog) {
        // While the box runs modally, frmAbout points at it; once it closes, it is freed and reset
        // to null.
        EXPECT_EQ(&ADialog, frmAbout);
        caption = ADialog.windowTitle();
        QTest::keyClick(&ADialog, Qt::Key_Escape);
    });
    ShowAboutBox();
    EXPECT_EQ(caption, "About Charge Configuration");
    EXPECT_EQ(frmAbout, nullptr);
    EXPECT_EQ(script.Pending(), 0);
}

TEST(ModuleVersions, TheVersionOfAFileComesFromItsDataElseFromItsLinkedNameElseIsNotAvailable) {
    TestDir dir;
    const QString versioned = dir.write(QStringLiteral("libdemo.so.1.2.3"), "not an object file");
    // The files hold no object data, so versions come from names: the link libdemo.so.1 resolves
    // to libdemo.so.1.2.3 and gives 1.2.3.
    ASSERT_TRUE(QFile::link(versioned, dir.file(QStringLiteral("libdemo.so.1"))));
    dir.write(QStringLiteral("libplain.so"), "not an object file");
    struct Case {
        QString File;
        QString Version;
    };
    // The program file carries version data; a plain name without numbers and a missing file give
    // the not-available text.
    const Case cases[] = {
        {os::ProgramFileName(), kOwnVersion},
        {dir.file(QStringLiteral("libdemo.so.1")), QStringLiteral("1.2.3")},
        {versioned, QStringLiteral("1.2.3")},
        {dir.file(QStringLiteral("libplain.so")), os::ValueNotAvailable},
        {dir.file(QStringLiteral("missing")), os::ValueNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        EXPECT_EQ(os::FileVersionOf(c.File), c.Version);
    }
}

TEST(ModuleVersions, TheVersionInAFileNameFollowsSo) {
    struct Case {
        const char* Name;
        const char* Version;
    };
    // Only a dot-separated run of numbers after ".so." counts: numbers before ".so" are ignored,
    // and a trailing dot, an empty part or a non-numeric part give an empty version.
    const Case cases[] = {
        {"libQt6Core.so.6.4.2", "6.4.2"},
        {"libc.so.6", "6"},
        {"libhunspell-1.7.so.0.0.1", "0.0.1"},
        {"libqsqlite.so", ""},
        {"libx.so.6.beta", ""},
        {"chargecfg", ""},
        {"libx.so.", ""},
        {"libx.so.1..2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(os::VersionInFileName(QLatin1String(c.Name)), QLatin1String(c.Version));
    }
}

TEST(ModuleVersions, TheParentApplicationIsTheExecutableOfAnotherName) {
    EXPECT_EQ(ParentApplicationInfo(QStringLiteral("/a/Module.so"), os::ProgramFileName()),
              os::ProgramName() + " " + kOwnVersion);
    // A file named like the executable is the executable itself, and an empty executable path
    // gives no parent either.
    EXPECT_EQ(ParentApplicationInfo(QStringLiteral("/a/") + os::ProgramName(), os::ProgramFileName()),
              QString());
    EXPECT_EQ(ParentApplicationInfo(QStringLiteral("/a/Module.so"), QString()), QString());
}

} // namespace
