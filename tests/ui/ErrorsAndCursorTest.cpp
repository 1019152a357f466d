/*
 * Tests two error and cursor helpers. TBusyCursor shows the wait cursor for its lifetime, nests,
 * and gives back the previous override cursor even when an exception leaves its scope.
 * HandleException turns any error into an error box with OK only. For a database error with two
 * messages, the plain sentence comes first and the engine's words follow after a blank line.
 * RunCreationHandler runs a handler and shows an error it throws instead of passing it on.
 */
#include "platform/core/Errors.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/Dialogs.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

Qt::CursorShape CurrentCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

TEST(BusyCursor, ShowsTheHourglassAndRestoresThePreviousCursorAlsoAfterAnError) {
    // A pointing-hand cursor is set first so that the test can see it restored, rather than just
    // cleared.
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    try {
        TBusyCursor busy;
        EXPECT_EQ(CurrentCursor(), Qt::WaitCursor);
        {
            // The nested cursor ending must leave the outer wait cursor in place.
            TBusyCursor nested;
        }
        EXPECT_EQ(CurrentCursor(), Qt::WaitCursor);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CurrentCursor(), Qt::PointingHandCursor);
    // Removes the cursor the test pushed, leaving the override stack empty.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ApplicationErrors, ShowsTheMessageOfAnyErrorInAnErrorBox) {
    TDialogScript script;
    HandleException(EDatabaseError("Cannot connect to the server"));
    HandleException(std::runtime_error("bad thing"));
    HandleException(EDatabaseError(TDbErrorKind::Duplicate, "A record with the same key already exists.",
                                   "UNIQUE constraint failed: Item.Id"));
    ASSERT_EQ(script.Messages().size(), 3);
    EXPECT_EQ(script.Messages()[0].Type, mtError);
    EXPECT_EQ(script.Messages()[0].Buttons, mbOK);
    // A database error's plain sentence comes first, the engine's words below it.
    EXPECT_EQ(script.Texts(), (QStringList{"Cannot connect to the server", "bad thing",
                                           "A record with the same key already exists.\n\n"
                                           "UNIQUE constraint failed: Item.Id"}));
}

TEST(ApplicationErrors, CreationHandlerErrorIsShownAndGoesNoFurther) {
    TDialogScript script;
    bool ran = false;
    RunCreationHandler([&] { ran = true; });
    // The thrown Exception is caught and shown, so nothing leaves RunCreationHandler.
    EXPECT_NO_THROW(RunCreationHandler([] { throw Exception("Table CHARGES not found"); }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(script.Texts(), QStringList{"Table CHARGES not found"});
}

} // namespace
