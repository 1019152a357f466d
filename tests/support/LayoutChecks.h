#pragma once

#include "support/ChildWidget.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

// Checks of a window's layout as a user sees it, whatever the font and the
// pixel positions the window was designed with.

// Where AWidget lies in its window.
inline QRect RectInWindow(const QWidget& AWidget) {
    return QRect(AWidget.mapTo(AWidget.window(), QPoint(0, 0)), AWidget.size());
}

// A caption as drawn: "&&" is one ampersand, a single one marks the next letter.
inline QString WithoutMnemonic(const QString& ACaption) {
    QString shown;
    for (qsizetype i = 0; i < ACaption.size(); ++i)
        if (ACaption[i] != u'&')
            shown += ACaption[i];
        else if (i + 1 < ACaption.size() && ACaption[i + 1] == u'&')
            shown += ACaption[++i];
    return shown;
}

// The text's ink, one line, fits ARoom.
inline void ExpectLineFits(const QFontMetrics& AMetrics, const QString& ALine, const QRect& ARoom,
                           const QString& AName) {
    EXPECT_LE(AMetrics.horizontalAdvance(ALine), ARoom.width()) << AName.toStdString();
    EXPECT_LE(AMetrics.tightBoundingRect(ALine).height(), ARoom.height()) << AName.toStdString();
}

// AWidget shows the whole of what it holds: a label its every line (or its
// wrapped text) or its whole picture, a button or check box its caption beside
// its frame or box, a box a whole line of text.
inline void ExpectShownWhole(const QWidget& AWidget) {
    const QString name = AWidget.objectName();
    if (const auto* label = qobject_cast<const QLabel*>(&AWidget)) {
        const QRect room = label->contentsRect();
        if (!label->pixmap().isNull()) {
            EXPECT_TRUE(room.width() >= label->pixmap().deviceIndependentSize().width() &&
                        room.height() >= label->pixmap().deviceIndependentSize().height())
                << name.toStdString();
        } else if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name.toStdString();
        } else {
            const QString text = label->buddy() ? WithoutMnemonic(label->text()) : label->text();
            const QStringList lines = text.split(u'\n');
            if (lines.size() == 1) {
                ExpectLineFits(label->fontMetrics(), text, room, name);
                return;
            }
            EXPECT_LE(label->fontMetrics().lineSpacing() * lines.size(), room.height()) << name.toStdString();
            for (const QString& line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), room.width()) << name.toStdString();
        }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&AWidget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(qobject_cast<const QCheckBox*>(button)
                                                               ? QStyle::SE_CheckBoxContents
                                                               : QStyle::SE_PushButtonContents,
                                                           &option, button);
        ExpectLineFits(button->fontMetrics(), WithoutMnemonic(button->text()), room, name);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&AWidget)) {
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        EXPECT_GE(edit->height() - 2 * frame, edit->fontMetrics().height()) << name.toStdString();
    } else {
        ADD_FAILURE() << name.toStdString() << " is no label, button or box";
    }
}

// The controls ANames of AWindow are shown, each whole, wholly inside the
// window and none over another.
inline void ExpectLaidOutWhole(const QWidget& AWindow, const QList<const char*>& ANames) {
    QList<const QWidget*> controls;
    for (const char* name : ANames) {
        const QWidget* control = Child<QWidget>(AWindow, name);
        EXPECT_TRUE(control->isVisible()) << name;
        EXPECT_TRUE(AWindow.rect().contains(RectInWindow(*control))) << name;
        ExpectShownWhole(*control);
        for (const QWidget* other : controls)
            EXPECT_FALSE(RectInWindow(*control).intersects(RectInWindow(*other)))
                << name << " lies over " << other->objectName().toStdString();
        controls << control;
    }
}

// The label ALabel stands left of the box ABox, on its row.
inline void ExpectLabelBeside(const QWidget& AWindow, const char* ALabel, const char* ABox) {
    const QRect label = RectInWindow(*Child<QLabel>(AWindow, ALabel));
    const QRect box = RectInWindow(*Child<QWidget>(AWindow, ABox));
    EXPECT_LT(label.right(), box.left()) << ALabel;
    EXPECT_TRUE(label.center().y() >= box.top() && label.center().y() <= box.bottom()) << ALabel;
}
