/*
 * Tests the compiled help reader, the sitemap parser and how HtmlHelp refuses damaged files, all
 * against the help file the build produced. TChmFile gives the title, topics, file listing and
 * page bytes, and throws EHelpFileError for a missing page. ParseSitemap turns contents and index
 * text into a tree of entries, keeping what it can from broken text and capping the depth. The
 * damaged files are copies of the built bytes with one region overwritten, each region found by
 * searching for its section's signature, so the damage follows the built file's layout.
 */
#include "HelpFixture.h"
#include "support/EngineSiteTest.h"
#include "platform/help/ChmFile.h"
#include "platform/help/HtmlHelp.h"
#include "platform/help/Sitemap.h"
#include "platform/ui/Dialogs.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace help;

namespace {

TEST(ChmFile, ReadsTheNamesAndPagesOfTheBuiltHelpFile) {
    const TChmFile file(BuiltHelpFile());
    EXPECT_EQ(file.Title(), "Charge Configuration Help");
    EXPECT_EQ(file.DefaultTopic(), "/html/index.htm");
    EXPECT_EQ(file.ContentsFile(), "/contents.hhc");
    EXPECT_EQ(file.IndexFile(), "/index.hhk");
    // The name has no leading slash and is in capitals, yet it still reads the index page's text.
    EXPECT_TRUE(file.Read("html/INDEX.HTM").contains("keeps your agency"));
    EXPECT_TRUE(file.Contains("/images/charge-list.png"));
    EXPECT_FALSE(file.Contains("/html/nothing.htm"));
    try {
        file.Read("/html/nothing.htm");
        FAIL() << "a missing page was read";
    } catch (const EHelpFileError& error) {
        EXPECT_EQ(error.Message(), "The help file has no page '/html/nothing.htm'.");
    }
}

// Palette pictures come out speckled where the screen has more colours than the
// palette; every picture is kept as a PNG of 8-bit RGB or RGBA (colour type 2 or 6).
TEST(ChmFile, EveryPictureInTheBuiltHelpFileIsAFullColourPng) {
    const TChmFile file(BuiltHelpFile());
    QStringList pictures;
    for (const QString& path : file.Files())
        if (QStringList{"png", "gif", "jpg", "jpeg", "bmp"}.contains(QFileInfo(path).suffix().toLower()))
            pictures << path;
    pictures.sort();
    EXPECT_EQ(pictures, (QStringList{"/images/bond-amount.png", "/images/charge-edit.png", "/images/charge-list.png",
                                     "/images/charge-new.png", "/images/login.png", "/images/spell-check.png"}));
    QStringList notFullColour;
    for (const QString& path : pictures) {
        const QByteArray data = file.Read(path);
        // Under the PNG standard the 8-byte signature is followed by the IHDR chunk, whose type
        // sits at bytes 12 to 15. Byte 24 is the bit depth and byte 25 the colour type, so more
        // than 25 bytes are needed before either is read.
        const bool png = data.size() > 25 && data.startsWith("\x89PNG\r\n\x1a\n") && data.mid(12, 4) == "IHDR";
        const bool fullColour = png && data.at(24) == 8 && (data.at(25) == 2 || data.at(25) == 6);
        if (!fullColour)
            notFullColour << path;
    }
    EXPECT_EQ(notFullColour, QStringList());
}

TEST(Sitemap, ReadsNestedEntriesAsTheListsGo) {
    const QByteArray text =
        "<HTML><BODY><OBJECT type=\"text/site properties\"><param name=\"ImageType\" value=\"Folder\"></OBJECT>\n"
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Start &amp; go\">"
        "<param name=\"Local\" value=\"a.htm\"></OBJECT>\n"
        "<UL><LI><object type=text/sitemap><PARAM NAME=name VALUE='Inner one'><param name=local value=b.htm#x>"
        "</object></UL>\n"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Second\"><param name=\"Name\" value=\"alias\">"
        "<param name=\"Local\" value=\"c.htm\"><param name=\"Local\" value=\"d.htm\"></OBJECT></UL>";
    // The site properties object yields no entry. Tags and attribute names in any letter case,
    // unquoted and single-quoted values, and entities are accepted. When a param is repeated, the
    // first Name and the first Local are the ones kept, as the second entry shows.
    const QList<TSitemapEntry> entries = ParseSitemap(text);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Name, "Start & go");
    EXPECT_EQ(entries[0].Local, "a.htm");
    ASSERT_EQ(entries[0].Children.size(), 1);
    EXPECT_EQ(entries[0].Children[0].Name, "Inner one");
    EXPECT_EQ(entries[0].Children[0].Local, "b.htm#x");
    EXPECT_EQ(entries[1].Name, "Second");
    EXPECT_EQ(entries[1].Local, "c.htm");
}

TEST(Sitemap, DamagedTextGivesWhatCanBeRead) {
    struct Case {
        const char* name;
        QByteArray text;
        qsizetype roots;
    };
    // Each case gives the number of top-level entries kept. A tag cut short loses only the
    // unfinished entry. Surplus closings, and lists opened before any entry, are ignored. An
    // unclosed quote still yields its entry.
    const Case cases[] = {
        {"empty", "", 0},
        {"cut inside a tag", "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\"></OBJECT><LI><OBJ", 1},
        {"list closed too often", "</UL></UL><OBJECT><param name=Name value=A></OBJECT>", 1},
        {"unclosed quote", "<OBJECT><param name=\"Name\" value=\"A></OBJECT>", 1},
        {"list before any entry", "<UL><UL><OBJECT><param name=Name value=A></OBJECT>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSitemap(c.text).size(), c.roots);
    }
}

TEST(Sitemap, DeepNestingIsFlattened) {
    QByteArray text;
    for (int i = 0; i < 10000; ++i)
        text += "<UL><OBJECT><param name=Name value=A></OBJECT>";
    QList<TSitemapEntry> level = ParseSitemap(text);
    int depth = 0;
    // The walk follows the last entry at each level, which is where the unclosed lists nest.
    while (!level.isEmpty()) {
        ++depth;
        level = level.last().Children;
    }
    EXPECT_LE(depth, 40);
}

// Where the table of the compressed blocks starts: it is stored as it is, after
// its version and block count come the entry size 8 and the table offset 0x28.
qsizetype ResetTableAt(const QByteArray& AFile) {
    // If the pattern is absent, indexOf gives -1 and this returns -9, which the damaged-file test
    // rejects by requiring a positive offset.
    return AFile.indexOf(QByteArray("\x08\x00\x00\x00\x28\x00\x00\x00", 8)) - 8;
}

// Files damaged by hand as a disk, a cut download or a wrong name would damage them.
QList<std::pair<const char*, QByteArray>> DamagedFiles() {
    // Each damaged copy starts from the built bytes and changes one region, located by the
    // signature of its section.
    const QByteArray good = BuiltHelpBytes();
    QByteArray badMagic = good;
    badMagic.replace(0, 4, "XXXX");
    QByteArray badDirectory = good;
    const qsizetype directory = good.indexOf("PMGL");
    // Up to 512 bytes are overwritten, starting at the directory listing's signature and stopping
    // at the end of the file.
    for (qsizetype i = directory; i < directory + 512 && i < badDirectory.size(); ++i)
        badDirectory[i] = char(0xA5);
    QByteArray badContent = good;
    const qsizetype content = good.indexOf("LZXC") + 64;
    // Every seventh byte, starting 64 bytes past the compression header and running to the end, is
    // bit-inverted.
    for (qsizetype i = content; i < badContent.size(); i += 7)
        badContent[i] = char(~badContent[i]);
    QByteArray hugeBlocks = good;
    hugeBlocks.replace(ResetTableAt(good) + 0x20, 8, QByteArray("\x00\x00\x00\x00\x00\x80\x00\x00", 8));
    QByteArray noWindow = good;
    noWindow.replace(good.indexOf("LZXC") + 0x0C, 4, QByteArray(4, '\0'));
    QByteArray hugeChunks = good;
    hugeChunks.replace(good.indexOf("ITSP") + 0x10, 4, QByteArray("\x00\x00\x00\xF0", 4));
    return {
        {"empty", QByteArray()},
        {"directory chunks of gigabytes", hugeChunks},
        {"compressed blocks of terabytes", hugeBlocks},
        {"compression window of nothing", noWindow},
        {"text", QByteArray("<html><body>not a help file</body></html>")},
        {"header only", good.left(96)},
        {"cut in half", good.left(good.size() / 2)},
        {"wrong signature", badMagic},
        {"scrambled directory", badDirectory},
        {"scrambled pages", badContent},
    };
}

TEST(DamagedHelpFiles, AreRefusedWithAMessageAndNoWindow) {
    // Both signatures must be found, or the damaged copies would change bytes at the wrong places.
    ASSERT_GT(BuiltHelpBytes().indexOf("PMGL"), 0);
    ASSERT_GT(ResetTableAt(BuiltHelpBytes()), 0);
    const TestDir dir;
    // Each case is written to its own .chm file and opened through HtmlHelp. No viewer comes back,
    // exactly one message naming that path is shown, and no help window is left visible.
    for (const auto& [name, bytes] : DamagedFiles()) {
        SCOPED_TRACE(name);
        const QString path = dir.write(QString::fromLatin1(name) + QStringLiteral(".chm"), bytes);
        TDialogScript script;
        EXPECT_EQ(HtmlHelp(nullptr, path, hhDisplayToc, 0), nullptr);
        EXPECT_EQ(script.Texts(),
                  QStringList{QStringLiteral("The help file '%1' is damaged or is not a compiled help file.").arg(path)});
        EXPECT_TRUE(OpenHelpWindows().isEmpty());
    }
}

TEST(DamagedHelpFiles, ADirectoryThatPointsBackAtItselfIsListedOnlySoFar) {
    QByteArray bytes = BuiltHelpBytes();
    const qsizetype listing = bytes.indexOf("PMGL");
    ASSERT_GT(listing, 0);
    // The 4-byte field at 0x10 of the listing starts as all ones. Zeroing it makes the listing
    // point back at itself.
    ASSERT_EQ(bytes.mid(listing + 0x10, 4), QByteArray("\xFF\xFF\xFF\xFF", 4));
    bytes.replace(listing + 0x10, 4, QByteArray(4, '\0'));
    const TestDir dir;
    const TChmFile file(dir.write("cycle.chm", bytes));
    const QStringList files = file.Files();
    // Following the cycle repeats names past 1000, yet the count stays at or below 100000, so the
    // reader stops instead of looping forever.
    EXPECT_GT(files.size(), 1000);
    EXPECT_LE(files.size(), 100000);
}

TEST(DamagedHelpFiles, AMissingFileIsNamedInTheMessage) {
    const TestDir dir;
    TDialogScript script;
    // A file that does not exist gets the "cannot be read" message, not the "damaged" one.
    EXPECT_EQ(HtmlHelp(nullptr, dir.file("gone.chm"), hhDisplayTopic, 0), nullptr);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("The help file '%1' cannot be read.").arg(dir.file("gone.chm"))});
}

} // namespace
