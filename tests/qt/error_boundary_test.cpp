// Errors of the database or socket layer that reach the event loop are
// reported in a message box, and the program goes on.
#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>
#include <QTimer>
#include <set>
#include <stdexcept>
#include <string>

#include "app/qt/CCalenderApp.h"
#include "qt/ModalCatcher.h"
#include "store/CalendarDb.h"

namespace vel {
namespace {

using test::ModalCatcher;

// An event handler that fails the way the store does.
class FailingReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw StoreError("database disk image is malformed");
        return QObject::event(event);
    }
};

TEST(ErrorBoundary, StoreErrorInAHandlerIsReportedAndTheLoopGoesOn) {
    ModalCatcher catcher;
    FailingReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    ASSERT_EQ(catcher.Seen.size(), 1u);
    EXPECT_EQ(catcher.Seen[0].Title, "Velmora");
    EXPECT_EQ(catcher.Seen[0].Text, "database disk image is malformed");

    // The next events are delivered as usual.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QTRY_VERIFY(later);
}

TEST(ErrorBoundary, ErrorsFromTimersAndUnknownErrorsAreReportedToo) {
    ModalCatcher catcher;
    QTimer::singleShot(0, [] { throw std::runtime_error("connection reset by peer"); });
    QTimer::singleShot(1, [] { throw 42; });
    QTRY_COMPARE(catcher.Seen.size(), 2u);
    // The second may fire while the first report is open: order is not fixed.
    std::set<std::string> texts;
    for (const auto& seen : catcher.Seen) texts.insert(seen.Text);
    EXPECT_EQ(texts, (std::set<std::string>{"connection reset by peer", "予期しないエラーが発生しました。"}));
}

}  // namespace
}  // namespace vel
