#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace help {

// One entry of a help file's table of contents or index: its title, the topic
// it opens (empty for a heading without a page) and the entries below it.
struct TSitemapEntry {
    QString Name;
    QString Local;
    QList<TSitemapEntry> Children;
};

// The entries of a sitemap (the HTML lists of .hhc and .hhk files). Damaged
// text yields what can be read of it; nesting deeper than a few dozen levels is
// flattened.
QList<TSitemapEntry> ParseSitemap(const QByteArray& AText);

} // namespace help
