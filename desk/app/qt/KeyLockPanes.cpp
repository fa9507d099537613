/*
 * Adds one sunken status-bar label per lock key and greys each out while its keyboard light is
 * off. The lights are read at construction and again whenever the application is activated or a
 * lock key is released.
 */
#include "app/qt/KeyLockPanes.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

#include "app/qt/CommandIds.h"
#include "app/qt/KeyboardLights.h"

namespace vel {

KeyLockPanes::KeyLockPanes(QStatusBar* bar) : QObject(bar) {
    struct PaneText {
        int id;
        const char* label;
        const char* indicatorName;
    };
    const PaneText texts[] = {
        {ID_INDICATOR_KANA, "KANA", "Kana"},
        {ID_INDICATOR_CAPS, "CAP", "Caps Lock"},
        {ID_INDICATOR_NUM, "NUM", "Num Lock"},
        {ID_INDICATOR_SCRL, "SCRL", "Scroll Lock"},
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        auto* label = new QLabel(QString::fromLatin1(texts[i].label), bar);
        label->setObjectName(QStringLiteral("Indicator%1").arg(texts[i].id));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Sized to its own text plus 12 pixels, like the connection pane.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
        bar->addPermanentWidget(label);
        // Stored at the same index as the texts table, pairing each label with the light name that
        // Update reads.
        panes_[i] = {label, texts[i].indicatorName};
    }
    // A lock key may change anywhere, also while another program has the focus.
    qApp->installEventFilter(this);
    // Gives the labels their first state before any event arrives.
    Update();
}

void KeyLockPanes::Update() {
    // A label is enabled when KeyboardLightIsOn answers true for its name, and shown disabled
    // otherwise.
    for (const Pane& pane : panes_) pane.label->setEnabled(KeyboardLightIsOn(pane.indicatorName));
}

bool KeyLockPanes::eventFilter(QObject*, QEvent* event) {
    // Activation re-reads every light, catching changes made while another program had the focus.
    if (event->type() == QEvent::ApplicationActivate) {
        Update();
    } else if (event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_CapsLock:
            case Qt::Key_NumLock:
            case Qt::Key_ScrollLock:
            case Qt::Key_Kana_Lock:
            case Qt::Key_Kana_Shift:
            case Qt::Key_Hiragana_Katakana:
            case Qt::Key_Katakana:
            case Qt::Key_Hiragana:
                Update();
                break;
            default:
                break;
        }
    }
    // Returning false lets every event go on to its receiver.
    return false;
}

}  // namespace vel
