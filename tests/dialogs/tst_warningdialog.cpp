// The warning dialog: when it is shown and what it answers for each state of
// its settings key, silencing, the "NoWarning" key, Return and Escape, its
// size, margins and placement, and the dialog with a list sized to it.

#include "support/modalanswer.h"

#include "dialogs/warningdialog.h"
#include "settings/xmlmodule.h"
#include "widgets/cresizecanvas.h"
#include "widgets/dialogsupport.h"
#include "widgets/globalpictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using TestSupport::ModalAnswer;

namespace
{

// The message is long enough to wrap over several lines in the message label.
const QString Message = QStringLiteral("Erasing this disk will erase ALL sessions and ALL data on it. Are you sure you want to erase this disk?");

// The Tick variants tick the "don't show" box before pressing a button. Return and Escape press
// keys on the dialog instead of a button.
enum class Reply {
    DoIt,
    Cancel,
    TickThenDoIt,
    TickThenCancel,
    Return,
    Escape
};

// A failed `QVERIFY` returns from this function at once, so no reply is sent and the test fails.
void reply(QWidget* modal, Reply how)
{
    auto* dialog = qobject_cast<WarningDialog*>(modal);
    QVERIFY(dialog);
    if (how == Reply::TickThenDoIt || how == Reply::TickThenCancel) {
        // The box may be hidden ("NoWarning"); a tick from code still must not silence it.
        dialog->DontShowCheckbox->setChecked(true);
    }
    // Tick replies fall through to the same button as their plain form: PushButton1 answers Do It
    // and PushButton2 answers Cancel.
    switch (how) {
    case Reply::DoIt:
    case Reply::TickThenDoIt:
        QTest::mouseClick(dialog->PushButton1, Qt::LeftButton);
        break;
    case Reply::Cancel:
    case Reply::TickThenCancel:
        QTest::mouseClick(dialog->PushButton2, Qt::LeftButton);
        break;
    case Reply::Return:
        QTest::keyClick(dialog, Qt::Key_Return);
        break;
    case Reply::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    }
}

} // namespace

// Needed so `Reply` can be a data column and be read back with `QFETCH`.
Q_DECLARE_METATYPE(Reply)

class TestWarningDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the shared pictures once, before any dialog or canvas needs them.
    void initTestCase() { Globals::BuildPictures(); }
    // A fresh settings root before each test and each data row, so a key stored by one row cannot
    // silence the dialog in the next.
    void init() { XMLModule::XMLRoot() = std::make_shared<CXML>(); }

    // One call, then a second call answered with Cancel: shows whether the
    // first call silenced the key.
    void keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // "" = absent
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("storedAfter"); // "" = absent
        QTest::addColumn<bool>("shownAgain");

        QTest::newRow("absent, Do It") << "DVDWarningKey"
                                       << "" << Reply::DoIt << true << true << "" << true;
        QTest::newRow("absent, Cancel") << "DVDWarningKey"
                                        << "" << Reply::Cancel << true << false << "" << true;
        // A stored "True" means silenced: no dialog is shown, the call answers true, and the value
        // stays as it was.
        QTest::newRow("True: no dialog") << "DVDWarningKey"
                                         << "True" << Reply::Cancel << false << true << "True" << false;
        QTest::newRow("False: shown") << "AbortWarningKey"
                                      << "False" << Reply::DoIt << true << true << "False" << true;
        // Only "True" silences; any other text, here "yes", still shows the dialog and is left
        // unchanged.
        QTest::newRow("other text: shown") << "nothing"
                                           << "yes" << Reply::DoIt << true << true << "yes" << true;
        QTest::newRow("silenced with Do It") << "nothing"
                                             << "" << Reply::TickThenDoIt << true << true << "True" << false;
        QTest::newRow("silenced with Cancel") << "AbortWarningKey"
                                              << "" << Reply::TickThenCancel << true << false << "True" << false;
        // The "NoWarning" key never gets "True" stored, even when the box is ticked, so the dialog
        // comes up every time.
        QTest::newRow("NoWarning never silenced") << "NoWarning"
                                                  << "" << Reply::TickThenDoIt << true << true << "" << true;
        QTest::newRow("NoWarning, Cancel") << "NoWarning"
                                           << "" << Reply::TickThenCancel << true << false << "" << true;
        QTest::newRow("Return answers Do It") << "DVDWarningKey"
                                              << "" << Reply::Return << true << true << "" << true;
        QTest::newRow("Escape answers Cancel") << "DVDWarningKey"
                                               << "" << Reply::Escape << true << false << "" << true;
    }

    void keys()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(Reply, reply);
        QFETCH(bool, shown);
        QFETCH(bool, answer);
        QFETCH(QString, storedAfter);
        QFETCH(bool, shownAgain);

        // An empty `stored` value means the key is left out of the settings.
        if (!stored.isEmpty())
            XMLModule::XMLRoot()->SetStringValue(key, stored);

        bool checkboxHidden = false;
        ModalAnswer first([&](QWidget* modal) {
            // The box is hidden only for the "NoWarning" key, as the check below requires.
            checkboxHidden = qobject_cast<WarningDialog*>(modal)->DontShowCheckbox->isHidden();
            ::reply(modal, reply);
        });
        QCOMPARE(Globals::ShowWarningDialog(Message, 400, 125, key), answer);
        QCOMPARE(first.answered(), shown);
        if (shown)
            QCOMPARE(checkboxHidden, key == QLatin1String("NoWarning"));
        // `Values.find` gives a pointer to the stored text, or null when the key is absent; null
        // is compared as an empty string.
        QCOMPARE(XMLModule::XMLRoot()->Values.find(key) ? *XMLModule::XMLRoot()->Values.find(key) : QString(), storedAfter);

        ModalAnswer second([](QWidget* modal) {
            ::reply(modal, Reply::Cancel);
        });
        // The second call is answered with Cancel. Shown, it returns false; silenced, it returns
        // true with no dialog. Both cases give `!shownAgain`.
        QCOMPARE(Globals::ShowWarningDialog(Message, 400, 125, key), !shownAgain);
        QCOMPARE(second.answered(), shownAgain);
    }

    // The controls keep their distances to the edges they are anchored to.
    void setupKeepsMargins()
    {
        QRect doIt, cancel, box, message, dialogRect;
        QString text;
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<WarningDialog*>(modal);
            dialogRect = dialog->geometry();
            doIt = dialog->PushButton1->geometry();
            cancel = dialog->PushButton2->geometry();
            box = dialog->DontShowCheckbox->geometry();
            message = dialog->StaticText1->geometry();
            text = dialog->StaticText1->text();
            dialog->PushButton2->click();
        });
        QVERIFY(!Globals::ShowWarningDialog(Message, 400, 125, QStringLiteral("nothing")));
        QVERIFY(answer.answered());
        QCOMPARE(dialogRect.size(), QSize(400, 125));
        // Each control keeps a 20-pixel margin in the 400 x 125 dialog. Do It ends at x 380 = 400
        // - 20, the buttons end at y 105 = 125 - 20, the box starts at x 20, and Cancel ends 18
        // pixels before Do It.
        QCOMPARE(doIt, QRect(311, 85, 69, 20));
        QCOMPARE(cancel, QRect(224, 85, 69, 20));
        QCOMPARE(box, QRect(20, 85, 157, 20));
        QCOMPARE(message, QRect(96, 14, 284, 59));
        QCOMPARE(text, Message);
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("topLeft");
        // Screen and window are each halved before subtracting. For example, y = 768/2 - 137/2 =
        // 384 - 68 = 316, not (768 - 137)/2 = 315.
        QTest::newRow("abort warning") << QSize(1024, 768) << QSize(390, 137) << QPoint(317, 316);
        QTest::newRow("erase warning") << QSize(1024, 768) << QSize(400, 125) << QPoint(312, 322);
        // Each half drops its remainder: x = 512 - 250 = 262 and y = 384 - 125 = 259.
        QTest::newRow("odd sizes drop the remainder") << QSize(1025, 769) << QSize(501, 251) << QPoint(262, 259);
    }

    void placement()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, topLeft);
        QCOMPARE(Dialogs::centredOnScreen(screen, window), topLeft);
    }

    // A dialog with a list is sized to what it shows: never smaller than its
    // design nor larger than the screen's free area less the margins; the
    // message is shown whole, and the list shows every line when they fit
    // and scrolls when they do not.
    void listSizedToItsContent_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("tall");
        QTest::addColumn<bool>("wide");
        QTest::newRow("one short line: the designed size") << 1 << 20 << false << false;
        QTest::newRow("ten long lines") << 10 << 70 << false << false;
        QTest::newRow("five hundred lines") << 500 << 40 << true << false;
        QTest::newRow("a line wider than the screen") << 3 << 400 << false << true;
    }

    void listSizedToItsContent()
    {
        QFETCH(int, lines);
        QFETCH(int, length);
        QFETCH(bool, tall);
        QFETCH(bool, wide);
        QStringList list;
        for (int i = 0; i < lines; ++i)
            list << QStringLiteral("%1 ").arg(i, 3, 10, QLatin1Char('0')) + QString(length - 4, QLatin1Char('n'));
        WarningDialog dialog;
        // The message is doubled so that it wraps and the label must grow taller.
        dialog.SetupList(Message + QLatin1Char(' ') + Message, list, QStringLiteral("NameChangeWarningKey"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget* names = dialog.NamesList;
        QVERIFY(names);
        QCOMPARE(names->count(), lines);

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The largest size allowed is the screen's available area less `ScreenMargin` on every
        // side.
        const QSize most = screen.size() - QSize(2 * WarningDialog::ScreenMargin, 2 * WarningDialog::ScreenMargin);
        QVERIFY(dialog.width() >= WarningDialog::DesignSize.width() && dialog.height() >= WarningDialog::DesignSize.height());
        QVERIFY(dialog.width() <= most.width() && dialog.height() <= most.height());
        QVERIFY(screen.contains(dialog.geometry()));
        // A single short line needs no more room than the design, so the dialog keeps exactly
        // `DesignSize`.
        if (lines == 1 && !wide)
            QCOMPARE(dialog.size(), WarningDialog::DesignSize);
        if (tall)
            QCOMPARE(dialog.height(), most.height());
        if (wide)
            QCOMPARE(dialog.width(), most.width());

        // The message whole above the list, the list above the buttons.
        QVERIFY(dialog.StaticText1->height() >= dialog.StaticText1->heightForWidth(dialog.StaticText1->width()));
        QVERIFY(dialog.StaticText1->geometry().bottom() < names->geometry().top());
        QVERIFY(names->geometry().bottom() < dialog.PushButton1->geometry().top());
        QVERIFY(names->geometry().bottom() < dialog.DontShowCheckbox->geometry().top());

        // Scroll bar visibility can change after layout settles, so the test retries for up to 30
        // s. The horizontal check that follows is made once.
        QTRY_COMPARE_WITH_TIMEOUT(names->verticalScrollBar()->isVisible(), tall, 30000);
        QCOMPARE(names->horizontalScrollBar()->isVisible(), wide);
        if (!tall) {
            // Without a vertical scroll bar, even the last item must lie wholly inside the
            // viewport.
            const QRect last = names->visualItemRect(names->item(lines - 1));
            QVERIFY(last.top() >= 0 && last.bottom() <= names->viewport()->rect().bottom());
        }
        if (!wide) {
            // Without a horizontal scroll bar, every line must fit within the viewport width.
            for (const QString& line : std::as_const(list))
                QVERIFY(names->fontMetrics().horizontalAdvance(line) <= names->viewport()->width());
        }
        // The list is reached with Tab and scrolled with the keys.
        QCOMPARE(names->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Escape closes the dialog with `ReturnValue` false, as Cancel does.
        QVERIFY(!dialog.ReturnValue);
    }

    // The dialog really goes where the formula says on the screen at hand.
    void centredOnTheMainScreen()
    {
        QPoint at;
        ModalAnswer answer([&](QWidget* modal) {
            at = modal->geometry().topLeft();
            qobject_cast<WarningDialog*>(modal)->PushButton1->click();
        });
        // PushButton1 is Do It, so the call returns true.
        QVERIFY(Globals::ShowWarningDialog(Message, 390, 137, QStringLiteral("AbortWarningKey")));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The expected position uses the primary screen's full geometry (not its available area),
        // offset by the formula from `placement`.
        QCOMPARE(at, screen.topLeft() + Dialogs::centredOnScreen(screen.size(), QSize(390, 137)));
    }

    // The red disc fills the canvas and the caution icon covers its lower right corner.
    void cautionOverCanvas()
    {
        WarningDialog dialog;
        // Set up at 500 x 250, yet the canvas is grabbed at 64 x 64. "NoWarning" only keeps the
        // settings from changing what is shown.
        dialog.Setup(Message, 500, 250, QStringLiteral("NoWarning"));
        dialog.Canvas1->Open();
        QCOMPARE(dialog.Canvas1->MyPicture, Globals::CDIcon_red());
        // The reference image is a bare 64 x 64 canvas with the same red disc and no NewPaint.
        const QImage plain = [&] {
            CResizeCanvas bare;
            bare.resize(64, 64);
            bare.onSetPicture([] {
                return Globals::CDIcon_red();
            });
            bare.Open();
            return bare.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        }();
        const QImage shown = dialog.Canvas1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), QSize(64, 64));
        // Upper left quarter: the disc alone; lower right quarter: changed by the icon.
        QCOMPARE(shown.copy(0, 0, 32, 32), plain.copy(0, 0, 32, 32));
        QVERIFY(shown.copy(32, 32, 32, 32) != plain.copy(32, 32, 32, 32));
    }
};

QTEST_MAIN(TestWarningDialog)
#include "tst_warningdialog.moc"
