#pragma once

#include <QDialog>
#include <QFont>

#include <functional>

// Base of every window of the program: it replaces the font the window was
// designed with by the desktop's own font, so that all windows look alike.
class TBvlThemeForm : public QDialog {
    Q_OBJECT
public:
    explicit TBvlThemeForm(QWidget* AOwner = nullptr);

protected:
    // The last step of a derived window's constructor, once its widgets exist:
    // puts the desktop font in place and then runs the window's creation handler.
    void AfterConstruction(const std::function<void()>& AFormCreate = {});

    // Makes the desktop font, held to 8 to 9 points, the window's font.
    virtual void ApplySystemFont();
    // Moves the fonts that the widgets inside AContainer set for themselves from
    // AOldFont to ANewFont.
    virtual void ApplyFontToChildren(QWidget* AContainer, const QFont& AOldFont, const QFont& ANewFont);

    // Places the window in the middle of its screen.
    void CenterOnScreen();

    bool event(QEvent* AEvent) override;
};

// Base of the main window: an ordinary window of the desktop rather than a dialog.
class TBvlMainThemeForm : public TBvlThemeForm {
    Q_OBJECT
public:
    explicit TBvlMainThemeForm(QWidget* AOwner = nullptr);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
};

// Base of the windows shown before the main window is up (the progress window,
// the login dialog): while none of the program's windows is active they are
// windows of their own, with their own taskbar entry, instead of dialogs.
class TBvlStartupForm : public TBvlThemeForm {
    Q_OBJECT
public:
    explicit TBvlStartupForm(QWidget* AOwner = nullptr);

    void setVisible(bool AVisible) override;
};
