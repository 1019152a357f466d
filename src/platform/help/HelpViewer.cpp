/*
 * Builds the help window for one opened compiled help file: a text browser that takes every "chm:"
 * address from the file, beside tabs holding a contents tree and a keyword index read from the
 * file's sitemaps. Pages are addressed as chm URLs whose path comes from NormalisedChmPath and
 * whose fragment is the part after '#'. The contents tree is indexed by lower-cased page path, so
 * the selection follows the browser whether the page changed by a click in the tree, a link, back,
 * forward or the index. The browser reads through a reference to the TChmFile that the viewer
 * holds in FFile.
 */
#include "platform/help/HelpViewer.h"

#include "platform/help/ChmFile.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStringDecoder>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace help {

namespace {

// Only addresses with this scheme are read from the file; FollowLink hands any other to the
// desktop and loadResource refuses it.
const QString kScheme = QStringLiteral("chm");

// Splits at the first '#': "/html/a.htm#part" gives the path NormalisedChmPath("/html/a.htm") and
// the fragment "part"; without '#' no fragment is set.
QUrl PageUrl(const QString& APath) {
    QUrl url;
    url.setScheme(kScheme);
    const qsizetype hash = APath.indexOf(QLatin1Char('#'));
    url.setPath(NormalisedChmPath(hash < 0 ? APath : APath.left(hash)));
    if (hash >= 0)
        url.setFragment(APath.mid(hash + 1));
    return url;
}

QString PageText(const QByteArray& AData) {
    // Uses the charset that the page's bytes declare and falls back to UTF-8 when none is found.
    QStringDecoder decoder(QStringConverter::encodingForHtml(AData).value_or(QStringConverter::Utf8));
    return decoder.decode(AData);
}

QString MissingPage(const QString& AMessage) {
    // Escaped so that an error text containing '<' or '&' shows as written rather than as markup.
    return QStringLiteral("<html><body><h3>This page cannot be shown</h3><p>%1</p></body></html>")
        .arg(AMessage.toHtmlEscaped());
}

} // namespace

THelpBrowser::THelpBrowser(const TChmFile& AFile, QWidget* AParent) : QTextBrowser(AParent), FFile(AFile) {
    setObjectName(QStringLiteral("hbPage"));
    // With Qt's own link following off, every click goes through FollowLink, which chooses between
    // the file and the desktop.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpBrowser::FollowLink);
}

void THelpBrowser::FollowLink(const QUrl& AUrl) {
    // A relative link is resolved against the page shown, so "b.htm" clicked on chm:/html/a.htm
    // opens chm:/html/b.htm.
    const QUrl url = AUrl.isRelative() ? source().resolved(AUrl) : AUrl;
    if (url.scheme() == kScheme)
        setSource(url);
    else
        QDesktopServices::openUrl(url);
}

QVariant THelpBrowser::loadResource(int AType, const QUrl& AName) {
    // Resources named relative to the page (pictures, style sheets) are resolved the same way as
    // clicked links.
    const QUrl url = AName.isRelative() ? source().resolved(AName) : AName;
    // The base loader is never asked, so nothing outside the file is loaded into a page.
    if (url.scheme() != kScheme)
        return {};
    try {
        const QByteArray data = FFile.Read(url.path());
        if (AType == QTextDocument::HtmlResource)
            return PageText(data);
        if (AType == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(data);
        // Pictures and other kinds are handed over as raw bytes for Qt to decode.
        return data;
    } catch (const EHelpFileError& error) {
        // A page that cannot be read becomes an error page; any other kind of resource yields an
        // empty result.
        return AType == QTextDocument::HtmlResource ? QVariant(MissingPage(error.Message())) : QVariant();
    }
}

THelpViewer::THelpViewer(std::unique_ptr<TChmFile> AFile, QWidget* AParent)
    : QMainWindow(AParent, Qt::Window), FFile(std::move(AFile)) {
    // The widgets are created before BuildContents, BuildIndex and CreateToolBar, which fill them
    // or connect to FBrowser.
    setObjectName(QStringLiteral("frmHelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a title in the file, the window shows the file's name without its directory.
    setWindowTitle(FFile->Title().isEmpty() ? QFileInfo(FFile->FileName()).fileName() : FFile->Title());
    FBrowser = new THelpBrowser(*FFile, this);
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("pcNavigation"));
    FContents = new QTreeWidget(FTabs);
    FContents->setObjectName(QStringLiteral("tvContents"));
    FContents->setHeaderHidden(true);
    FTabs->addTab(FContents, QStringLiteral("Contents"));
    FTabs->addTab(CreateIndexPage(), QStringLiteral("Index"));
    connect(FTabs, &QTabWidget::currentChanged, this, &THelpViewer::FocusNavigationPage);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(FTabs);
    splitter->addWidget(FBrowser);
    // Only the page widens when the window grows; 240 + 720 matches the 960 pixels of the initial
    // width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 720});
    setCentralWidget(splitter);
    CreateToolBar();
    BuildContents();
    BuildIndex();
    connect(FContents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* AItem) {
        const QString page = AItem->data(0, Qt::UserRole).toString();
        if (!page.isEmpty())
            ShowPage(page);
    });
    // A single click is forwarded as an activation, so it opens the page just as Enter or a double
    // click does.
    connect(FContents, &QTreeWidget::itemClicked, FContents, &QTreeWidget::itemActivated);
    // Keeps the tree's selection on the page shown, however it was reached.
    connect(FBrowser, &QTextBrowser::sourceChanged, this, &THelpViewer::SelectContentsItem);
    resize(960, 640);
}

THelpViewer::~THelpViewer() = default;

QString THelpViewer::FileName() const {
    return FFile->FileName();
}

QWidget* THelpViewer::CreateIndexPage() {
    auto* page = new QWidget(FTabs);
    FIndexSearch = new QLineEdit(page);
    FIndexSearch->setObjectName(QStringLiteral("edIndexSearch"));
    FIndexSearch->setPlaceholderText(QStringLiteral("Type the keyword to find"));
    FIndex = new QListWidget(page);
    FIndex->setObjectName(QStringLiteral("lbIndex"));
    auto* display = new QPushButton(QStringLiteral("&Display"), page);
    display->setObjectName(QStringLiteral("btnDisplay"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FIndexSearch);
    layout->addWidget(FIndex);
    layout->addWidget(display, 0, Qt::AlignRight);
    // textEdited fires only for typing, not when the text is set by code, so the index moves as
    // the user types.
    connect(FIndexSearch, &QLineEdit::textEdited, this, &THelpViewer::FindInIndex);
    // Enter, activating a row and the button all open the current row through DisplayIndexEntry.
    connect(FIndexSearch, &QLineEdit::returnPressed, this, &THelpViewer::DisplayIndexEntry);
    connect(FIndex, &QListWidget::itemActivated, this, &THelpViewer::DisplayIndexEntry);
    connect(display, &QPushButton::clicked, this, &THelpViewer::DisplayIndexEntry);
    return page;
}

void THelpViewer::CreateToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("tbNavigation"));
    bar->setMovable(false);
    QAction* back = bar->addAction(QStringLiteral("Back"), FBrowser, &QTextBrowser::backward);
    back->setObjectName(QStringLiteral("actBack"));
    back->setShortcut(QKeySequence::Back);
    // The history is empty when the window opens; the browser's availability signals enable the
    // actions later.
    back->setEnabled(false);
    connect(FBrowser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QAction* forward = bar->addAction(QStringLiteral("Forward"), FBrowser, &QTextBrowser::forward);
    forward->setObjectName(QStringLiteral("actForward"));
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    connect(FBrowser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    bar->addAction(QStringLiteral("Home"), this, &THelpViewer::DisplayTopic)->setObjectName(QStringLiteral("actHome"));
}

QList<TSitemapEntry> THelpViewer::ReadSitemap(const QString& APath) const {
    // An empty name means the file declares no contents or index; nothing is read.
    if (APath.isEmpty())
        return {};
    try {
        return ParseSitemap(FFile->Read(APath));
    } catch (const EHelpFileError&) {
        // A file without a readable contents or index is still shown, page by page.
        return {};
    }
}

void THelpViewer::BuildContents() {
    AddContents(nullptr, ReadSitemap(FFile->ContentsFile()));
    // Measured after every item is added and before the top level is unfolded.
    FitContentsWidth();
    FContents->expandToDepth(0);
}

// The pane is kept wide enough for its longest entry, also one the user has yet
// to unfold, so that no title is ever cut short.
void THelpViewer::FitContentsWidth() {
    // The width hint counts only unfolded items, so the whole tree is opened for the measurement
    // and folded again after it.
    FContents->expandAll();
    const QAbstractItemView* view = FContents;
    // A negative hint is taken as zero; e.g. entries 300, scroll bar 16 and frame 1 give a minimum
    // width of 318.
    const int entries = qMax(0, view->sizeHintForColumn(0));
    const int scrollBar = FContents->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FContents);
    FContents->setMinimumWidth(entries + scrollBar + 2 * FContents->frameWidth());
    FContents->collapseAll();
}

void THelpViewer::AddContents(QTreeWidgetItem* AParent, const QList<TSitemapEntry>& AEntries) {
    for (const TSitemapEntry& entry : AEntries) {
        auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(FContents);
        // An entry without a name shows its page path instead.
        item->setText(0, entry.Name.isEmpty() ? entry.Local : entry.Name);
        // An entry without a page stays in the tree as a heading but has no data, so activating it
        // does nothing.
        if (!entry.Local.isEmpty()) {
            const QString page = PageUrl(entry.Local).path();
            item->setData(0, Qt::UserRole, entry.Local);
            // The key is the path part of PageUrl, lower-cased and without a fragment, matching
            // the lookup in SelectContentsItem; a later entry for the same page replaces an
            // earlier one.
            FContentsByPage.insert(page.toLower(), item);
            // The first page in tree order, parents before children, stands in for a missing
            // default topic.
            if (FFirstContentsPage.isEmpty())
                FFirstContentsPage = entry.Local;
        }
        AddContents(item, entry.Children);
    }
}

void THelpViewer::BuildIndex() {
    AddIndex(ReadSitemap(FFile->IndexFile()), 0);
}

void THelpViewer::AddIndex(const QList<TSitemapEntry>& AEntries, int ALevel) {
    for (const TSitemapEntry& entry : AEntries) {
        // Nested keywords become one flat list, indented four spaces per level; FindInIndex trims
        // that indent before comparing.
        auto* item = new QListWidgetItem(QString(ALevel * 4, QLatin1Char(' ')) + entry.Name, FIndex);
        item->setData(Qt::UserRole, entry.Local);
        AddIndex(entry.Children, ALevel + 1);
    }
}

QString THelpViewer::HomePage() const {
    // The default topic, else the first contents page, else empty, which ShowPage turns into a
    // message.
    return FFile->DefaultTopic().isEmpty() ? FFirstContentsPage : FFile->DefaultTopic();
}

void THelpViewer::DisplayTopic() {
    ShowPage(HomePage());
}

void THelpViewer::DisplayTableOfContents() {
    FTabs->setCurrentWidget(FContents);
    // Leaves a page the user already opened in place.
    if (FBrowser->source().isEmpty())
        DisplayTopic();
}

void THelpViewer::FocusNavigationPage(int AIndex) {
    if (FTabs->widget(AIndex) == FContents)
        FContents->setFocus();
    else
        FIndexSearch->setFocus();
}

void THelpViewer::ShowPage(const QString& APath) {
    if (APath.isEmpty())
        FBrowser->setHtml(MissingPage(QStringLiteral("The help file names no first page.")));
    else
        FBrowser->setSource(PageUrl(APath), QTextDocument::HtmlResource);
}

void THelpViewer::SelectContentsItem(const QUrl& ASource) {
    // Looks up by path only, so a jump within a page keeps its item; a page not in the tree leaves
    // the selection as it is.
    if (QTreeWidgetItem* item = FContentsByPage.value(ASource.path().toLower()))
        FContents->setCurrentItem(item);
}

// The first keyword that begins with the text typed, as in a printed index.
void THelpViewer::FindInIndex(const QString& AText) {
    // The typed text is trimmed too, so leading blanks are ignored; an empty text matches the
    // first row.
    const QString text = AText.trimmed();
    for (int row = 0; row < FIndex->count(); ++row)
        if (FIndex->item(row)->text().trimmed().startsWith(text, Qt::CaseInsensitive)) {
            FIndex->setCurrentRow(row);
            FIndex->scrollToItem(FIndex->item(row), QAbstractItemView::PositionAtTop);
            return;
        }
}

void THelpViewer::DisplayIndexEntry() {
    // Does nothing with no current row or with a keyword that names no page.
    if (const QListWidgetItem* item = FIndex->currentItem(); item && !item->data(Qt::UserRole).toString().isEmpty())
        ShowPage(item->data(Qt::UserRole).toString());
}

} // namespace help
