/*
 * Reads contents and index sitemaps with a tolerant tag scanner: ParseSitemap cuts the text at
 * each '<' ... '>' pair, ParseTag splits a tag into a lower-case name and its attributes, and
 * TSitemapBuilder turns the stream of ul, object and param tags into a tree. Text between tags and
 * tags of other names are ignored. The builder keeps a stack of open lists and the entry being
 * filled; closing tags that do not match and very deep nesting are absorbed rather than rejected.
 */
#include "platform/help/Sitemap.h"

#include <QHash>

namespace help {

namespace {

// Once more than this many lists are open, a further list adds to the one already open, bounding
// the depth of the tree and of any recursion over it.
constexpr qsizetype kMaxDepth = 32;

struct TTag {
    QByteArray Name; // lower case, "/ul" for a closing tag
    QHash<QByteArray, QString> Attributes; // names in lower case
};

// Only these six entities are decoded; other numeric entities stay as written.
QString DecodeEntities(const QByteArray& AText) {
    QString text = QString::fromUtf8(AText);
    static const QList<std::pair<QString, QString>> named{
        {QStringLiteral("&lt;"), QStringLiteral("<")},    {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")}, {QStringLiteral("&#39;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},  {QStringLiteral("&amp;"), QStringLiteral("&")}};
    for (const auto& [entity, character] : named)
        text.replace(entity, character, Qt::CaseInsensitive);
    return text;
}

bool IsBlank(char AChar) {
    return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n';
}

// Name="value", name='value', name=value or a bare name, from AAt on.
void ReadAttributes(const QByteArray& AText, qsizetype AAt, TTag& ATag) {
    const qsizetype size = AText.size();
    while (AAt < size) {
        while (AAt < size && IsBlank(AText[AAt]))
            ++AAt;
        const qsizetype nameStart = AAt;
        while (AAt < size && !IsBlank(AText[AAt]) && AText[AAt] != '=')
            ++AAt;
        const QByteArray name = AText.mid(nameStart, AAt - nameStart).toLower();
        while (AAt < size && IsBlank(AText[AAt]))
            ++AAt;
        QByteArray value;
        if (AAt < size && AText[AAt] == '=') {
            ++AAt;
            while (AAt < size && IsBlank(AText[AAt]))
                ++AAt;
            // The quote is 0 for an unquoted value, which then ends at the next blank; a quoted
            // one ends at the same quote or, if unclosed, at the tag's end.
            const char quote = AAt < size && (AText[AAt] == '"' || AText[AAt] == '\'') ? AText[AAt] : 0;
            const qsizetype valueStart = quote ? AAt + 1 : AAt;
            qsizetype valueEnd = valueStart;
            while (valueEnd < size && (quote ? AText[valueEnd] != quote : !IsBlank(AText[valueEnd])))
                ++valueEnd;
            value = AText.mid(valueStart, valueEnd - valueStart);
            AAt = quote && valueEnd < size ? valueEnd + 1 : valueEnd;
        }
        // An empty name, as left by a stray '=', is dropped together with its value.
        if (!name.isEmpty())
            ATag.Attributes.insert(name, DecodeEntities(value));
    }
}

TTag ParseTag(const QByteArray& AText) {
    TTag tag;
    qsizetype at = 0;
    // The name runs to the first blank, so "/UL" gives "/ul".
    while (at < AText.size() && !IsBlank(AText[at]))
        ++at;
    tag.Name = AText.left(at).toLower();
    ReadAttributes(AText, at, tag);
    return tag;
}

// Builds the tree as the tags come: a list opens below the last entry, an
// object describes the next entry of the list that is open.
class TSitemapBuilder {
public:
    // The roots are always at the bottom of the stack; "/ul" never removes them, so a stray
    // closing list is ignored.
    TSitemapBuilder() { FOpen.append(&FRoots); }

    void Take(const TTag& ATag) {
        if (ATag.Name == "ul")
            OpenList();
        else if (ATag.Name == "/ul" && FOpen.size() > 1)
            FOpen.removeLast();
        else if (ATag.Name == "object")
            FEntry = TSitemapEntry();
        else if (ATag.Name == "param")
            TakeParam(ATag);
        else if (ATag.Name == "/object")
            CloseEntry();
    }

    // Moves the roots out, so the builder yields its result once.
    QList<TSitemapEntry> Result() { return std::move(FRoots); }

private:
    void OpenList() {
        QList<TSitemapEntry>* open = FOpen.last();
        // A list opened before its list has any entry, or past kMaxDepth, adds to the same list,
        // keeping its entries at that level.
        FOpen.append(open->isEmpty() || FOpen.size() > kMaxDepth ? open : &open->last().Children);
    }
    void TakeParam(const TTag& ATag) {
        // Parameter names are compared in any case, so "Name" and "name" both count.
        const QString name = ATag.Attributes.value("name").toLower();
        const QString value = ATag.Attributes.value("value");
        // An index keyword may list several topics; the first of each kind counts.
        if (name == QLatin1String("name") && FEntry.Name.isEmpty())
            FEntry.Name = value;
        else if (name == QLatin1String("local") && FEntry.Local.isEmpty())
            FEntry.Local = value;
    }
    void CloseEntry() {
        // An object with neither a name nor a page adds nothing; entries join the list open when
        // the object closes.
        if (!FEntry.Name.isEmpty() || !FEntry.Local.isEmpty())
            FOpen.last()->append(FEntry);
        FEntry = TSitemapEntry();
    }

    QList<TSitemapEntry> FRoots;
    QList<QList<TSitemapEntry>*> FOpen;
    TSitemapEntry FEntry;
};

} // namespace

QList<TSitemapEntry> ParseSitemap(const QByteArray& AText) {
    TSitemapBuilder builder;
    for (qsizetype at = AText.indexOf('<'); at >= 0;) {
        const qsizetype end = AText.indexOf('>', at + 1);
        // A '<' with no later '>' ends the scan, keeping the entries read so far.
        if (end < 0)
            break;
        // Trimmed first, so "< ul >" still yields the name "ul".
        builder.Take(ParseTag(AText.mid(at + 1, end - at - 1).trimmed()));
        at = AText.indexOf('<', end + 1);
    }
    return builder.Result();
}

} // namespace help
