// Update burns through the main window on the real disc-image burner: the
// settings sheet's "Only new and changed files" with the figure of what the
// burn writes, one folder on the disc after two burns, the refusal when
// nothing changed, and the File menu's "Disc Contents..." following the
// disc's sessions.

#include "support/burnend.h"
#include "support/filedrop.h"
#include "support/modalanswer.h"
#include "support/xorrisoimage.h"

#include "base/usermessage.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "dialogs/burnstatuswindow.h"
#include "dialogs/disccontentswindow.h"
#include "discread/discreader.h"
#include "isoburn/isoburnservice.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"
#include "widgets/popupmenu.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace TestSupport;

// Runs update burns end to end on the disc-image burner and checks the result by reading the image
// file back with xorriso. The test slots run in declaration order and share one window, one source
// folder and one image file. initTestCase drops a Photos folder of two files into the burn list;
// the first burn writes it whole, the second writes only the rewritten b.jpg, and the third finds
// nothing changed and must not burn. pressBurn turns on the settings sheet's update box and
// returns the figure the sheet shows, while waitForTheEnd dismisses the finished window and waits
// for Burn to be enabled again. Messages to the user are collected in m_messages so tests can
// require that none, or exactly the up-to-date one, appeared.
class TestUpdateBurnE2E : public QObject
{
    Q_OBJECT

    std::unique_ptr<Window1> m_window;
    // Holds Photos/a.jpg and Photos/b.jpg for the whole run; the second burn rewrites b.jpg here.
    QTemporaryDir m_sources;
    QStringList m_messages;
    // Removed in initTestCase, so the first burn starts from a blank disc image.
    QString m_image;

    // Presses Burn and answers the sheet with update mode on once its
    // figure is there; answers that figure.
    QString pressBurn()
    {
        // Filled by the answer callback while the sheet is up; stays empty if no settings sheet
        // appears.
        QString figure;
        // Installed before Burn is clicked, so the callback sees the modal that the click opens;
        // other modals are left unanswered.
        ModalAnswer answer([&figure](QWidget* modal) {
            auto* sheet = qobject_cast<BurnSettingsWindow*>(modal);
            if (!sheet)
                return;
            // Clicked rather than set, so the sheet reacts as it would to the user and starts
            // working out the figure.
            if (!sheet->UpdateBox->isChecked())
                sheet->UpdateBox->click();
            // OK waits for the figure of what the burn writes.
            if (!QTest::qWaitFor(
                    [sheet] {
                        return sheet->OKButton->isEnabled();
                    },
                    30000))
                qWarning("no figure within 30 s");
            figure = sheet->UpdateText->text();
            sheet->OKButton->click();
        });
        m_window->BurnButton->click();
        return figure;
    }

    void waitForTheEnd()
    {
        QString error;
        // waitForBurnWindow fills error when the burn does not reach its finished window.
        QVERIFY2(waitForBurnWindow(error), qPrintable(error));
        BurnFinishedWindow::current()->PushButton1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!BurnFinishedWindow::current(), 30000);
        // Burn enabled again means the window is ready for the next slot's burn.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->BurnButton->isEnabled(), 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!haveXorriso())
            QSKIP("xorriso is needed to read the image back");
        Globals::BuildPictures();
        UserMessage::setHandler([this](const QString& text) {
            m_messages << text;
        });
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        // Verify off and no eject: the burns stay short.
        XMLModule::XMLRoot()->SetBooleanValue(u"Verify"_s, false);
        XMLModule::XMLRoot()->SetBooleanValue(u"Eject"_s, false);
        m_image = IsoburnService::imagePath();
        QFile::remove(m_image);
        // 300,000 plus 1,000 bytes make the 301,000 that the first figure shows as "301k of 301k".
        QVERIFY(writeFile(m_sources.filePath(u"Photos/a.jpg"_s), QByteArray(300000, 'a')));
        QVERIFY(writeFile(m_sources.filePath(u"Photos/b.jpg"_s), QByteArray(1000, 'b')));

        m_window = std::make_unique<Window1>();
        m_window->Open();
        // Chosen by its popup text; the name must match an item exactly.
        QVERIFY(Globals::SetupPopup(m_window->DevicePopup, u"Internal Kestrow Disc Image via File"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->MediaAvailable, 30000);
        QString why;
        // Dropping the folder makes one row for it, not one per file.
        QVERIFY2(dropFiles(m_window->ListBox1->viewport(), {m_sources.filePath(u"Photos"_s)}, why), qPrintable(why));
        QCOMPARE(m_window->ListBox1->count(), 1);
        m_window->VolumeNameField->setText(u"Backup"_s);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
    }

    void firstBurnOfTheFolder()
    {
        Menu::shared()->UpdateEnabledStates();
        // No burn yet, so there are no sessions to show.
        QVERIFY(!Menu::shared()->FileDiscContents()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->BurnButton->isEnabled(), 30000);
        // A blank disc: all of it is new.
        QCOMPARE(pressBurn(), u"301k of 301k are new or changed"_s);
        waitForTheEnd();
        // The sheet's update choice is stored as the default for later burns.
        QCOMPARE(XMLModule::XMLRoot()->GetStringValue(u"UpdateBurn"_s), u"True"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaSessionCount, 1, 30000);
        Menu::shared()->UpdateEnabledStates();
        QVERIFY(Menu::shared()->FileDiscContents()->isEnabled());
        QCOMPARE(Menu::shared()->FileDiscContents()->text().remove(u'&'), u"Disc Contents..."_s);
    }

    void secondBurnWritesTheChangeIntoTheSameFolder()
    {
        // An open Disc Contents window follows the burn.
        DiscContentsWindow* contents = DiscContentsWindow::ShowShared(m_window->SelectedDevice->MyDRDevice, m_window.get());
        QTRY_COMPARE_WITH_TIMEOUT(contents->SessionList->topLevelItemCount(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!contents->isBusy(), 30000);

        // b.jpg grows from 1,000 to 2,000 bytes, so 2k of a new total of 302k is changed.
        QVERIFY(writeFile(m_sources.filePath(u"Photos/b.jpg"_s), QByteArray(2000, 'B')));
        QCOMPARE(pressBurn(), u"2k of 302k are new or changed"_s);
        waitForTheEnd();
        QTRY_COMPARE_WITH_TIMEOUT(contents->SessionList->topLevelItemCount(), 2, 30000);
        contents->close();
        QCOMPARE(readToc(m_image).sessions, 2);
        // Listing the root to depth 1 shows a single Photos, so the second session wrote into the
        // same folder.
        QCOMPARE(findOnDisc(m_image, u"/"_s, 1), (QStringList{u"/"_s, u"/Photos"_s}));
        QVERIFY(m_messages.isEmpty());
    }

    void nothingChangedStartsNoBurn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window->BurnButton->isEnabled(), 30000);
        // Nothing was touched since the second burn, so the figure is 0k of the unchanged 302k.
        QCOMPARE(pressBurn(), u"0k of 302k are new or changed"_s);
        // The refusal is reported through the user-message handler, and exactly once.
        QCOMPARE(m_messages, QStringList{DiscReader::upToDateText()});
        QVERIFY(!m_window->Burning);
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(m_window->BurnButton->isEnabled());
        // Still two sessions: no third one was written.
        QCOMPARE(readToc(m_image).sessions, 2);
    }
};

QTEST_MAIN(TestUpdateBurnE2E)
#include "tst_updateburn_e2e.moc"
