/*
 * Checks the connection-string helpers as plain text functions: reading a value by key or alias
 * without regard to case, masking every password, splitting a server address into host and port,
 * and refusing an unclosed quote. Each test runs a table of cases under SCOPED_TRACE, so a failure
 * names the input that broke. Refusals are compared by their full message text, so any change of
 * wording in the helpers has to be made here as well.
 */
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"

#include <gtest/gtest.h>

TEST(ConnectionString, ValueByNameOrAliasWithoutRegardToCase) {
    // The text has spaces around keys and values, a quoted password holding a semicolon, and an
    // entry with nothing after its equals sign. The cases expect trimmed values, the quotes
    // removed and the semicolon kept inside the quoted value.
    const QString text = QStringLiteral(
        "Provider=PostgreSQL; Server = db1,5433 ;Database=CFG;UID=alice;PWD=\"se;cret\";Integrated Security=");
    struct Case { const char* name; const char* expected; };
    // Most lookups go through an alias: Data Source reads Server, Initial Catalog reads Database,
    // User ID reads UID, Password reads PWD. A key present with an empty value and a key absent
    // altogether (Connect Timeout) both give an empty string.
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
    // Cases cover a plain password, a quoted one holding a semicolon whose quotes go with the
    // value, a string with no password left unchanged, and two password entries, one empty, where
    // each becomes five asterisks, so the mask shows neither length nor emptiness.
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

// The message of the database error that f throws; empty when none.
template <typename F>
static QString RefusalOf(F f) {
    // Only EDatabaseError is caught; any other exception leaves the lambda and fails the test.
    // Unlike DatabaseErrorOf, no failure is added when nothing is thrown.
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return QString();
}

TEST(ConnectionString, PortsOtherThanANumberFrom1To65535AreRefusedWithTheTextTyped) {
    struct Case { const char* source; const char* refusal; };
    // Every refused form gets the same sentence quoting the typed value, and its example keeps the
    // typed host with port 5432. The refused forms are letters, an empty port, 0, 65536 (one past
    // the maximum), a sign before the digits, and a second comma.
    const Case cases[] = {
        {"127.0.0.1,abc", "\"Data Source=127.0.0.1,abc\" has no valid port after the comma: write a number from 1 to "
                          "65535, as in \"Data Source=127.0.0.1,5432\"."},
        {"db1,", "\"Data Source=db1,\" has no valid port after the comma: write a number from 1 to 65535, as in "
                 "\"Data Source=db1,5432\"."},
        {"db1,0", "\"Data Source=db1,0\" has no valid port after the comma: write a number from 1 to 65535, as in "
                  "\"Data Source=db1,5432\"."},
        {"db1, 65536", "\"Data Source=db1, 65536\" has no valid port after the comma: write a number from 1 to "
                       "65535, as in \"Data Source=db1,5432\"."},
        {"db1,-5", "\"Data Source=db1,-5\" has no valid port after the comma: write a number from 1 to 65535, as in "
                   "\"Data Source=db1,5432\"."},
        {"db1,+5", "\"Data Source=db1,+5\" has no valid port after the comma: write a number from 1 to 65535, as in "
                   "\"Data Source=db1,5432\"."},
        {"db1,5432,1", "\"Data Source=db1,5432,1\" has no valid port after the comma: write a number from 1 to "
                       "65535, as in \"Data Source=db1,5432\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(RefusalOf([&] { ParseServerAddress(QString::fromLatin1(c.source)); }), QString::fromLatin1(c.refusal));
    }
    // Spaces around host and port are trimmed, 65535 is still accepted, and an address with no
    // comma gives port 0.
    const TServerAddress address = ParseServerAddress(QStringLiteral(" db1 , 65535 "));
    EXPECT_EQ(address.Host, QStringLiteral("db1"));
    EXPECT_EQ(address.Port, 65535);
    EXPECT_EQ(ParseServerAddress(QStringLiteral("db1")).Port, 0);
}

TEST(ConnectionString, AnUnclosedQuoteIsRefusedNamingTheEntryButNeverAPassword) {
    struct Case { const char* text; const char* refusal; };
    // For a password key (PWD) only the key is named. For any other key the message quotes the
    // entry only up to the next semicolon, so in the last case the swallowed Password=Sw0rdfish
    // never appears.
    const Case cases[] = {
        {"Provider=PostgreSQL;Initial Catalog=\"CFG;User ID=a",
         "The value of \"Initial Catalog\" in the connection string has an unclosed quote: Initial Catalog=\"CFG"},
        {"Provider=SQLite;Data Source='site.db",
         "The value of \"Data Source\" in the connection string has an unclosed quote: Data Source='site.db"},
        {"Provider=PostgreSQL;User ID=a;PWD=\"Sw0rdfish;Initial Catalog=CFG",
         "The value of \"PWD\" in the connection string has an unclosed quote."},
        // The quote of the catalog swallows the password: only the text up to it is shown.
        {"Provider=PostgreSQL;Database='CFG;Password=Sw0rdfish",
         "The value of \"Database\" in the connection string has an unclosed quote: Database='CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString refusal = RefusalOf([&] { CheckConnectionString(QString::fromLatin1(c.text)); });
        EXPECT_EQ(refusal, QString::fromLatin1(c.refusal));
        // DacEngineKind is expected to throw the very same message, so both entry points report a
        // bad string alike.
        EXPECT_EQ(RefusalOf([&] { DacEngineKind(QString::fromLatin1(c.text)); }), refusal);
    }
    // Quotes that are closed, double or single, pass the check.
    EXPECT_NO_THROW(CheckConnectionString(QStringLiteral("Provider=PostgreSQL;PWD=\"se;cret\";Data Source='h'")));
}
