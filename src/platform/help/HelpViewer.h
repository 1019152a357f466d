#pragma once

#include "platform/help/Sitemap.h"

#include <QHash>
#include <QMainWindow>
#include <QTextBrowser>

#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace help {

class TChmFile;

// Shows the pages of one help file: its own links, pictures and style sheets
// come from the file ("chm:/path" addresses); other addresses go to the desktop.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    THelpBrowser(const TChmFile& AFile, QWidget* AParent);
    QVariant loadResource(int AType, const QUrl& AName) override;

private:
    void FollowLink(const QUrl& AUrl);
    const TChmFile& FFile;
};

// The help window: contents and index beside the page, back, forward and home.
class THelpViewer : public QMainWindow {
    Q_OBJECT
public:
    // Takes the opened file over.
    THelpViewer(std::unique_ptr<TChmFile> AFile, QWidget* AParent);
    ~THelpViewer() override;

    QString FileName() const;
    // Shows the file's default topic.
    void DisplayTopic();
    // Shows the table of contents, and the default topic when no page is shown yet.
    void DisplayTableOfContents();
    // Shows the page at APath inside the file ("/html/a.htm#part").
    void ShowPage(const QString& APath);

private:
    void BuildContents();
    void FitContentsWidth();
    void FocusNavigationPage(int AIndex);
    void AddContents(QTreeWidgetItem* AParent, const QList<TSitemapEntry>& AEntries);
    void BuildIndex();
    void AddIndex(const QList<TSitemapEntry>& AEntries, int ALevel);
    QWidget* CreateIndexPage();
    void CreateToolBar();
    void SelectContentsItem(const QUrl& ASource);
    void FindInIndex(const QString& AText);
    void DisplayIndexEntry();
    QList<TSitemapEntry> ReadSitemap(const QString& APath) const;
    QString HomePage() const;

    std::unique_ptr<TChmFile> FFile;
    THelpBrowser* FBrowser;
    QTabWidget* FTabs;
    QTreeWidget* FContents;
    QLineEdit* FIndexSearch;
    QListWidget* FIndex;
    QHash<QString, QTreeWidgetItem*> FContentsByPage;
    QString FFirstContentsPage;
};

} // namespace help
