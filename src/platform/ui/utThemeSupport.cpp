#include "platform/ui/utThemeSupport.h"

#include "platform/ui/ApplicationErrors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextEdit>

namespace {

constexpr qreal kMinFontPoints = 8;
constexpr qreal kMaxFontPoints = 9;

// The desktop's font for windows and messages; the application takes it from
// the platform unless the program sets its own.
QFont SystemMessageFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(qBound(kMinFontPoints, font.pointSizeF(), kMaxFontPoints));
    return font;
}

bool SameFace(const QFont& A, const QFont& B) {
    return A.family().compare(B.family(), Qt::CaseInsensitive) == 0;
}

// A font on the window's old face moves to the new face and keeps its distance
// in size from the window's font; a font on another face stays as it is.
QFont MovedFont(QFont AFont, const QFont& AOldFont, const QFont& ANewFont) {
    if (SameFace(AFont, AOldFont)) {
        AFont.setFamily(ANewFont.family());
        // A size in pixels has no distance in points to keep.
        if (AFont.pointSizeF() > 0)
            AFont.setPointSizeF(ANewFont.pointSizeF() + AFont.pointSizeF() - AOldFont.pointSizeF());
    }
    // Every property is pinned, so that what the widget inherited until now does
    // not follow the window to its new font.
    AFont.setResolveMask(QFont::AllPropertiesResolved);
    return AFont;
}

// A rich-text editor's font belongs to the document it shows.
bool IsRichTextEditor(const QWidget* AWidget) {
    return qobject_cast<const QTextEdit*>(AWidget) != nullptr;
}

} // namespace

TBvlThemeForm::TBvlThemeForm(QWidget* AOwner) : QDialog(AOwner) {}

void TBvlThemeForm::AfterConstruction(const std::function<void()>& AFormCreate) {
    ApplySystemFont();
    if (AFormCreate)
        RunCreationHandler(AFormCreate);
}

void TBvlThemeForm::ApplySystemFont() {
    const QFont oldFont = font();
    const QFont newFont = SystemMessageFont();
    // The widgets are moved first: once the window's font changes, the parts of
    // their fonts that they inherit would already have moved with it.
    ApplyFontToChildren(this, oldFont, newFont);
    setFont(newFont);
}

void TBvlThemeForm::ApplyFontToChildren(QWidget* AContainer, const QFont& AOldFont, const QFont& ANewFont) {
    for (QWidget* child : AContainer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Windows owned by this one apply the font themselves.
        if (child->isWindow() || IsRichTextEditor(child))
            continue;
        // A widget without a font of its own takes the window's new font through its parent.
        if (child->testAttribute(Qt::WA_SetFont))
            child->setFont(MovedFont(child->font(), AOldFont, ANewFont));
        ApplyFontToChildren(child, AOldFont, ANewFont);
    }
}

void TBvlThemeForm::CenterOnScreen() {
    move(screen()->availableGeometry().center() - rect().center());
}

bool TBvlThemeForm::event(QEvent* AEvent) {
    const bool handled = QDialog::event(AEvent);
    // A change of the desktop's settings reaches the window as a theme change, a
    // font set for the whole program as an application font change. Its own
    // font change is no cue: setting the font raises it.
    if (AEvent->type() == QEvent::ThemeChange || AEvent->type() == QEvent::ApplicationFontChange)
        ApplySystemFont();
    return handled;
}

TBvlMainThemeForm::TBvlMainThemeForm(QWidget* AOwner) : TBvlThemeForm(AOwner) {
    setWindowFlags(Qt::Window);
}

void TBvlMainThemeForm::keyPressEvent(QKeyEvent* AEvent) {
    // Esc closes a dialog, but not the program's main window.
    if (AEvent->matches(QKeySequence::Cancel)) {
        AEvent->ignore();
        return;
    }
    TBvlThemeForm::keyPressEvent(AEvent);
}

TBvlStartupForm::TBvlStartupForm(QWidget* AOwner) : TBvlThemeForm(AOwner) {}

void TBvlStartupForm::setVisible(bool AVisible) {
    // Decided when the window is first made, as the desktop needs to know then.
    if (AVisible && !testAttribute(Qt::WA_WState_Created) && !QApplication::activeWindow())
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window | Qt::CustomizeWindowHint);
    TBvlThemeForm::setVisible(AVisible);
}
