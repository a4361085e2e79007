/*
 * Builds the burn-finished window at a fixed design size: the green disc picture, a bold heading
 * and an OK button. ShowFinished() keeps one window in a guarded static pointer, places it when it
 * first builds it, and stores the callback with a flag that is reset on each showing. OK, Return,
 * Escape and the close box all reach closeEvent(), which runs the callback at most once per
 * showing and then releases the static pointer.
 */
#include "dialogs/burnfinishedwindow.h"

#include "widgets/anchoredlayout.h"
#include "widgets/cresizecanvas.h"
#include "widgets/dialogsupport.h"
#include "widgets/globalpictures.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace
{

constexpr QSize DesignSize{442, 128};

QPointer<BurnFinishedWindow>& theWindow()
{
    static QPointer<BurnFinishedWindow> window;
    return window;
}

} // namespace

BurnFinishedWindow::BurnFinishedWindow(QWidget* parent)
    : QDialog(parent)
{
    using A = AnchoredLayout::Anchor;
    setObjectName(QStringLiteral("BurnFinishedWindow"));
    setWindowTitle(tr("Kestrow: Burn OK"));
    setWindowModality(Qt::ApplicationModal);
    setFont(Dialogs::systemFont(12));
    setFixedSize(DesignSize);
    auto* layout = new AnchoredLayout(this, DesignSize);

    Canvas1 = new CResizeCanvas(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setAccessibleName(tr("Disc"));
    Canvas1->onSetPicture([] {
        return Globals::CDIcon_green();
    });
    layout->place(Canvas1, {20, 14, 100, 100});

    StaticText1 = new QLabel(tr("The burn has completed successfully."), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFont(Dialogs::systemFont(14, true));
    layout->place(StaticText1, {132, 14, 288, 26}, A::Left | A::Top | A::Right);
    Dialogs::fitFontToWidth(StaticText1);

    PushButton1 = new QPushButton(tr("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    layout->place(PushButton1, {351, 94, 69, 20}, A::Right);

    // OK goes through close(), so the callback runs in closeEvent and not in the button handler.
    connect(PushButton1, &QPushButton::clicked, this, &BurnFinishedWindow::PushButton1_Action);
}

BurnFinishedWindow* BurnFinishedWindow::ShowFinished(QWidget* parent, std::function<void()> onOK)
{
    // Builds and places the window only when none exists; a later call brings the open window
    // forward.
    if (!theWindow()) {
        theWindow() = new BurnFinishedWindow(parent);
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
        theWindow()->Open();
    }
    BurnFinishedWindow* window = theWindow();
    // Replaces any earlier callback: when called twice before an answer, only the latest callback
    // runs.
    window->m_onOK = std::move(onOK);
    // Re-arms the callback for this showing, including when the window was already open.
    window->m_answered = false;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

BurnFinishedWindow* BurnFinishedWindow::current()
{
    return theWindow();
}

void BurnFinishedWindow::Open() // NOLINT(bugprone-virtual-near-miss): not QDialog::open()
{
    const QRect screen = Dialogs::mainScreenGeometry();
    setGeometry(QRect(screen.topLeft() + Dialogs::aboveScreenCentre(screen.size(), size()), size()));
}

void BurnFinishedWindow::PushButton1_Action()
{
    // Leaves the callback and the clearing of the static pointer to closeEvent.
    close();
}

// Escape does what OK does.
void BurnFinishedWindow::reject()
{
    close();
}

void BurnFinishedWindow::closeEvent(QCloseEvent* event)
{
    // The button, Return, Escape and the close box all end here; the callback
    // runs once per showing, before the window goes. QDialog's own
    // closeEvent would go through reject(), which comes back here.
    if (!m_answered) {
        // Set before the callback runs, so a close started from inside the callback does not run
        // it again.
        m_answered = true;
        if (m_onOK)
            m_onOK();
    }
    // Accepted without QDialog::closeEvent, so the window always closes and is deleted later.
    event->accept();
    // Closing deletes the window later; the next showing makes a new one.
    if (theWindow() == this)
        theWindow().clear();
}
