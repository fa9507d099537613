#pragma once
// The single view of the main window: the calendar of the global state.

#include <QWidget>

namespace vel {

struct GlobalState;

class CCalenderView : public QWidget {
    Q_OBJECT

public:
    CCalenderView(GlobalState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlobalState& state_;
};

}  // namespace vel
