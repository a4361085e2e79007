#pragma once

// ModalAnswer answers a dialog shown with exec() (or any modal window) from
// inside the test: it polls QApplication::activeModalWidget() every 10 ms
// and hands the first visible one to the action, once. When the deadline
// passes first, every modal window is closed so that a broken test fails
// instead of hanging.
//
// Main thread only. The test makes it on its stack just before the call
// that shows the dialog and lets it go out of scope after; the action runs
// from the dialog's own event loop and may click the dialog's buttons. The
// modal window belongs to the code under test: ModalAnswer only keeps a
// guarded pointer to it.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace TestSupport
{

class ModalAnswer : public QObject
{
public:
    using Action = std::function<void(QWidget* modal)>;

    explicit ModalAnswer(Action action, int deadlineMs = 30000);

    // True once the action ran.
    [[nodiscard]] bool answered() const { return m_answered; }
    // The modal window the action was given (null once it is gone).
    [[nodiscard]] QWidget* modal() const { return m_modal; }

private:
    void poll();

    Action m_action;
    int m_deadline;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_answered = false;
    QPointer<QWidget> m_modal;
};

} // namespace TestSupport
