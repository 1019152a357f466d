/*
 * Checks that the charge list's Help item, on F1, asks the application help for its contents, with
 * the help file path taken from the site's HelpPath. A hook records each request and clears
 * ACallHelp so no real help opens; the hook and the help file are reset before the check.
 */
#include "ChargeWindowsFixture.h"
#include "platform/ui/ApplicationHelp.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

using ChargeListHelp = ChargeWindowsTest;

// F1 and "&Help" ask the application's help for its contents, on the help
// file in the site's help folder.
TEST_P(ChargeListHelp, HelpAsksForTheContentsOfTheSitesHelpFile) {
    QList<std::pair<quint16, quintptr>> requests;
    apphelp::SetOnHelp([&requests](quint16 ACommand, quintptr AData, bool& ACallHelp) {
        requests.append({ACommand, AData});
        ACallHelp = false;
        return true;
    });
    CreateAll("[Paths]\r\nHelpPath=/site/help/\r\n");
    EXPECT_EQ(apphelp::HelpFile(), QStringLiteral("/site/help/VarnholtKXR_Charge_Configuration.chm"));
    auto* item = Child<QAction>(frmCfgChargeList, "miHelp");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "&Help");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    apphelp::SetOnHelp({});
    apphelp::SetHelpFile(QString());
    EXPECT_EQ(requests, (QList<std::pair<quint16, quintptr>>{{apphelp::HELP_CONTENTS, 0}}));
}

INSTANTIATE_ENGINE_TESTS(ChargeListHelp);

}  // namespace
