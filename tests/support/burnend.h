#pragma once

// The end of a burn or erase started from the main window, as the user sees
// it: the finished window shown, or the error window with its text.
//
// waitForBurnWindow runs the event loop until one of the two is there (the
// finished window visible, the error window made) or the deadline passes; it
// leaves both as they are, for the test to read and close. It answers true
// for the finished window; false for the error window, with that window's
// text in `error`, or for the deadline, with a sentence saying so, so that
// the test reports it on its own line:
//
//     QString error;
//     QVERIFY2(TestSupport::waitForBurnWindow(error), qPrintable(error));
//
// Main thread only.

#include <QString>

namespace TestSupport
{

[[nodiscard]] bool waitForBurnWindow(QString& error, int timeoutMs = 60000);

} // namespace TestSupport
