/*
 * Builds the error window at a fixed design size: the canvas with the red disc picture, a heading
 * and a word-wrapped, selectable error text. ShowError() keeps one window in a guarded static
 * pointer, places it only when it first builds it, and sets the message on every call. OK, Escape
 * through reject() and the close box all end in closeEvent(), which releases the static pointer so
 * that a later error builds a new window.
 */
#include "dialogs/burnerrorwindow.h"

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

constexpr QSize DesignSize{536, 166};

QPointer<BurnErrorWindow>& theWindow()
{
    static QPointer<BurnErrorWindow> window;
    return window;
}

} // namespace

BurnErrorWindow::BurnErrorWindow(QWidget* parent)
    : QDialog(parent)
{
    using A = AnchoredLayout::Anchor;
    setObjectName(QStringLiteral("BurnErrorWindow"));
    setWindowTitle(tr("Kestrow: Error"));
    // Blocks input to every other window until the user answers.
    setWindowModality(Qt::ApplicationModal);
    setFont(Dialogs::systemFont(12));
    setFixedSize(DesignSize);
    auto* layout = new AnchoredLayout(this, DesignSize);

    Canvas1 = new CResizeCanvas(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setAccessibleName(tr("Error"));
    Canvas1->onSetPicture([] {
        return Globals::CDIcon_red();
    });
    // The painting callback draws through the canvas's DrawCautionIcon on each repaint.
    Canvas1->onNewPaint([this](QPainter& g) {
        Canvas1->DrawCautionIcon(g);
    });
    layout->place(Canvas1, {20, 15, 100, 100});

    StaticText1 = new QLabel(tr("There has been an error while burning the disk:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFont(Dialogs::systemFont(14));
    layout->place(StaticText1, {132, 15, 382, 27});
    Dialogs::fitFontToWidth(StaticText1);

    // The placeholder "Label:" is replaced by ShowError() before the window is shown.
    ErrorText = new QLabel(tr("Label:"), this);
    ErrorText->setObjectName(QStringLiteral("ErrorText"));
    ErrorText->setWordWrap(true);
    ErrorText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ErrorText->setTextFormat(Qt::PlainText);
    ErrorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->place(ErrorText, {132, 54, 382, 48});

    OKButton = new QPushButton(tr("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAutoDefault(false);
    OKButton->setDefault(true);
    layout->place(OKButton, {447, 126, 69, 20}, A::Right | A::Bottom);

    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
}

BurnErrorWindow* BurnErrorWindow::ShowError(QWidget* parent, const QString& message)
{
    if (!theWindow()) {
        theWindow() = new BurnErrorWindow(parent);
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
        // Placed only when built; a window brought forward keeps the place the user moved it to.
        theWindow()->Open();
    }
    BurnErrorWindow* window = theWindow();
    // A second error while the window is open replaces the text instead of adding to it.
    window->ErrorText->setText(message);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

BurnErrorWindow* BurnErrorWindow::current()
{
    return theWindow();
}

void BurnErrorWindow::Open() // NOLINT(bugprone-virtual-near-miss): not QDialog::open()
{
    // Positions in the main screen's coordinates by adding the screen's top-left corner to the
    // offset computed from the two sizes.
    const QRect screen = Dialogs::mainScreenGeometry();
    setGeometry(QRect(screen.topLeft() + Dialogs::aboveScreenCentre(screen.size(), size()), size()));
}

// Escape does what OK does: close.
void BurnErrorWindow::reject()
{
    // Routing Escape through close() makes every way out reach closeEvent, where the static
    // pointer is released.
    close();
}

// Never calls QDialog::closeEvent, so the close is always accepted here.
void BurnErrorWindow::closeEvent(QCloseEvent* event)
{
    // QDialog's own closeEvent goes through reject(), which comes back here.
    event->accept();
    // Closing deletes the window later; the next showing makes a new one.
    if (theWindow() == this)
        theWindow().clear();
}
