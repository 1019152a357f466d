/*
 * Tests that the charge list's print, summary and about items follow the global ChargeListHooks.
 * An item is enabled only when its hook is set before the list is created, and triggering it
 * passes the current charge's key, the signed-on user and the primary agency's name. The fixture
 * clears the hooks after each test so they cannot carry over.
 */
#include "ChargeWindowsFixture.h"

#include "charges/ChargeListHooks.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

// The list window with hooks of the test's own, cleared after each test.
class ChargeListHookItems : public ChargeWindowsTest {
protected:
    void TearDown() override {
        ChargeListHooks = {};
        ChargeWindowsTest::TearDown();
    }

    // The names of the about and report items that can be chosen.
    static QStringList EnabledItems() {
        QStringList names;
        for (const char* name : {"Print1", "Summary1", "AboutFI1"})
            if (Child<QAction>(frmCfgChargeList, name)->isEnabled())
                names << QLatin1String(name);
        return names;
    }
};

TEST_P(ChargeListHookItems, AnItemIsEnabledOnlyWhenItsHookIsSet) {
    ChargeListHooks.ShowAbout = [] {};
    ShowList();
    EXPECT_EQ(EnabledItems(), QStringList{"AboutFI1"});
    // Freed and created again so the new list is built against the new hooks.
    FreeChargeModulesAndWindows();

    ChargeListHooks = {};
    ChargeListHooks.PreviewDetail = [](const QString&, const QString&, const QString&) {};
    ChargeListHooks.PreviewSummary = [](const QString&, const QString&) {};
    ShowList();
    EXPECT_EQ(EnabledItems(), (QStringList{"Print1", "Summary1"}));
}

TEST_P(ChargeListHookItems, ItemsHandTheirHooksTheCurrentChargeTheUserAndTheAgency) {
    QStringList calls;
    ChargeListHooks.ShowAbout = [&calls] { calls << "about"; };
    ChargeListHooks.PreviewDetail = [&calls](const QString& AKey, const QString& AUser, const QString& AAgency) {
        calls << QStringList{"detail", AKey, AUser, AAgency}.join('|');
    };
    ChargeListHooks.PreviewSummary = [&calls](const QString& AUser, const QString& AAgency) {
        calls << QStringList{"summary", AUser, AAgency}.join('|');
    };
    ShowList();
    ASSERT_TRUE(Charges()->Locate("FSN", "790.01"));
    for (const char* name : {"Print1", "Summary1", "AboutFI1"})
        Child<QAction>(frmCfgChargeList, name)->trigger();
    // The agency name arrives without the trailing spaces the fixture stored with it.
    EXPECT_EQ(calls, (QStringList{"detail|K3|clerk|CORAL HAVEN POLICE", "summary|clerk|CORAL HAVEN POLICE", "about"}));
}

INSTANTIATE_ENGINE_TESTS(ChargeListHookItems);

} // namespace
