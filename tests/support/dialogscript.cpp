/*
 * Answers the program's modal dialogs by polling for the active modal widget every 10 ms. For a
 * visible settings sheet or warning dialog, it appends a description to `shown`, passes the dialog
 * to `inspect`, and clicks the visible button whose text matches the next scripted answer. If no
 * button matches, it rejects the dialog. After the deadline, polling stops and the waited-for
 * dialogs still open are rejected.
 */
#include "dialogscript.h"

#include "dialogs/burnsettingswindow.h"
#include "dialogs/warningdialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace TestSupport
{

namespace
{
// The dialogs the program waits for.
bool waitedFor(QWidget* modal)
{
    return qobject_cast<BurnSettingsWindow*>(modal) || qobject_cast<WarningDialog*>(modal);
}
} // namespace

DialogScript::DialogScript(QStringList answers, int delayMs, int deadlineMs)
    : m_answers(std::move(answers))
    , m_delay(delayMs)
    , m_deadline(deadlineMs)
{
    // The deadline is measured from construction, not from the first dialog.
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, &DialogScript::poll);
    m_timer.start(10);
}

QString DialogScript::describe(QWidget* modal)
{
    if (qobject_cast<BurnSettingsWindow*>(modal))
        return u"sheet"_s;
    const auto* warning = qobject_cast<WarningDialog*>(modal);
    if (!warning)
        return modal->objectName();
    const QString text = warning->StaticText1->text();
    QString what = u"warning"_s;
    if (text.startsWith(u"You are trying to burn more data"_s))
        what = u"overburn"_s;
    else if (text.contains(u"this is the only session you will be able to burn to this disk"_s))
        what = u"DVD"_s; // the one-session warning, designed for DVDs
    else if (text.startsWith(u"Erasing this disk will erase ALL sessions"_s))
        what = u"erase"_s;
    else if (text.startsWith(u"If you abort the burning process"_s))
        what = u"abort"_s;
    else if (text.startsWith(u"Some names are too long for the disc"_s))
        what = u"names"_s;
    // The result is the label plus the size, e.g. an unrecognized warning of 420 by 180 gives
    // "warning 420x180".
    return u"%1 %2x%3"_s.arg(what).arg(warning->width()).arg(warning->height());
}

void DialogScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    const bool waited = modal && modal->isVisible() && waitedFor(modal);
    if (waited && m_delay > 0) {
        // Each new dialog restarts the delay clock, so it is answered only after staying up for
        // m_delay.
        if (m_seen != modal) {
            m_seen = modal;
            m_seenClock.start();
        }
        if (m_seenClock.elapsed() < m_delay)
            return;
        // Reset so the next dialog starts its own delay, even if it reuses the same address.
        m_seen = nullptr;
    }
    if (waited) {
        shown << describe(modal);
        if (inspect)
            inspect(modal);
        QPushButton* button = nullptr;
        // One answer is used per dialog, in order; once they run out, the empty answer matches
        // only a button with empty text.
        const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        for (QPushButton* b : modal->findChildren<QPushButton*>()) {
            // If several visible buttons share the text, the last one found is clicked.
            if (b->text() == answer && b->isVisible())
                button = b;
        }
        if (button)
            button->click();
        else
            qobject_cast<QDialog*>(modal)->reject();
        return;
    }
    if (m_clock.elapsed() > m_deadline) {
        m_timer.stop();
        // At most ten dialogs are rejected, stopping at the first modal widget that is not one the
        // program waits for.
        for (int i = 0; i < 10; ++i) {
            auto* stuck = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!stuck || !waitedFor(stuck))
                break;
            stuck->reject();
        }
    }
}

} // namespace TestSupport
