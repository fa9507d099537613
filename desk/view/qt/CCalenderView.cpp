#include "view/qt/CCalenderView.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/GlobalState.h"

namespace vel {

CCalenderView::CCalenderView(GlobalState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("CalenderView");
    // The paint covers the whole client area itself (or leaves it alone).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void CCalenderView::paintEvent(QPaintEvent* event) {
    // While an operation changes the data, a paint draws nothing.
    if (state_.DrawEnabled == 0) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}

}  // namespace vel
