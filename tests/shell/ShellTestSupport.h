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

// Frees what a test created through the application and clears the identity it set.
class ShellTest : public testing::Test {
protected:
    void TearDown() override {
        Application().FreeAll();
        VhApplicationInfo().SetLongName({});
        VhApplicationInfo().SetLongGroupName({});
    }
};
