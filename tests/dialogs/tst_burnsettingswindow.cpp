// The burn settings sheet: speed items from the disc's speed list, the
// remembered speed and its fallback, the remembered check boxes, finalize
// forced for a DVD, and what Run() answers for OK, Cancel, Return and Escape.

#include "support/modalanswer.h"

#include "dialogs/burnsettingswindow.h"
#include "settings/xmlmodule.h"
#include "widgets/popupmenu.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <limits>

using TestSupport::ModalAnswer;

namespace
{

// Builds the disc's speed list as CFNumbers; single precision holds each whole-number rate used in
// these rows exactly.
CFArrayRef speeds(const QVector<double>& values)
{
    QVector<CFObjectRef> items;
    for (double v : values)
        items.append(CFNumber::createFloat(static_cast<float>(v)));
    return CFArray::create(items);
}

// Reads every item's text in popup order.
QStringList items(const PopupMenu* popup)
{
    QStringList texts;
    for (int i = 0; i < popup->count(); ++i)
        texts << popup->itemText(i);
    return texts;
}

CXMLRef root()
{
    return XMLModule::XMLRoot();
}

// "a,b,c" as a list; "" as the empty list.
QStringList names(const char* commaSeparated)
{
    const QString text = QString::fromLatin1(commaSeparated);
    // Splitting an empty string would give one empty item, so "" is turned into the empty list
    // explicitly.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

} // namespace

class TestBurnSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from an empty settings root, so a speed or box stored by one test cannot
    // change another's defaults.
    void init() { XMLModule::XMLRoot() = std::make_shared<CXML>(); }

    // CD items show the truncated multiple of the CD 1x rate plus one: 1764 is 10 × 176.4, so it
    // reads 11x, and 7055 falls just short of 40 × 176.4, so 39 + 1 gives 40x.
    void speedItemText_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<float>("speed1x");
        QTest::addColumn<QString>("text");
        QTest::newRow("CD 1764") << 1764.0 << kDRDeviceBurnSpeedCD1x << "11x";
        QTest::newRow("CD 3528") << 3528.0 << kDRDeviceBurnSpeedCD1x << "21x";
        QTest::newRow("CD 7055") << 7055.0 << kDRDeviceBurnSpeedCD1x << "40x";
        QTest::newRow("CD 7056 = 40 x 176.4") << 7056.0 << kDRDeviceBurnSpeedCD1x << "41x";
        QTest::newRow("CD 176.4") << 176.4 << kDRDeviceBurnSpeedCD1x << "2x";
        // 176 is below one 1x rate, so the truncated multiple is 0 and the item reads 1x; a speed
        // of 0 reads 1x the same way.
        QTest::newRow("CD 176") << 176.0 << kDRDeviceBurnSpeedCD1x << "1x";
        QTest::newRow("CD 0") << 0.0 << kDRDeviceBurnSpeedCD1x << "1x";
        // DVD items add nothing to the truncated multiple: the rows put the 4x step between 5539
        // and 5540, and 1384 reads 0x.
        QTest::newRow("DVD 2770") << 2770.0 << kDRDeviceBurnSpeedDVD1x << "2x";
        QTest::newRow("DVD 5539") << 5539.0 << kDRDeviceBurnSpeedDVD1x << "3x";
        QTest::newRow("DVD 5540") << 5540.0 << kDRDeviceBurnSpeedDVD1x << "4x";
        QTest::newRow("DVD 1384") << 1384.0 << kDRDeviceBurnSpeedDVD1x << "0x";
        // A negative speed truncates towards zero and reads 0x, never a negative multiple.
        QTest::newRow("DVD -1 truncates to 0") << -1.0 << kDRDeviceBurnSpeedDVD1x << "0x";
        // BD 1x is 4495.5 kB/s; drives report its multiples rounded.
        QTest::newRow("BD 4495") << 4495.0 << kKestrowBurnSpeedBD1x << "1x";
        QTest::newRow("BD 8991") << 8991.0 << kKestrowBurnSpeedBD1x << "2x";
        QTest::newRow("BD 17982") << 17982.0 << kKestrowBurnSpeedBD1x << "4x";
        QTest::newRow("BD 53946") << 53946.0 << kKestrowBurnSpeedBD1x << "12x";
        // Non-finite speeds count as 0, so they read 1x with the CD rate and 0x with the DVD rate.
        QTest::newRow("NaN counts as 0") << std::numeric_limits<double>::quiet_NaN() << kDRDeviceBurnSpeedCD1x << "1x";
        QTest::newRow("infinity counts as 0") << std::numeric_limits<double>::infinity() << kDRDeviceBurnSpeedDVD1x << "0x";
    }

    void speedItemText()
    {
        QFETCH(double, speed);
        QFETCH(float, speed1x);
        QFETCH(QString, text);
        QCOMPARE(BurnSettingsWindow::SpeedItemText(speed, speed1x), text);
    }

    void speedPopup_data()
    {
        QTest::addColumn<bool>("hasList");
        QTest::addColumn<QVector<double>>("list");
        QTest::addColumn<float>("speed1x");
        QTest::addColumn<QString>("remembered"); // "" = absent
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("selected");

        // Without a list the popup offers 1x and max, and with nothing stored, max is chosen.
        QTest::newRow("no list, first run") << false << QVector<double>() << kDRDeviceBurnSpeedCD1x << "" << names("1x,max") << 1;
        QTest::newRow("no list, 1x remembered") << false << QVector<double>() << kDRDeviceBurnSpeedCD1x << "1x" << names("1x,max") << 0;
        // The default "max" is not among the list's items, so the last item is selected.
        QTest::newRow("CD list, default max falls back to last")
            << true << QVector<double>{1764, 3528, 7056} << kDRDeviceBurnSpeedCD1x << "" << names("11x,21x,41x") << 2;
        QTest::newRow("CD list, 21x remembered") << true << QVector<double>{1764, 3528, 7056} << kDRDeviceBurnSpeedCD1x << "21x" << names("11x,21x,41x") << 1;
        // A remembered speed missing from the list also falls back to the last item.
        QTest::newRow("CD list without 21x") << true << QVector<double>{1764, 7056} << kDRDeviceBurnSpeedCD1x << "21x" << names("11x,41x") << 1;
        QTest::newRow("DVD list") << true << QVector<double>{2770, 5540} << kDRDeviceBurnSpeedDVD1x << "" << names("2x,4x") << 1;
        QTest::newRow("DVD list, 2x remembered") << true << QVector<double>{2770, 5540} << kDRDeviceBurnSpeedDVD1x << "2x" << names("2x,4x") << 0;
        QTest::newRow("BD list") << true << QVector<double>{8991, 17982} << kKestrowBurnSpeedBD1x << "" << names("2x,4x") << 1;
        // An empty list, unlike a null one, gives no items and index -1, and Choice reports -1 as
        // well.
        QTest::newRow("empty list") << true << QVector<double>() << kDRDeviceBurnSpeedCD1x << "max" << names("") << -1;
    }

    void speedPopup()
    {
        QFETCH(bool, hasList);
        QFETCH(QVector<double>, list);
        QFETCH(float, speed1x);
        QFETCH(QString, remembered);
        QFETCH(QStringList, texts);
        QFETCH(int, selected);

        // An empty remembered value leaves "Speed" unset, so the getter's "max" default applies.
        if (!remembered.isEmpty())
            root()->SetStringValue(QStringLiteral("Speed"), remembered);
        // CFArrayRef() is a null array and takes the no-list path; an empty CFArray is a separate
        // case.
        BurnSettingsWindow sheet(nullptr, hasList ? speeds(list) : CFArrayRef(), false, speed1x);
        QCOMPARE(items(sheet.SpeedPopup), texts);
        QCOMPARE(sheet.SpeedPopup->currentIndex(), selected);
        // Choice() reports the popup's index at once, before any answer is given.
        QCOMPARE(sheet.Choice().SpeedIndex, selected);
        // Opening never replaces a remembered speed by the fallback.
        QCOMPARE(root()->GetStringValue(QStringLiteral("Speed"), QStringLiteral("max")), remembered.isEmpty() ? QStringLiteral("max") : remembered);
    }

    // A speed list entry that is not a number still gets its item, so the
    // items stay in step with the list's positions.
    void oddEntryKeepsPositions()
    {
        // Mixes an integer number, a string and a double.
        const CFArrayRef list = CFArray::create({CFNumber::create(qint64(1764)), CFString::create(QStringLiteral("fast")), CFNumber::create(7056.0)});
        BurnSettingsWindow sheet(nullptr, list, false);
        // With no 1x rate given, the items follow the CD rule (1764 reads 11x); the string entry
        // reads 1x, as a speed of 0 would, and 7056 stays third.
        QCOMPARE(items(sheet.SpeedPopup), (names("11x,1x,41x")));
    }

    void choosingASpeedIsRemembered()
    {
        BurnSettingsWindow sheet(nullptr, speeds({1764, 3528, 7056}), false);
        // Selecting an index stores its text under "Speed" at once, with no OK needed, and the
        // next sheet over the same list opens on that item.
        sheet.SpeedPopup->SelectIndex(1);
        QCOMPARE(root()->GetStringValue(QStringLiteral("Speed")), QStringLiteral("21x"));
        BurnSettingsWindow next(nullptr, speeds({1764, 3528, 7056}), false);
        QCOMPARE(next.SpeedPopup->currentIndex(), 1);
    }

    void checkBoxes_data()
    {
        QTest::addColumn<bool>("dvd");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("eject");
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("finalize");
        QTest::addColumn<bool>("finalizeEnabled");
        // On a first run verify and eject are ticked and test is not; a CD leaves finalize
        // unticked and free to change, while a DVD has it ticked and disabled.
        QTest::newRow("CD, first run") << false << true << true << false << false << true;
        QTest::newRow("DVD, first run") << true << true << true << false << true << false;
    }

    void checkBoxes()
    {
        QFETCH(bool, dvd);
        QFETCH(bool, verify);
        QFETCH(bool, eject);
        QFETCH(bool, test);
        QFETCH(bool, finalize);
        QFETCH(bool, finalizeEnabled);
        BurnSettingsWindow sheet(nullptr, CFArrayRef(), dvd);
        QCOMPARE(sheet.VerifyBox->isChecked(), verify);
        QCOMPARE(sheet.EjectCheckbox->isChecked(), eject);
        QCOMPARE(sheet.TestBox->isChecked(), test);
        QCOMPARE(sheet.FinalizeBox->isChecked(), finalize);
        QCOMPARE(sheet.FinalizeBox->isEnabled(), finalizeEnabled);
    }

    // The boxes are stored the moment they change, whatever the answer; the
    // finalize choice never is.
    void boxesRememberedEvenOnCancel()
    {
        // TestBurn starts true so that clicking TestBox stores False; verify and eject start
        // ticked by default, so their clicks store False as well.
        root()->SetBooleanValue(QStringLiteral("TestBurn"), true);
        ModalAnswer answer([](QWidget* modal) {
            auto* sheet = qobject_cast<BurnSettingsWindow*>(modal);
            QVERIFY(sheet);
            QVERIFY(sheet->TestBox->isChecked());
            QTest::mouseClick(sheet->VerifyBox, Qt::LeftButton, {}, QPoint(8, 10));
            QTest::mouseClick(sheet->EjectCheckbox, Qt::LeftButton, {}, QPoint(8, 10));
            QTest::mouseClick(sheet->TestBox, Qt::LeftButton, {}, QPoint(8, 10));
            // Finalize is enabled for a CD, so the click ticks it, yet nothing is stored for it.
            QTest::mouseClick(sheet->FinalizeBox, Qt::LeftButton, {}, QPoint(8, 10));
            QVERIFY(sheet->FinalizeBox->isChecked());
            // PushButton1 is Cancel, so Run answers without going ahead.
            sheet->PushButton1->click();
        });
        const BurnSettingsChoice choice = BurnSettingsWindow::Run(nullptr, CFArrayRef(), false);
        QVERIFY(answer.answered());
        QVERIFY(!choice.Continue);
        QCOMPARE(root()->GetStringValue(QStringLiteral("Verify")), QStringLiteral("False"));
        QCOMPARE(root()->GetStringValue(QStringLiteral("Eject")), QStringLiteral("False"));
        QCOMPARE(root()->GetStringValue(QStringLiteral("TestBurn")), QStringLiteral("False"));
        QVERIFY(!root()->Values.find(QStringLiteral("Finalize")));

        BurnSettingsWindow next(nullptr, CFArrayRef(), false);
        QVERIFY(!next.VerifyBox->isChecked());
        QVERIFY(!next.EjectCheckbox->isChecked());
        QVERIFY(!next.TestBox->isChecked());
        // Finalize starts unticked again because its click was never stored.
        QVERIFY(!next.FinalizeBox->isChecked());
    }

    // "Only new and changed files": stored under "UpdateBurn", below the
    // designed boxes, which keep their places; while ticked, OK waits for
    // the figure of what the burn writes, and the choice carries it.
    void updateBoxAsksWhatWillBeWritten()
    {
        BurnSettingsWindow plain(nullptr, CFArrayRef(), false);
        QCOMPARE(plain.UpdateBox->text(), QStringLiteral("Only new and changed files"));
        QVERIFY(!plain.UpdateBox->isChecked());
        // The designed boxes and buttons keep their rectangles, and the update box sits at or
        // below the bottom of the finalize box.
        QCOMPARE(plain.FinalizeBox->geometry(), QRect(36, 147, 199, 20));
        QCOMPARE(plain.OKButton->geometry(), QRect(221, 197, 69, 20));
        QCOMPARE(plain.PushButton1->geometry(), QRect(140, 197, 69, 20));
        QVERIFY(plain.UpdateBox->geometry().top() >= plain.FinalizeBox->geometry().bottom());
        QVERIFY(plain.OKButton->isEnabled());

        std::function<void(const UpdateEstimate&)> pending;
        int asked = 0;
        // The estimator keeps the answer callback instead of calling it, so the test decides when
        // the figure arrives and can still call it after the box is unticked.
        UpdateEstimator estimator = [&](std::function<void(const UpdateEstimate&)> answer) {
            ++asked;
            pending = std::move(answer);
        };
        BurnSettingsWindow sheet(nullptr, CFArrayRef(), false, kDRDeviceBurnSpeedCD1x, estimator);
        // Building an unticked sheet asks for nothing.
        QCOMPARE(asked, 0);
        sheet.UpdateBox->click();
        QCOMPARE(root()->GetStringValue(QStringLiteral("UpdateBurn")), QStringLiteral("True"));
        QCOMPARE(asked, 1);
        // OK stays disabled until the estimate arrives.
        QVERIFY(!sheet.OKButton->isEnabled());
        UpdateEstimate estimate;
        estimate.changedEntries = 2;
        estimate.changedBytes = 12400000;
        estimate.totalBytes = 650200000;
        pending(estimate);
        QVERIFY(sheet.OKButton->isEnabled());
        // Bytes are shown in millions with one decimal: 12400000 gives 12.4m and 650200000 gives
        // 650.2m.
        QCOMPARE(sheet.UpdateText->text(), QStringLiteral("12.4m of 650.2m are new or changed"));
        const BurnSettingsChoice choice = sheet.Choice();
        QVERIFY(choice.Update);
        // Estimated marks that the choice carries a figure, which Estimate holds.
        QVERIFY(choice.Estimated);
        QCOMPARE(choice.Estimate.changedBytes, qint64(12400000));

        // Unticked: no figure, and a late answer of the earlier tick is
        // dropped.
        sheet.UpdateBox->click();
        QCOMPARE(root()->GetStringValue(QStringLiteral("UpdateBurn")), QStringLiteral("False"));
        QVERIFY(sheet.OKButton->isEnabled());
        QVERIFY(sheet.UpdateText->text().isEmpty());
        pending(estimate);
        // The late answer to the earlier tick leaves the text empty.
        QVERIFY(sheet.UpdateText->text().isEmpty());
        QVERIFY(!sheet.Choice().Update);

        // Remembered: the next sheet starts ticked and asks at once.
        BurnSettingsWindow next(nullptr, CFArrayRef(), false, kDRDeviceBurnSpeedCD1x, estimator);
        // The untick stored UpdateBurn as False, so this sheet starts unticked and asks nothing.
        QVERIFY(!next.UpdateBox->isChecked());
        root()->SetBooleanValue(QStringLiteral("UpdateBurn"), true);
        BurnSettingsWindow ticked(nullptr, CFArrayRef(), false, kDRDeviceBurnSpeedCD1x, estimator);
        QVERIFY(ticked.UpdateBox->isChecked());
        // The ticked sheet asks once while it is built, making two calls in all, and keeps OK
        // disabled until its answer comes.
        QCOMPARE(asked, 2);
        QVERIFY(!ticked.OKButton->isEnabled());
    }

    void answers_data()
    {
        QTest::addColumn<int>("how"); // 0 OK, 1 Cancel, 2 Return, 3 Escape
        QTest::addColumn<bool>("goesAhead");
        QTest::newRow("OK") << 0 << true;
        QTest::newRow("Cancel") << 1 << false;
        QTest::newRow("Return") << 2 << true;
        QTest::newRow("Escape") << 3 << false;
    }

    // Runs the sheet modally over a shown main window; the ModalAnswer callback receives the sheet
    // and answers it, and Run returns the choice once the sheet closes.
    void answers()
    {
        QFETCH(int, how);
        QFETCH(bool, goesAhead);
        QWidget mainWindow;
        mainWindow.resize(600, 300);
        mainWindow.show();
        // A QPointer, so the sheet's deletion can be observed after Run returns.
        QPointer<QWidget> shown;
        ModalAnswer answer([&](QWidget* modal) {
            auto* sheet = qobject_cast<BurnSettingsWindow*>(modal);
            QVERIFY(sheet);
            shown = sheet;
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            QCOMPARE(sheet->parentWidget(), &mainWindow);
            // Choosing the first item makes the answer's SpeedIndex 0.
            sheet->SpeedPopup->SelectIndex(0);
            switch (how) {
            case 0:
                sheet->OKButton->click();
                break;
            case 1:
                sheet->PushButton1->click();
                break;
            case 2:
                QTest::keyClick(sheet, Qt::Key_Return);
                break;
            default:
                QTest::keyClick(sheet, Qt::Key_Escape);
            }
        });
        // true marks a DVD, and the list is read with the DVD 1x rate, so 2770 and 5540 give 2x
        // and 4x.
        const BurnSettingsChoice choice = BurnSettingsWindow::Run(&mainWindow, speeds({2770, 5540}), true, kDRDeviceBurnSpeedDVD1x);
        QVERIFY(answer.answered());
        // OK and Return go ahead; Cancel and Escape do not.
        QCOMPARE(choice.Continue, goesAhead);
        if (goesAhead) {
            QCOMPARE(choice.SpeedIndex, 0);
            // No box is clicked here, so verify, eject and test keep their first-run values.
            QVERIFY(choice.Verify);
            QVERIFY(choice.Eject);
            QVERIFY(!choice.Test);
            QVERIFY(choice.Finalize); // a DVD is always finalized
        }
        // The sheet is closed, and gone once the event loop has run.
        QVERIFY(!shown || shown->isHidden());
        // Deletion waits for the event loop, and the wait allows up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 30000);
    }
};

QTEST_MAIN(TestBurnSettingsWindow)
#include "tst_burnsettingswindow.moc"
