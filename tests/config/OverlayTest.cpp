#include "config/VarnholtCfg.h"

#include <gtest/gtest.h>

TEST(ConnectionStringOverlay, ReplacesAppendsAndRemovesEntries) {
    const struct {
        const char* base;
        const char* overlay;
        const char* expected;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=CFG",
         "Integrated Security=;User ID=clerk;Initial Catalog=CAD",
         "Provider=SQLOLEDB.1;Initial Catalog=CAD;User ID=clerk"},
        {"A=1;Integrated Security=SSPI;B=2", "Integrated Security=", "A=1;B=2"},
        {"A=1;B=2", "X=1", "A=1;B=2;X=1"},
        {"Provider=P;Initial Catalog=CFG;X=1", "INITIAL CATALOG=CAD", "Provider=P;INITIAL CATALOG=CAD;X=1"},
        // An empty overlay keeps every entry; only a trailing separator goes.
        {";A=1;;B=2;", "", ";A=1;;B=2"},
        {"", "", ""},
        {"", "User ID=clerk", ";User ID=clerk"},
        // The first overlay entry of a name gives the value for all of them.
        {"A=1", "B=2;b=3", "A=1;b=2"},
        {"A=1;a=2", "A=", "a=2"},
        {"A=1", "Missing=", "A=1"},
        // Names are not trimmed and values may hold "=".
        {"Password=x", "Password=a=b", "Password=a=b"},
        {" A=1", "A=2", " A=1;A=2"},
        {"A=1;noequals;B=2", "=v", "A=1;=v;B=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.overlay);
        EXPECT_EQ(ApplyConnectionStringOverlay(c.base, c.overlay), QString::fromLatin1(c.expected));
    }
}
