#include "platform/dac/ConnectionString.h"

#include <gtest/gtest.h>

TEST(ConnectionString, ValueByNameOrAliasWithoutRegardToCase) {
    const QString text = QStringLiteral(
        "Provider=PostgreSQL; Server = db1,5433 ;Database=CFG;UID=alice;PWD=\"se;cret\";Integrated Security=");
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"provider", "PostgreSQL"},     {"Data Source", "db1,5433"}, {"INITIAL CATALOG", "CFG"},
        {"User ID", "alice"},           {"Password", "se;cret"},     {"Integrated Security", ""},
        {"Connect Timeout", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionStringValue(text, QString::fromLatin1(c.name)), QString::fromLatin1(c.expected));
    }
}

TEST(ConnectionString, MaskHidesEveryPassword) {
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"Provider=PostgreSQL;User ID=a;Password=s3cret", "Provider=PostgreSQL;User ID=a;Password=*****"},
        {"pwd='x;y';Data Source=h", "pwd=*****;Data Source=h"},
        {"Provider=SQLite;Data Source=cfg.db", "Provider=SQLite;Data Source=cfg.db"},
        {"Password=;PASSWORD=b", "Password=*****;PASSWORD=*****"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MaskConnectionString(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected));
    }
}
