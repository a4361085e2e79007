/*
 * Waits on the two burn-result windows from the test's event loop and turns whichever appears into
 * a pass or a failure text.
 */
#include "burnend.h"

#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"

#include <QLabel>
#include <QTest>

namespace TestSupport
{

bool waitForBurnWindow(QString& error, int timeoutMs)
{
    const auto ended = [] {
        return BurnErrorWindow::current() || (BurnFinishedWindow::current() && BurnFinishedWindow::current()->isVisible());
    };
    if (!QTest::qWaitFor(ended, timeoutMs)) {
        // Whole seconds only, so 60000 ms reads as 60 s and 1500 ms as 1 s.
        error = QStringLiteral("neither the finished nor the error window within %1 s").arg(timeoutMs / 1000);
        return false;
    }
    // When both windows are present, the error window decides the result.
    if (BurnErrorWindow* window = BurnErrorWindow::current()) {
        error = window->ErrorText->text();
        return false;
    }
    return true;
}

} // namespace TestSupport
