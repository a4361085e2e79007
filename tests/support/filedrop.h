#pragma once

// Drops files and folders on a widget the way a file manager drops them: a
// drag enter, a drag move and a drop, all at the widget's centre, each
// carrying the paths as file URLs and offering a copy.
//
// Answers true when the widget accepted all three; false, with `why` naming
// the event it refused, so that the test reports it on its own line:
//
//     QString why;
//     QVERIFY2(TestSupport::dropFiles(list->viewport(), paths, why), qPrintable(why));
//
// Main thread only; the events are sent directly, without the event loop.

#include <QString>
#include <QStringList>

class QWidget;

namespace TestSupport
{

[[nodiscard]] bool dropFiles(QWidget* target, const QStringList& paths, QString& why);

} // namespace TestSupport
