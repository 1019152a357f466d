/*
 * Scans SQL text one character at a time. Quoted strings, quoted identifiers, line and block
 * comments and dollar-quoted bodies are each stepped over as one unit, so nothing inside them is
 * read as code. SkipLength measures such a unit. Walk builds on it and reports each ":Name"
 * parameter to one callback and every other code character to another. ParamNames and RenderParams
 * collect and replace parameters through Walk. TopLevelOrderBy and FirstTableAfterFrom count
 * parenthesis depth in the code callback to find keywords at the outer level, while StripTrailing
 * calls SkipLength directly so it can tell comments from strings.
 */
#include "platform/dac/SqlText_p.h"

namespace DacSql {
namespace {

bool IsIdentStart(QChar ch) { return ch.isLetter() || ch == u'_'; }
bool IsIdentChar(QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; }

// Length of the quoted string, comment or dollar-quoted body that starts at i;
// 0 when none starts there. An unterminated one runs to the end of the text.
qsizetype SkipLength(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    const QChar ch = s.at(i);
    // Length from i to just past the first closing text at or after from, or to the end of the
    // text when there is none. For "-- x\nSELECT" at i = 0, the "\n" is at 4, so this gives 5 and
    // the newline goes with the comment.
    auto until = [&](const QString& closing, qsizetype from) {
        const qsizetype end = s.indexOf(closing, from);
        return (end < 0 ? n : end + closing.size()) - i;
    };
    // Single quotes make a string and double quotes an identifier. Both end at the first lone
    // quote, so 'it''s' is one unit of 7 characters.
    if (ch == u'\'' || ch == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s.at(j) == ch) {
                if (j + 1 < n && s.at(j + 1) == ch) {  // doubled quote inside
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return n - i;
    }
    if (ch == u'-' && i + 1 < n && s.at(i + 1) == u'-')
        return until(QStringLiteral("\n"), i + 2);
    if (ch == u'/' && i + 1 < n && s.at(i + 1) == u'*')
        return until(QStringLiteral("*/"), i + 2);
    // A "$" right after an identifier character belongs to a word. The tag is "$$" or "$name$",
    // and the body ends at the next copy of that same tag. A "$" with no closing "$" after its
    // tag, such as in "$1", falls through to 0.
    if (ch == u'$' && !(i > 0 && IsIdentChar(s.at(i - 1)))) {
        qsizetype j = i + 1;
        if (j < n && IsIdentStart(s.at(j)))
            while (j < n && IsIdentChar(s.at(j)))
                ++j;
        if (j < n && s.at(j) == u'$') {
            const QString tag = s.mid(i, j + 1 - i);
            return until(tag, j + 1);
        }
    }
    return 0;
}

// Calls onParam(start, length, name) for each parameter; the walk is shared by
// every function below that must not look inside quotes or comments.
template <typename OnParam, typename OnCode>
void Walk(const QString& s, OnParam onParam, OnCode onCode) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skip = SkipLength(s, i);
        if (skip > 0) {
            i += skip;
            continue;
        }
        const QChar ch = s.at(i);
        // "::" is stepped over whole so its second colon does not start a parameter, as in
        // x::text. A ":" not followed by a letter or "_" is passed to onCode like any other
        // character.
        if (ch == u':') {
            if (i + 1 < n && s.at(i + 1) == u':') {  // a cast
                i += 2;
                continue;
            }
            if (i + 1 < n && IsIdentStart(s.at(i + 1))) {
                qsizetype j = i + 2;
                while (j < n && IsIdentChar(s.at(j)))
                    ++j;
                // The start is at the colon, the length includes it and the name leaves it out.
                // For ":Id," at 0 this gives (0, 3, "Id").
                onParam(i, j - i, s.mid(i + 1, j - i - 1));
                i = j;
                continue;
            }
        }
        onCode(i);
        ++i;
    }
}

int IndexOfName(const QStringList& names, const QString& name) {
    for (int k = 0; k < names.size(); ++k)
        if (names.at(k).compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

// True only when word stands at i as a whole word, with no identifier character just before or
// after it, so ORDERS and REORDER do not match ORDER.
bool WordAt(const QString& s, qsizetype i, QLatin1StringView word) {
    if (i + word.size() > s.size() || (i > 0 && IsIdentChar(s.at(i - 1))))
        return false;
    if (QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    return i + word.size() == s.size() || !IsIdentChar(s.at(i + word.size()));
}

}  // namespace

QStringList ParamNames(const QString& sql) {
    QStringList names;
    Walk(sql, [&](qsizetype, qsizetype, const QString& name) {
        if (IndexOfName(names, name) < 0)
            names.append(name);
    }, [](qsizetype) {});
    return names;
}

// Code between parameters is copied unchanged and each parameter becomes placeholder(index). A
// repeated name gets its first index again. With a placeholder of "$" and i + 1, "a=:X or b=:x and
// c=:Y" becomes "a=$1 or b=$1 and c=$2".
QString RenderParams(const QString& sql, const std::function<QString(int)>& placeholder) {
    QStringList names;
    QString result;
    result.reserve(sql.size() + 16);
    qsizetype copied = 0;
    Walk(sql, [&](qsizetype start, qsizetype length, const QString& name) {
        int index = IndexOfName(names, name);
        if (index < 0) {
            index = int(names.size());
            names.append(name);
        }
        result += QStringView(sql).mid(copied, start - copied);
        result += placeholder(index);
        copied = start + length;
    }, [](qsizetype) {});
    result += QStringView(sql).mid(copied);
    return result;
}

QString StripTrailing(const QString& sql) {
    // Strings and dollar-quoted bodies count as code, while comments do not. "SELECT 1; -- done"
    // keeps "SELECT 1", and text with no code at all leaves -1 and so an empty result.
    qsizetype lastCode = -1;  // end of the last character that is neither blank, comment nor ";"
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skip = SkipLength(sql, i);
        const QChar ch = sql.at(i);
        const bool comment = skip > 0 && (ch == u'-' || ch == u'/');
        if (skip > 0) {
            if (!comment)
                lastCode = i + skip;
            i += skip;
            continue;
        }
        if (!ch.isSpace() && ch != u';')
            lastCode = i + 1;
        ++i;
    }
    return sql.left(qMax<qsizetype>(lastCode, 0));
}

// Each match at depth 0 overwrites found, so the last one is returned. An ORDER BY inside a
// subquery's parentheses is not counted. 5 is the length of ORDER, and the blanks skipped before
// BY may include line breaks.
qsizetype TopLevelOrderBy(const QString& sql) {
    qsizetype found = -1;
    int depth = 0;
    Walk(sql, [](qsizetype, qsizetype, const QString&) {}, [&](qsizetype i) {
        const QChar ch = sql.at(i);
        if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        else if (depth == 0 && WordAt(sql, i, QLatin1StringView("ORDER"))) {
            qsizetype j = i + 5;
            while (j < sql.size() && sql.at(j).isSpace())
                ++j;
            if (WordAt(sql, j, QLatin1StringView("BY")))
                found = i;
        }
    });
    return found;
}

QString FirstTableAfterFrom(const QString& sql) {
    qsizetype from = -1;
    int depth = 0;
    // Only the first top-level FROM is kept. A FROM inside a parenthesised subquery is passed over
    // by the depth count.
    Walk(sql, [](qsizetype, qsizetype, const QString&) {}, [&](qsizetype i) {
        const QChar ch = sql.at(i);
        if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        else if (from < 0 && depth == 0 && WordAt(sql, i, QLatin1StringView("FROM")))
            from = i + 4;
    });
    if (from < 0)
        return QString();
    qsizetype i = from;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    // The name runs over identifier characters, dots and double-quoted parts, with their quotes
    // kept, so 'FROM main."My Table" t' gives 'main."My Table"'. A "(" right after FROM ends it at
    // once and gives "".
    while (i < sql.size()) {
        const QChar ch = sql.at(i);
        if (ch == u'"') {
            i += SkipLength(sql, i);
            continue;
        }
        if (!IsIdentChar(ch) && ch != u'.')
            break;
        ++i;
    }
    return sql.mid(start, i - start);
}

}  // namespace DacSql
