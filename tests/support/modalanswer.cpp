/*
 * Polls for the first visible modal widget and hands it to the action once; the timer stops before
 * the action runs, so a dialog that the action opens in turn is not answered.
 */
#include "modalanswer.h"

#include <QApplication>

namespace TestSupport
{

ModalAnswer::ModalAnswer(Action action, int deadlineMs)
    : m_action(std::move(action))
    , m_deadline(deadlineMs)
{
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::poll);
    m_timer.start(10);
}

void ModalAnswer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        m_timer.stop();
        m_answered = true;
        m_modal = modal;
        m_action(modal);
        return;
    }
    if (m_clock.elapsed() > m_deadline) {
        m_timer.stop();
        // At most ten closes, so a modal that will not close cannot keep this loop running.
        for (int i = 0; i < 10; ++i) {
            QWidget* stuck = QApplication::activeModalWidget();
            if (!stuck)
                break;
            stuck->close();
        }
    }
}

} // namespace TestSupport
