/*
 * Decides what becomes of an error that ends an operation. RunGuarded catches it, and
 * HandleException drops EAbort and offers the rest to the one stored reporter. An error the
 * reporter does not take is shown in an error box with the text from ExceptionMessage.
 */
#include "platform/ui/ApplicationErrors.h"

#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

namespace {

TErrorReporter errorReporter;

// A reporter that fails itself must not lose the error: the box shows it then.
bool Reported(const std::exception& AError) {
    try {
        return errorReporter && errorReporter(AError);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TErrorReporter SetErrorReporter(TErrorReporter AReporter) {
    std::swap(errorReporter, AReporter);
    // After the swap AReporter holds the previous reporter, which is handed back to the caller.
    return AReporter;
}

void HandleException(const std::exception& AError) {
    if (dynamic_cast<const EAbort*>(&AError))
        return;
    if (Reported(AError))
        return;
    TDialogs::MessageDlg(ExceptionMessage(AError), mtError, mbOK);
}

QString ExceptionMessage(const std::exception& AError) {
    // An Exception's own message comes first; other errors give what() read as UTF-8.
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
