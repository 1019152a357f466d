#include "platform/ui/ApplicationErrors.h"

#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

void HandleException(const std::exception& AError) {
    if (dynamic_cast<const EAbort*>(&AError))
        return;
    TDialogs::MessageDlg(ExceptionMessage(AError), mtError, mbOK);
}

QString ExceptionMessage(const std::exception& AError) {
    if (const auto* error = dynamic_cast<const Exception*>(&AError))
        return error->Message();
    return QString::fromUtf8(AError.what());
}

void RunGuarded(const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (const std::exception& error) {
        HandleException(error);
    }
}

void RunCreationHandler(const std::function<void()>& AHandler) { RunGuarded(AHandler); }
