#pragma once

// DialogScript answers the modal dialogs of one user action in turn, each
// with the next button text of the script, and records what each dialog was
// ("overburn 500x250", "sheet" ...). A dialog beyond the script is recorded
// and rejected; at the deadline every modal dialog is rejected, so that a
// broken test fails instead of hanging. Only the dialogs the program waits
// for (the burn settings sheet and the warning dialogs) are answered; the
// windows shown without waiting (status sheet, error, finished and
// information windows) are left alone. With a delay, each dialog stays up
// that long before it is answered, as a user takes time to read it.
//
// Main thread only: it polls QApplication::activeModalWidget() every 10 ms
// from a timer, so it answers from inside the dialogs' own event loops. The
// test makes it on its stack before the action that shows the dialogs and
// reads `shown` afterwards; the dialogs belong to the code under test.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace TestSupport
{

class DialogScript : public QObject
{
public:
    explicit DialogScript(QStringList answers, int delayMs = 0, int deadlineMs = 30000);

    // What each dialog answered so far was, in turn.
    QStringList shown;
    // Called with each dialog the script answers, just before it answers,
    // for a test that looks closer at it.
    std::function<void(QWidget* dialog)> inspect;

private:
    static QString describe(QWidget* modal);
    void poll();

    QStringList m_answers;
    int m_delay;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_seenClock;
    int m_deadline;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace TestSupport
