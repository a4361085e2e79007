// The main window's burn workflow against the scriptable fake disc recording
// service: the Burn button's warnings and settings sheet, the burn and erase
// status notifications with their status lines and progress, error reports,
// the retry of a burn refused while the disc was still mounted, Abort, and the
// Eject, Erase and burner information buttons, and the burner unplugged
// while it works.

#include "../burner/fakedrservice.h"

#include "support/dialogscript.h"

#include "base/usermessage.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "dialogs/burnerinfowindow.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "dialogs/burnstatuswindow.h"
#include "dialogs/warningdialog.h"
#include "mainwindow/window1.h"
#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"
#include "settings/xmlmodule.h"
#include "volumeindex/databasemodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"
#include "widgets/popupmenu.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using TestSupport::DialogScript;

namespace
{

// The code of a refusal the window answers by waiting and then starting the burn or erase again,
// when it comes before writing begins. The cast keeps its bits as the signed 32-bit value the
// error dictionary holds.
constexpr qint32 BusyCode = static_cast<qint32>(0x80020021u);
// The status line shown while the window waits to retry a refused burn or erase.
const QString Waiting = u"Waiting for the disk to unmount..."_s;

// A status with a state and a completion fraction, 0 to 1, or −1 when the fraction is unknown.
CFDictionaryRef progress(const QString& state, double percent)
{
    auto s = CFMutableDictionary::create();
    s->setString(kDRStatusStateKey, state);
    s->setReal(kDRStatusPercentCompleteKey, percent);
    return s;
}

// A failure report as the service sends it: the failed state and the error
// dictionary; a null sense leaves its key out.
CFDictionaryRef failure(qint32 code, const QString& text, const QString& sense = QString())
{
    // The error holds its code and text. The sense string is added only when given, and the
    // reported message then shows it in parentheses after the text (see errorIsReportedOnce).
    auto error = CFMutableDictionary::create();
    error->setNumber(QStringLiteral("DRErrorStatusErrorKey"), code);
    error->setString(QStringLiteral("DRErrorStatusErrorStringKey"), text);
    if (!sense.isNull())
        error->setString(QStringLiteral("DRErrorStatusAdditionalSenseStringKey"), sense);
    auto s = CFMutableDictionary::create();
    s->setString(kDRStatusStateKey, kDRStatusStateFailed);
    // A failure carries no percentage, so it is sent as −1.
    s->setReal(kDRStatusPercentCompleteKey, -1);
    s->setValue(kDRErrorStatusKey, error);
    return s;
}

// A disc status from the fake, extended with two burn speeds, 1764 and 3528 kB/s. When given, it
// also carries the key that marks a disc taking one session only.
CFDictionaryRef mediaStatus(const QString& type, qint64 freeBlocks, const QString& oneSession = {})
{
    CFMutableDictionaryRef s = FakeDevice::makeDiscStatus(type, freeBlocks, 1, true, true);
    // The media info is copied so it can be edited, then set back into the status.
    CFMutableDictionaryRef m = s->dictionaryValue(kDRDeviceMediaInfoKey)->mutableCopy();
    // An empty value leaves the key out, which the window takes as a disc that accepts more
    // sessions (see oneSessionWarningSaysWhy).
    if (!oneSession.isEmpty())
        m->setString(kKestrowDeviceMediaOneSessionKey, oneSession);
    auto speeds = CFMutableArray::create();
    speeds->append(CFNumber::createFloat(1764.0f));
    speeds->append(CFNumber::createFloat(3528.0f));
    m->setValue(kDRDeviceBurnSpeedsKey, speeds);
    s->setValue(kDRDeviceMediaInfoKey, m);
    return s;
}

} // namespace

// Drives the main window's burn and erase against a fake device. Every test starts from init's
// state: the burner selected, one file listed and a CD-RW with room.
class TestBurnWorkflow : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_device;
    // DiskRecordingModule owns the service; tests use this pointer only to unplug the device.
    FakeDRService* m_service = nullptr;
    std::unique_ptr<Window1> m_window;
    // A new folder for each test, made in init and dropped in cleanup together with its files.
    std::unique_ptr<QTemporaryDir> m_files;
    // Texts the window would have shown as user messages, gathered by the handler set in
    // initTestCase.
    QStringList m_messages;
    UserMessage::Handler m_previousHandler;

    // The burn or erase status sheet, or null when none is open.
    [[nodiscard]] BurnStatusWindow* sheet() const { return m_window->StatusWindow.data(); }
    // With no sheet open it returns a marker text, so a failing comparison shows that the sheet
    // was missing.
    [[nodiscard]] QString statusLine() const { return sheet() ? sheet()->StatusText->text() : u"<no sheet>"_s; }
    // The most recent burn the fake recorded, or null before any burn.
    [[nodiscard]] std::shared_ptr<FakeBurn> lastBurn() const { return m_device->burns.isEmpty() ? nullptr : m_device->burns.last(); }

    // A file of the given size in the test's folder, as a row of the burn list.
    void addFileRow(const QString& name, int size)
    {
        // The file is written and closed before CFileToBurn::Create reads it, so the row carries
        // its full size.
        QFile f(m_files->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'k'));
        f.close();
        m_window->ListBox1->AddItemRow(CFileToBurn::Create(f.fileName(), m_window.get())->GetUniqueID());
    }

    // Sends a disc status and waits until the window has taken its free blocks, because the status
    // reaches the window asynchronously; the media type is checked once the blocks have arrived.
    void sendMedia(const QString& type, qint64 freeBlocks, const QString& oneSession = {})
    {
        m_device->status = mediaStatus(type, freeBlocks, oneSession);
        m_device->sendStatus();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaBlocksAvailable, static_cast<double>(freeBlocks), 30000);
        QCOMPARE(m_window->MediaType, type);
    }

    // Posts the status as if the burner layer had sent it from sender, then runs the event loop
    // once.
    static void deliver(const DRObject& sender, const QString& name, const CFDictionaryRef& status)
    {
        DRNotificationCenter::Post(name, sender, status);
        // Notifications are queued; one pass of the event loop delivers them.
        QCoreApplication::processEvents();
    }
    // Burn reports come from the most recent burn, the one the last Burn press or retry started;
    // erase reports come from the latest erase in the same way.
    void burnReports(const CFDictionaryRef& status) { deliver(*lastBurn(), kDRBurnStatusChangedNotification, status); }
    void eraseReports(const CFDictionaryRef& status) { deliver(*m_device->erases.last(), kDREraseStatusChangedNotification, status); }

    // Presses Burn and confirms the settings sheet; the fake records the burn.
    [[nodiscard]] bool startBurn()
    {
        // DialogScript answers the first dialog with "OK" and records which dialogs appeared. The
        // start counts only if the settings sheet alone was shown, the fake recorded one more
        // burn, and the status sheet is open with Burning set.
        const qsizetype before = m_device->burns.size();
        DialogScript script({u"OK"_s});
        m_window->BurnButton->click();
        return script.shown == QStringList{u"sheet"_s} && m_device->burns.size() == before + 1 && sheet() && m_window->Burning;
    }

    [[nodiscard]] bool startErase()
    {
        // "Do It" confirms the erase; unlike a burn, no settings sheet follows.
        DialogScript script({u"Do It"_s});
        m_window->EraseButton->click();
        // In the script's record, the erase confirmation is named "erase 400x125".
        return script.shown == QStringList{u"erase 400x125"_s} && !m_device->erases.isEmpty() && sheet();
    }

    // The window's state once an operation's error has been reported.
    void verifyErrorReported(const QString& message)
    {
        // Every reported error ends the same way: the sheet is closed, no burn is running, no
        // retry is pending, the disc shows red, and the message appears both in the total line and
        // in the visible error window, with no finished window.
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(!m_window->Burning);
        QVERIFY(m_window->LastBurnError);
        QVERIFY(!m_window->BurnRetryTimer->isActive());
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_red());
        QCOMPARE(m_window->TotalText->text(), message);
        QVERIFY(BurnErrorWindow::current());
        QVERIFY(BurnErrorWindow::current()->isVisible());
        QCOMPARE(BurnErrorWindow::current()->ErrorText->text(), message);
        QVERIFY(!BurnFinishedWindow::current());
    }

private Q_SLOTS:
    void initTestCase()
    {
        Globals::BuildPictures();
        // Messages are collected instead of shown, so tests such as eraseWithoutBurner can compare
        // their text; the previous handler is put back in cleanupTestCase.
        m_previousHandler = UserMessage::setHandler([this](const QString& text) {
            m_messages << text;
        });
    }

    void cleanupTestCase() { UserMessage::setHandler(m_previousHandler); }

    void init()
    {
        // Fresh settings for each test, so values that tests set (TestBurn, Speed, warning keys)
        // do not carry over.
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        m_messages.clear();
        m_files = std::make_unique<QTemporaryDir>();
        m_device = std::make_shared<FakeDevice>();
        m_device->info =
            FakeDevice::makeInfo(u"ACME"_s, u"Writer A"_s, u"DRDevicePhysicalInterconnectATAPI"_s, u"DRDevicePhysicalInterconnectLocationInternal"_s);
        DiskRecordingModule::ResetDeviceArray();
        auto service = std::make_unique<FakeDRService>(QVector<DRDeviceRef>{m_device});
        m_service = service.get();
        DiskRecordingModule::SetService(std::move(service));
        m_window = std::make_unique<Window1>();
        m_window->Open();
        // Index 1 is the only burner and 0 is "None". Selecting it, listing a 10-byte file and
        // sending a CD-RW with 359847 free blocks together turn Burn on.
        m_window->DevicePopup->SelectIndex(1);
        addFileRow(u"notes.txt"_s, 10);
        sendMedia(kDRDeviceMediaTypeCDRW, 359847);
        QVERIFY(m_window->BurnButton->isEnabled());
    }

    void cleanup()
    {
        // The window goes first, then the device array, the file index, the device and the folder.
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
        m_device.reset();
        m_files.reset();
    }

    void burnStartsWithTheListAndTheSettings()
    {
        // A second file, to check that the written root keeps the list's order.
        addFileRow(u"later.txt"_s, 3);
        m_window->VolumeNameField->setText(u"Holiday"_s);
        // TestBurn must come through as the testing flag. The requested 11x comes out as 1764, the
        // lower of the two speeds that mediaStatus offers.
        XMLModule::XMLRoot()->SetBooleanValue(u"TestBurn"_s, true);
        XMLModule::XMLRoot()->SetStringValue(u"Speed"_s, u"11x"_s);
        QVERIFY(startBurn());
        QVERIFY(!m_window->BurnButton->isEnabled());
        QCOMPARE(m_window->BurnState, 0);
        QVERIFY(!m_window->LastBurnError);

        const auto burn = lastBurn();
        QCOMPARE(burn->writeCalls, 1);
        // The track's root folder takes the volume name and holds the listed files in list order.
        const DRFolderRef root = burn->writtenTrack->root();
        QCOMPARE(root->baseName(), u"Holiday"_s);
        QStringList names;
        for (const DRFSObjectRef& child : root->children())
            names << child->baseName();
        QCOMPARE(names, (QStringList{u"notes.txt"_s, u"later.txt"_s}));
        const CFDictionaryRef properties = burn->Properties();
        QVERIFY(properties->booleanValue(kDRBurnTestingKey)->value());
        // A fresh setup leaves Finalize off, so the disc stays appendable.
        QVERIFY(properties->booleanValue(kDRBurnAppendableKey)->value());
        QCOMPARE(properties->numberValue(kDRBurnRequestedSpeedKey)->toDouble(), 1764.0);
    }

    void burnStatesInOrder()
    {
        QVERIFY(startBurn());
        // Each known state maps to its status line and to BurnState: 0 before writing, 1 from
        // writing through finishing, 2 while verifying.
        const QList<std::tuple<QString, QString, qint32>> steps = {
            {kDRStatusStatePreparing, u"Preparing Data..."_s, 0},
            {kDRStatusStateSessionOpen, u"Opening Session..."_s, 0},
            {kDRStatusStateTrackOpen, u"Opening Track..."_s, 0},
            {kDRStatusStateTrackWrite, u"Writing data..."_s, 1},
            {kDRStatusStateTrackClose, u"Closing Track..."_s, 1},
            {kDRStatusStateSessionClose, u"Closing Session..."_s, 1},
            {kDRStatusStateFinishing, u"FInishing..."_s, 1},
            {kDRStatusStateVerifying, u"Verifying..."_s, 2},
        };
        int step = 0;
        for (const auto& [state, line, burnState] : steps) {
            ++step;
            // Eighths are exact in binary, so the truncated percentage is known.
            burnReports(progress(state, step * 0.125));
            QCOMPARE(statusLine(), line);
            QCOMPARE(m_window->BurnState, burnState);
            // The bar takes the truncated percentage: step 3 sends 0.375, which is 37.5 and shows
            // as 37.
            QCOMPARE(sheet()->ProgressBar1->value(), static_cast<int>(step * 12.5));
            QVERIFY(m_window->Burning);
        }
    }

    // States outside the table, including a failure state sent without an error dictionary and an
    // empty state.
    void stateOutsideTheTableChangesNothing_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("failed") << kDRStatusStateFailed;
        QTest::newRow("erasing") << kDRStatusStateErasing;
        QTest::newRow("unknown") << u"DRStatusStateSomethingNew"_s;
        QTest::newRow("empty") << QString();
    }

    void stateOutsideTheTableChangesNothing()
    {
        QFETCH(QString, state);
        QVERIFY(startBurn());
        burnReports(progress(kDRStatusStatePreparing, 0.25));
        // This report must not touch the line, the bar or BurnState; what Preparing set at 25 %
        // stays.
        burnReports(progress(state, 0.75));
        QCOMPARE(statusLine(), u"Preparing Data..."_s);
        QCOMPARE(sheet()->ProgressBar1->value(), 25);
        QCOMPARE(m_window->BurnState, 0);
        QVERIFY(m_window->Burning);
    }

    void progressBar()
    {
        QVERIFY(startBurn());
        QProgressBar* bar = sheet()->ProgressBar1;
        burnReports(progress(kDRStatusStatePreparing, 0.5));
        QCOMPARE(bar->value(), 50);
        // -1: the service cannot tell; the bar turns busy.
        burnReports(progress(kDRStatusStatePreparing, -1));
        // A maximum of 0 puts the progress bar in busy mode; it stays busy across states while the
        // percentage is unknown.
        QCOMPARE(bar->maximum(), 0);
        burnReports(progress(kDRStatusStateSessionOpen, -1));
        QCOMPARE(bar->maximum(), 0);
        // The first known percentage puts the bar back on a 0 to 100 range.
        burnReports(progress(kDRStatusStateTrackWrite, 0.37));
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 37);
        // A report without a percentage leaves the bar alone.
        auto noPercent = CFMutableDictionary::create();
        noPercent->setString(kDRStatusStateKey, kDRStatusStateTrackWrite);
        burnReports(noPercent);
        QCOMPARE(bar->value(), 37);
        QCOMPARE(bar->maximum(), 100);
    }

    void refusedBeforeWritingIsRetried()
    {
        // A busy refusal during Preparing, before writing: no error is shown, the total line is
        // untouched, and after the retry period a second burn object writes the same track with
        // equal properties.
        QVERIFY(startBurn());
        const auto first = lastBurn();
        burnReports(progress(kDRStatusStatePreparing, -1));
        QElapsedTimer clock;
        // The clock starts just before the refusal so the retry's delay can be measured from it.
        clock.start();
        burnReports(failure(BusyCode, u"The disc is in use."_s));
        QCOMPARE(statusLine(), Waiting);
        QVERIFY(m_window->Burning);
        QVERIFY(!m_window->LastBurnError);
        QVERIFY(!BurnErrorWindow::current());
        QCOMPARE(m_window->TotalText->text().startsWith(u"Total:"_s), true);
        // No new burn is started at once; the second one only comes from the timer.
        QCOMPARE(m_device->burns.size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(m_device->burns.size(), 2, 30000);
        QCOMPARE(m_window->BurnRetryTimer->interval(), 2500);
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= 2300, qPrintable(QString::number(clock.elapsed())));
        const auto second = lastBurn();
        QCOMPARE(second->writeCalls, 1);
        // The retry reuses the very track object that the first burn wrote.
        QCOMPARE(second->writtenTrack, first->writtenTrack);
        QVERIFY(second->Properties()->equals(*first->Properties()));

        // Refused again: the timer is armed again, without a limit.
        burnReports(failure(BusyCode, u"The disc is in use."_s));
        // The timer is armed again, as no count of refusals is kept.
        QVERIFY(m_window->BurnRetryTimer->isActive());
        QCOMPARE(statusLine(), Waiting);
        // The retried burn drives the same sheet to its end.
        burnReports(progress(kDRStatusStateTrackWrite, 0.5));
        QCOMPARE(statusLine(), u"Writing data..."_s);
        burnReports(progress(kDRStatusStateDone, 1));
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(BurnFinishedWindow::current());
    }

    void errorIsReportedOnce_data()
    {
        // reached is the state reported before the failure, null for none. The message is the
        // text, followed by the sense in parentheses whenever the sense is not null, even when it
        // is empty ("Odd. ()").
        QTest::addColumn<QString>("reached");
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sense");
        QTest::addColumn<QString>("message");
        QTest::newRow("before writing") << QString() << qint32{-5} << u"The burn failed."_s << QString() << u"The burn failed."_s;
        QTest::newRow("with sense") << kDRStatusStateTrackWrite << static_cast<qint32>(0x80020022u) << u"Write error."_s << u"WRITE ERROR"_s
                                    << u"Write error. (WRITE ERROR)"_s;
        QTest::newRow("empty sense") << kDRStatusStateTrackOpen << qint32{3} << u"Odd."_s << u""_s << u"Odd. ()"_s;
        // Once writing has begun, the busy code is reported like any other error instead of being
        // retried.
        QTest::newRow("busy code while writing") << kDRStatusStateTrackWrite << BusyCode << u"The drive is busy."_s << QString() << u"The drive is busy."_s;
        QTest::newRow("busy code while verifying") << kDRStatusStateVerifying << BusyCode << u"The drive is busy."_s << u"LOGICAL UNIT NOT READY"_s
                                                   << u"The drive is busy. (LOGICAL UNIT NOT READY)"_s;
    }

    void errorIsReportedOnce()
    {
        QFETCH(QString, reached);
        QFETCH(qint32, code);
        QFETCH(QString, text);
        QFETCH(QString, sense);
        QFETCH(QString, message);
        const QString volume = m_window->VolumeNameField->text();
        // The volume's number before the burn, so the test can check that a failed burn leaves it
        // alone.
        const QString index = DatabaseModule::GetVolumeIndex(volume);
        QVERIFY(startBurn());
        if (!reached.isNull())
            burnReports(progress(reached, 0.5));
        burnReports(failure(code, text, sense));
        verifyErrorReported(message);
        // The Burn button is back for the next try.
        QVERIFY(m_window->BurnButton->isEnabled());

        // A second error of the same burn changes nothing.
        burnReports(failure(-7, u"Another failure."_s, u"MORE"_s));
        verifyErrorReported(message);

        // Late reports of the failed burn have no sheet to write to, and its
        // end is not taken for a success.
        burnReports(progress(kDRStatusStateTrackWrite, 0.75));
        burnReports(progress(kDRStatusStateVerifying, 0.5));
        burnReports(progress(kDRStatusStateDone, 1));
        verifyErrorReported(message);
        // A late Done does not advance the volume number, and the count of one burn shows no retry
        // began.
        QCOMPARE(DatabaseModule::GetVolumeIndex(volume), index);
        QCOMPARE(m_device->burns.size(), 1);
    }

    void nextBurnReportsItsOwnError()
    {
        // After the first failure is dismissed, the next burn starts with LastBurnError clear and
        // reports its own message.
        QVERIFY(startBurn());
        burnReports(failure(-5, u"First failure."_s));
        verifyErrorReported(u"First failure."_s);
        BurnErrorWindow::current()->OKButton->click();
        // The error window closes asynchronously after OK, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!BurnErrorWindow::current(), 30000);
        // The backdrop is set back to normal, so the red backdrop checked later can only come from
        // the second failure.
        m_window->Canvas1->setBackdrop(Globals::CDIcon_normal());

        QVERIFY(startBurn());
        QVERIFY(!m_window->LastBurnError);
        burnReports(progress(kDRStatusStateTrackWrite, 0.1));
        burnReports(failure(-6, u"Second failure."_s, u"MEDIUM ERROR"_s));
        verifyErrorReported(u"Second failure. (MEDIUM ERROR)"_s);
    }

    // A volume name the disc cannot hold: the warning before the sheet
    // names the change; Cancel stops there, "Do It" goes on to the sheet.
    // The warning is sized to what it lists: at least its designed size,
    // within the screen, its one line shown whole without scrolling.
    void namesTheDiscCannotHoldAreWarnedAbout()
    {
        // With its running number over the 32 bytes of the disc's label.
        m_window->VolumeNameField->setText(u"Summer Holiday Photos by the Coast"_s);
        // listed receives the warning's rows, and fits records whether its size meets the design
        // size, stays within the screen and shows the one row whole.
        QStringList listed;
        bool fits = false;
        const auto look = [&](QWidget* dialog) {
            const auto* warning = qobject_cast<WarningDialog*>(dialog);
            // The lambda is called for every dialog the script meets; only the name warning has a
            // NamesList.
            if (!warning || !warning->NamesList)
                return;
            listed.clear();
            for (int row = 0; row < warning->NamesList->count(); ++row)
                listed << warning->NamesList->item(row)->text();
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect lastRow = warning->NamesList->visualItemRect(warning->NamesList->item(warning->NamesList->count() - 1));
            // The frame is shrunk by a pixel on each side, so a window touching the screen's edge
            // still counts as within it.
            fits = warning->width() >= WarningDialog::DesignSize.width() && warning->height() >= WarningDialog::DesignSize.height()
                && screen.contains(warning->frameGeometry().adjusted(1, 1, -1, -1)) && warning->NamesList->viewport()->rect().contains(lastRow)
                && !warning->NamesList->verticalScrollBar()->isVisible();
        };
        {
            DialogScript script({u"Cancel"_s});
            script.inspect = look;
            m_window->BurnButton->click();
            QCOMPARE(script.shown.size(), 1);
            // The script names this warning with a "names " prefix.
            QVERIFY(script.shown.first().startsWith(u"names "_s));
            QVERIFY(m_device->burns.isEmpty());
            QVERIFY(!m_window->Burning);
        }
        // The row shows the old name elided in the middle, an arrow, and the new name cut to 32
        // characters.
        QCOMPARE(listed, QStringList{u"Summer Holiday P\u2026os by the Coast \u2192 Summer Holiday Photos by the Coa"_s});
        QVERIFY(fits);
        {
            // "Do It" answers the warning and "OK" answers the sheet that follows it.
            DialogScript script({u"Do It"_s, u"OK"_s});
            m_window->BurnButton->click();
            QCOMPARE(script.shown.size(), 2);
            QVERIFY(script.shown.first().startsWith(u"names "_s));
            QCOMPARE(script.shown.last(), u"sheet"_s);
            QCOMPARE(m_device->burns.size(), 1);
        }
        QVERIFY(m_window->Burning);
    }

    // Space on the focused Burn button starts the same workflow as a click.
    void burnStartsFromTheKeyboard()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->BurnButton->setFocus();
        // Waits until Burn really holds the focus before pressing Space.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), m_window->BurnButton, 30000);
        DialogScript script({u"OK"_s});
        QTest::keyClick(m_window->BurnButton, Qt::Key_Space);
        QCOMPARE(script.shown, QStringList{u"sheet"_s});
        QCOMPARE(m_device->burns.size(), 1);
        QVERIFY(m_window->Burning);
        QVERIFY(sheet());
    }

    void doneTwiceAdvancesTheNumberOnce()
    {
        // The time in the name makes it one the volume database has not seen, so its number starts
        // at 1.
        const QString name = u"Done Twice %1"_s.arg(QDateTime::currentMSecsSinceEpoch());
        m_window->VolumeNameField->setText(name);
        // The unique name is longer than the disc's volume name; that warning
        // is tested on its own.
        XMLModule::XMLRoot()->SetBooleanValue(u"NameChangeWarningKey"_s, true);
        QCOMPARE(DatabaseModule::GetVolumeIndex(name), u"1"_s);
        QVERIFY(startBurn());
        burnReports(progress(kDRStatusStateFinishing, 1));
        burnReports(progress(kDRStatusStateDone, 1));
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(!m_window->Burning);
        QVERIFY(!m_window->LastBurnError);
        // The first Done moves the number from 1 to 2 and starts the timer that rebuilds the
        // popup.
        QCOMPARE(DatabaseModule::GetVolumeIndex(name), u"2"_s);
        QVERIFY(m_window->BurnButton->isEnabled());
        QVERIFY(m_window->BuildPopupTimer->isActive());
        QVERIFY(BurnFinishedWindow::current());
        QVERIFY(BurnFinishedWindow::current()->isVisible());
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_normal());

        // A repeated Done of the same burn must not advance the number again.
        burnReports(progress(kDRStatusStateDone, 1));
        QCOMPARE(DatabaseModule::GetVolumeIndex(name), u"2"_s);
        // The rebuilt popup offers the advanced number.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->DatabasePopup->itemText(2), u"#2"_s, 30000);
    }

    void cancelOnTheSettingsSheet()
    {
        // Cancel on the sheet starts nothing, and Burn stays available.
        DialogScript script({u"Cancel"_s});
        m_window->BurnButton->click();
        QCOMPARE(script.shown, QStringList{u"sheet"_s});
        QVERIFY(m_device->burns.isEmpty());
        QVERIFY(!m_window->Burning);
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(m_window->BurnButton->isEnabled());
    }

    void warningsBeforeTheSheet_data()
    {
        // answers are given in the order the dialogs appear, shown lists the dialog names expected
        // in that order, and oneSession is the media key, empty for a disc that takes more
        // sessions.
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("freeBlocks");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("oneSession");
        const QString CD = kDRDeviceMediaTypeCDRW;
        const QString DVD = kDRDeviceMediaTypeDVDR;
        const QString dl = kKestrowOneSessionDualLayer;
        const QString overburn = u"overburn 500x250"_s;
        const QString dvd = u"DVD 500x250"_s;
        const QString sheet = u"sheet"_s;
        const QString none;
        QTest::newRow("fits on a CD") << CD << qint64{359847} << QStringList{u"OK"_s} << QStringList{sheet} << none;
        // Zero free blocks brings the overburn warning before the sheet.
        QTest::newRow("overburn, Do It") << CD << qint64{0} << QStringList{u"Do It"_s, u"OK"_s} << QStringList{overburn, sheet} << none;
        QTest::newRow("overburn, Cancel") << CD << qint64{0} << QStringList{u"Cancel"_s} << QStringList{overburn} << none;
        // The dual-layer key brings the DVD warning.
        QTest::newRow("DVD-R DL, Do It") << DVD << qint64{2295104} << QStringList{u"Do It"_s, u"OK"_s} << QStringList{dvd, sheet} << dl;
        QTest::newRow("DVD-R DL, Cancel") << DVD << qint64{2295104} << QStringList{u"Cancel"_s} << QStringList{dvd} << dl;
        // A full one-session disc warns about overburn first and then about the single session;
        // cancelling either one stops before the sheet.
        QTest::newRow("full DVD-R DL, both Do It") << DVD << qint64{0} << QStringList{u"Do It"_s, u"Do It"_s, u"OK"_s} << QStringList{overburn, dvd, sheet}
                                                   << dl;
        QTest::newRow("full DVD-R DL, Cancel the overburn") << DVD << qint64{0} << QStringList{u"Cancel"_s} << QStringList{overburn} << dl;
        QTest::newRow("full DVD-R DL, Cancel the DVD") << DVD << qint64{0} << QStringList{u"Do It"_s, u"Cancel"_s} << QStringList{overburn, dvd} << dl;
        // Discs that take session after session are burned like a CD.
        QTest::newRow("DVD-R, incremental") << DVD << qint64{2295104} << QStringList{u"OK"_s} << QStringList{sheet} << none;
        QTest::newRow("DVD+RW") << kDRDeviceMediaTypeDVDPlusRW << qint64{2295104} << QStringList{u"OK"_s} << QStringList{sheet} << none;
        QTest::newRow("DVD+R") << kDRDeviceMediaTypeDVDPlusR << qint64{2295104} << QStringList{u"OK"_s} << QStringList{sheet} << none;
        QTest::newRow("BD-R") << kDRDeviceMediaTypeBDR << qint64{12219392} << QStringList{u"OK"_s} << QStringList{sheet} << none;
        QTest::newRow("BD-RE") << kDRDeviceMediaTypeBDRE << qint64{12219392} << QStringList{u"OK"_s} << QStringList{sheet} << none;
    }

    void warningsBeforeTheSheet()
    {
        QFETCH(QString, type);
        QFETCH(qint64, freeBlocks);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, shown);
        QFETCH(QString, oneSession);
        sendMedia(type, freeBlocks, oneSession);
        QVERIFY(m_window->BurnButton->isEnabled());
        DialogScript script(answers);
        // Finalize is forced on where the disc takes one session, and left
        // to the user elsewhere.
        bool finalizeForced = false;
        bool finalizeFree = false;
        // Both flags are set only when the settings sheet is shown, so a cancelled run leaves them
        // false.
        script.inspect = [&](QWidget* dialog) {
            if (auto* settings = qobject_cast<BurnSettingsWindow*>(dialog)) {
                finalizeForced = settings->FinalizeBox->isChecked() && !settings->FinalizeBox->isEnabled();
                finalizeFree = settings->FinalizeBox->isEnabled();
            }
        };
        m_window->BurnButton->click();
        QCOMPARE(script.shown, shown);
        // A burn starts only when the sheet was the last dialog answered.
        const bool burns = shown.endsWith(u"sheet"_s);
        QCOMPARE(m_device->burns.size(), burns ? 1 : 0);
        QCOMPARE(m_window->Burning, burns);
        QCOMPARE(!m_window->StatusWindow, !burns);
        if (burns) {
            // A one-session disc's only session closes it; any other disc
            // stays open (the fresh settings leave Finalize off).
            QCOMPARE(finalizeForced, !oneSession.isEmpty());
            QCOMPARE(finalizeFree, oneSession.isEmpty());
            // The appendable flag is the inverse of a one-session disc.
            QCOMPARE(lastBurn()->Properties()->booleanValue(kDRBurnAppendableKey)->value(), oneSession.isEmpty());
        } else {
            QVERIFY(m_window->BurnButton->isEnabled());
        }
    }

    // The warning says why this disc takes one session only.
    void oneSessionWarningSaysWhy_data()
    {
        QTest::addColumn<QString>("oneSession");
        QTest::addColumn<QString>("text");
        QTest::newRow("DVD-R DL") << kKestrowOneSessionDualLayer
                                  << u"You are about to burn a double-layer DVD-R. Such a disc is written and closed in one go, so this is the only "
                                     "session you will be able to burn to this disk. Click OK to continue or Cancel to go back."_s;
        QTest::newRow("no incremental streaming")
            << kKestrowOneSessionNoIncremental
            << u"You are about to burn a DVD that this burner can only write in one go (it cannot write this disc in incremental "
               "streaming), so this is the only session you will be able to burn to this disk. Click OK to continue or Cancel to go back."_s;
        QTest::newRow("closing only") << kKestrowOneSessionClosingOnly
                                      << u"You are about to burn a disc that this burner cannot leave open for more sessions, so this is the only "
                                         "session you will be able to burn to this disk. Click OK to continue or Cancel to go back."_s;
    }
    void oneSessionWarningSaysWhy()
    {
        QFETCH(QString, oneSession);
        QFETCH(QString, text);
        // MediaIsDVD follows the key rather than the media type: the DVD+R status below, sent
        // without the key, clears the flag.
        sendMedia(kDRDeviceMediaTypeDVDR, 2295104, oneSession);
        QVERIFY(m_window->MediaIsDVD);
        QString shownText;
        DialogScript script({u"Cancel"_s});
        script.inspect = [&](QWidget* dialog) {
            if (auto* warning = qobject_cast<WarningDialog*>(dialog))
                shownText = warning->StaticText1->text();
        };
        m_window->BurnButton->click();
        // The single-session warning is named "DVD 500x250" in the script's record.
        QCOMPARE(script.shown, QStringList{u"DVD 500x250"_s});
        QCOMPARE(shownText, text);
        // The next status without the key is a disc that takes more.
        sendMedia(kDRDeviceMediaTypeDVDPlusR, 2295100);
        QVERIFY(!m_window->MediaIsDVD);
    }

    void abort_data()
    {
        // Abort is checked both while a refused burn waits for its retry and while a burn is
        // writing.
        QTest::addColumn<bool>("waitingForUnmount");
        QTest::newRow("waiting for the disk to unmount") << true;
        QTest::newRow("writing") << false;
    }

    void abort()
    {
        QFETCH(bool, waitingForUnmount);
        // The 2.5 s are checked above; a short period keeps this test quick.
        m_window->BurnRetryTimer->setInterval(150);
        QVERIFY(startBurn());
        if (waitingForUnmount) {
            burnReports(failure(BusyCode, u"The disc is in use."_s));
            QCOMPARE(statusLine(), Waiting);
        } else {
            burnReports(progress(kDRStatusStateTrackWrite, 0.3));
        }
        // Set so the Abort click needs no warning, since no DialogScript is in place to answer
        // one.
        XMLModule::XMLRoot()->SetBooleanValue(u"AbortWarningKey"_s, true);
        sheet()->AbortButton->click();

        if (waitingForUnmount) {
            // No burn is running: the abort ends it here, and no retry follows.
            QVERIFY(!m_window->StatusWindow);
            QVERIFY(!m_window->Burning);
            QVERIFY(!m_window->BurnRetryTimer->isActive());
            QVERIFY(m_window->BurnButton->isEnabled());
            QVERIFY(!BurnErrorWindow::current());
            QVERIFY(!BurnFinishedWindow::current());
            // The refused burn is not asked to abort.
            QCOMPARE(lastBurn()->abortCalls, 0);
            // 500 ms is well past the 150 ms period, long enough for a retry that was still
            // pending to appear.
            QTest::qWait(500);
            QCOMPARE(m_device->burns.size(), 1);
            QVERIFY(!m_window->Burning);
        } else {
            // The running burn is asked to stop; its end arrives as a report.
            QCOMPARE(lastBurn()->abortCalls, 1);
            QCOMPARE(statusLine(), u"Stopping Burn..."_s);
            // While stopping, the bar is in busy mode.
            QCOMPARE(sheet()->ProgressBar1->maximum(), 0);
            QVERIFY(m_window->Burning);
            burnReports(failure(-9, u"The burn was aborted."_s));
            verifyErrorReported(u"The burn was aborted."_s);
        }
    }

    void retryWhileTheAbortWarningIsOpen()
    {
        // A short period, so the retry fires while the abort warning below is still open.
        m_window->BurnRetryTimer->setInterval(150);
        QVERIFY(startBurn());
        burnReports(failure(BusyCode, u"The disc is in use."_s));
        QCOMPARE(statusLine(), Waiting);
        // The user reads the warning while the retry starts a new burn: the
        // confirmed abort reaches that burn, so nothing goes on being written.
        DialogScript script({u"Do It"_s}, 500);
        // DialogScript above was given 500, longer than the 150 ms retry period, so the retry
        // fires while the abort warning is open.
        sheet()->AbortButton->click();
        QCOMPARE(script.shown, QStringList{u"abort 390x137"_s});
        // Two burns: the retry started the second one, and the confirmed abort went to it.
        QCOMPARE(m_device->burns.size(), 2);
        QCOMPARE(lastBurn()->abortCalls, 1);
        QCOMPARE(statusLine(), u"Stopping Burn..."_s);
        burnReports(failure(-9, u"The burn was cancelled."_s));
        verifyErrorReported(u"The burn was cancelled."_s);
        // After 300 ms, twice the period, there is still no new burn, so no retry follows the
        // abort's failure.
        QTest::qWait(300);
        QCOMPARE(m_device->burns.size(), 2);
    }

    void erase()
    {
        const QString volume = m_window->VolumeNameField->text();
        const QString index = DatabaseModule::GetVolumeIndex(volume);
        QVERIFY(startErase());
        const auto eraser = m_device->erases.last();
        // The erase is started once, and its line stays "Begin Erase..." through the Erasing
        // reports below.
        QCOMPARE(eraser->startCalls, 1);
        QCOMPARE(statusLine(), u"Begin Erase..."_s);
        QVERIFY(!m_window->Burning);

        // An unknown percentage puts the bar in busy mode; the first known one restores 0 to 100.
        eraseReports(progress(kDRStatusStatePreparing, -1));
        QCOMPARE(sheet()->ProgressBar1->maximum(), 0);
        eraseReports(progress(kDRStatusStateErasing, 0.25));
        QCOMPARE(sheet()->ProgressBar1->maximum(), 100);
        QCOMPARE(sheet()->ProgressBar1->value(), 25);
        QCOMPARE(statusLine(), u"Begin Erase..."_s);
        eraseReports(progress(kDRStatusStateErasing, 0.875));
        // 0.875 gives 87.5, truncated to 87.
        QCOMPARE(sheet()->ProgressBar1->value(), 87);

        eraseReports(progress(kDRStatusStateDone, 1));
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(BurnFinishedWindow::current());
        QVERIFY(BurnFinishedWindow::current()->isVisible());
        QVERIFY(m_window->BurnButton->isEnabled());
        QVERIFY(!BurnErrorWindow::current());
        // An erase burns no volume: its name's number stays.
        QCOMPARE(DatabaseModule::GetVolumeIndex(volume), index);
        QVERIFY(m_device->burns.isEmpty());
    }

    void eraseCancelled()
    {
        DialogScript script({u"Cancel"_s});
        m_window->EraseButton->click();
        QCOMPARE(script.shown, QStringList{u"erase 400x125"_s});
        QVERIFY(m_device->erases.isEmpty());
        QVERIFY(!m_window->StatusWindow);
    }

    void eraseErrors_data()
    {
        // code, sense and expected message; as for a burn, a sense that is not null follows the
        // text in parentheses.
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("sense");
        QTest::addColumn<QString>("message");
        // The disc stayed mounted (udisks2 refused): reported, not retried.
        QTest::newRow("mounted disc") << static_cast<qint32>(DRError::MountedDisc) << QString() << u"The disc cannot be erased now."_s;
        QTest::newRow("other code with sense") << qint32{-3} << u"NOT READY"_s << u"The disc cannot be erased now. (NOT READY)"_s;
    }

    void eraseErrors()
    {
        QFETCH(qint32, code);
        QFETCH(QString, sense);
        QFETCH(QString, message);
        QVERIFY(startErase());
        eraseReports(progress(kDRStatusStatePreparing, -1));
        eraseReports(failure(code, u"The disc cannot be erased now."_s, sense));
        verifyErrorReported(message);
        // Its late reports, the end included, are dropped.
        eraseReports(progress(kDRStatusStateErasing, 0.5));
        eraseReports(progress(kDRStatusStateDone, 1));
        verifyErrorReported(message);
        // Neither code brings a retry, so there is one erase in all.
        QCOMPARE(m_device->erases.size(), 1);
    }

    // Refused because the disc is still mounted: like a burn, the erase waits
    // while the burner layer has it unmounted and is started again; a refusal
    // to unmount ends it with the layer's text.
    void eraseRefusedWhileMountedIsRetried()
    {
        m_window->BurnRetryTimer->setInterval(150);
        QVERIFY(startErase());
        // The busy code on an erase brings the same wait and retry as on a burn.
        eraseReports(failure(BusyCode, u"The disc in /dev/sr0 is mounted; waiting for it to be unmounted."_s));
        QCOMPARE(statusLine(), Waiting);
        QVERIFY(m_window->Erasing);
        QVERIFY(!m_window->LastBurnError);
        QVERIFY(!BurnErrorWindow::current());
        QTRY_COMPARE_WITH_TIMEOUT(m_device->erases.size(), 2, 30000);
        // The retry is a new erase object, started once.
        QCOMPARE(m_device->erases.last()->startCalls, 1);
        QCOMPARE(statusLine(), u"Begin Erase..."_s);

        const QString refused =
            u"The disc in /dev/sr0 is mounted and the system refused to unmount it: target is busy. "
            u"Eject it from the file manager, or run: udisksctl unmount -b /dev/sr0"_s;
        // The mounted-disc code ends the erase with the layer's text as the message, unchanged.
        eraseReports(failure(static_cast<qint32>(DRError::MountedDisc), refused));
        verifyErrorReported(refused);
        QVERIFY(!m_window->Erasing);
        // After more than two retry periods there are still two erases: no retry follows that
        // refusal.
        QTest::qWait(300);
        QCOMPARE(m_device->erases.size(), 2);
    }

    void eraseWithoutBurner()
    {
        // With "None" chosen, Erase stays enabled and the confirmation still appears; only after
        // "Do It" does the window find no burner, and it says so through a user message.
        m_window->DevicePopup->SelectIndex(0);
        QVERIFY(m_window->EraseButton->isEnabled());
        DialogScript script({u"Do It"_s});
        m_window->EraseButton->click();
        QCOMPARE(script.shown, QStringList{u"erase 400x125"_s});
        QCOMPARE(m_messages, QStringList{u"oops, no device selected to erase."_s});
        QVERIFY(m_device->erases.isEmpty());
        QVERIFY(!m_window->StatusWindow);
    }

    void burnerUnpluggedMidway_data()
    {
        // Each row leaves a different operation running when the burner goes: a burn writing, a
        // burn waiting for its retry, and an erase.
        QTest::addColumn<QString>("operation");
        QTest::newRow("writing") << u"burn"_s;
        QTest::newRow("waiting for the disk to unmount") << u"burn refused while mounted"_s;
        QTest::newRow("erasing") << u"erase"_s;
    }

    void burnerUnpluggedMidway()
    {
        QFETCH(QString, operation);
        // A short period, so a retry still pending after the unplug would have had time to show.
        m_window->BurnRetryTimer->setInterval(150);
        const bool erasing = operation == u"erase"_s;
        if (erasing) {
            QVERIFY(startErase());
            eraseReports(progress(kDRStatusStateErasing, 0.2));
        } else {
            QVERIFY(startBurn());
            if (operation == u"burn refused while mounted"_s) {
                burnReports(failure(BusyCode, u"The disc is in use."_s));
                QVERIFY(m_window->BurnRetryTimer->isActive());
            } else {
                burnReports(progress(kDRStatusStateTrackWrite, 0.4));
            }
        }

        // The burner's device object goes, and with it the way the job's end
        // would have come: the window ends the operation itself.
        m_service->unplug(m_device);
        // The window ends the operation with this fixed message instead of a report from the
        // layer.
        const QString message = u"The burner was disconnected."_s;
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(!m_window->Burning);
        QVERIFY(!m_window->Erasing);
        QVERIFY(!m_window->BurnRetryTimer->isActive());
        QCOMPARE(m_window->TotalText->text(), message);
        QVERIFY(BurnErrorWindow::current());
        QVERIFY(BurnErrorWindow::current()->isVisible());
        QCOMPARE(BurnErrorWindow::current()->ErrorText->text(), message);
        // The popup falls back to "None", just as for any unplugged selected burner.
        QCOMPARE(m_window->DevicePopup->currentIndex(), 0);
        QVERIFY(!m_window->SelectedDevice);
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_grey());
        QVERIFY(!m_window->BurnButton->isEnabled());

        // Should the job still report its end, nobody hears it.
        if (erasing)
            eraseReports(progress(kDRStatusStateDone, 1));
        else
            burnReports(progress(kDRStatusStateDone, 1));
        QVERIFY(!BurnFinishedWindow::current());
        QCOMPARE(m_window->TotalText->text(), message);
        // 1 for both burn rows: the pending retry of the refused burn never ran.
        QCOMPARE(m_device->burns.size(), erasing ? 0 : 1);
    }

    void eject()
    {
        m_window->EjectButton->click();
        // Eject reaches the selected burner without any message.
        QCOMPARE(m_device->ejectCalls, 1);
        QVERIFY(m_messages.isEmpty());
        m_window->DevicePopup->SelectIndex(0);
        // Called directly with "None" chosen; the eject count staying at 1 shows no device was
        // reached.
        m_window->EjectButton_Action();
        QCOMPARE(m_device->ejectCalls, 1);
    }

    void burnerInformation()
    {
        m_window->BurnerInfoButton->click();
        QVERIFY(BurnerInfoWindow::current());
        QTRY_VERIFY_WITH_TIMEOUT(BurnerInfoWindow::current()->isVisible(), 30000);
        QCOMPARE(BurnerInfoWindow::current()->ManufacturerText->text(), u"ACME"_s);
        QCOMPARE(BurnerInfoWindow::current()->ProductNameText->text(), u"Writer A"_s);
        // Every press reads the burner afresh.
        m_device->info = FakeDevice::makeInfo(u"Zenith"_s, u"Writer Z"_s, QString(), QString());
        m_window->BurnerInfoButton->click();
        QCOMPARE(BurnerInfoWindow::current()->ManufacturerText->text(), u"Zenith"_s);
        QCOMPARE(BurnerInfoWindow::current()->ProductNameText->text(), u"Writer Z"_s);
    }
};

// A full application, since the main window, its sheets and its dialogs are shown.
QTEST_MAIN(TestBurnWorkflow)
#include "tst_burnworkflow.moc"
