#pragma once

#include "platform/core/Component.h"
#include "platform/core/Errors.h"
#include "platform/ui/ApplicationErrors.h"
#include "shell/ApplicationObjects.h"
#include "shell/fmSplash.h"
#include "shell/VhApplicationInfo.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

// The progress window on screen, if any.
inline TfrmSplash* VisibleSplash() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* splash = qobject_cast<TfrmSplash*>(widget))
            return splash;
    return nullptr;
}

inline Qt::CursorShape CurrentCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// A data module whose creation handler fails, as when its database cannot be reached.
class TFailingModule : public TComponent {
public:
    TFailingModule() {
        RunCreationHandler([] { throw EDatabaseError("Cannot open database CFG"); });
    }
};

// Frees what the application took over from a test body while the body's own
// variables that refer to those objects still exist, so that freeing can clear
// them: declared after those variables, it ends before them, also on an early return.
class TFreeApplicationObjects {
public:
    TFreeApplicationObjects() = default;
    TFreeApplicationObjects(const TFreeApplicationObjects&) = delete;
    TFreeApplicationObjects& operator=(const TFreeApplicationObjects&) = delete;
    ~TFreeApplicationObjects() { Application().FreeAll(); }
};

// Frees what a test created through the application (objects referred to by the
// program's own variables) and clears the identity it set.
class ShellTest : public testing::Test {
protected:
    void TearDown() override {
        Application().FreeAll();
        VhApplicationInfo().SetLongName({});
        VhApplicationInfo().SetLongGroupName({});
    }
};
