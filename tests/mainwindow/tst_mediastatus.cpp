// Burner and media status in the main window, driven by the scriptable fake
// disc recording service: switching burners, the device-status branch with
// what the disc picture says, and the Burn button rule.

#include "../burner/fakedrservice.h"

#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"
#include "widgets/popupmenu.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// Builds a device status: the state string always, the media info only when one is passed, so a
// "no disc" status carries no media info at all and the window's earlier media values are left
// alone.
CFDictionaryRef status(const QString& state, CFDictionaryRef media)
{
    auto s = CFMutableDictionary::create();
    s->setString(QStringLiteral("DRDeviceMediaStateKey"), state);
    if (media)
        s->setValue(QStringLiteral("DRDeviceMediaInfoKey"), media);
    return s;
}

// Builds the media info the window reads. Every disc gets the same single burn speed of 1764, so
// BurnSpeeds is set once any disc has been seen.
CFDictionaryRef media(const QString& type, bool appendable, bool erasable, qint64 freeBlocks, qint64 sessions)
{
    auto m = CFMutableDictionary::create();
    m->setNumber(QStringLiteral("DRDeviceMediaBlocksFreeKey"), freeBlocks);
    m->setBoolean(QStringLiteral("DRDeviceMediaIsAppendableKey"), appendable);
    m->setBoolean(QStringLiteral("DRDeviceMediaIsErasableKey"), erasable);
    m->setNumber(QStringLiteral("DRDeviceMediaSessionCountKey"), sessions);
    m->setString(QStringLiteral("DRDeviceMediaTypeKey"), type);
    auto speeds = CFMutableArray::create();
    speeds->append(CFNumber::createFloat(1764.0f));
    m->setValue(QStringLiteral("DRDeviceBurnSpeedsKey"), speeds);
    return m;
}

// The media info of a disc that takes one session only (a DVD-R DL).
CFDictionaryRef oneSession(const CFDictionaryRef& media)
{
    // Works on a mutable copy, so the dictionary passed in stays unchanged. The added key marks
    // the disc as one-session, and the DVD-R DL row is the only one expecting MediaIsDVD to be
    // true.
    CFMutableDictionaryRef m = media->mutableCopy();
    m->setString(QStringLiteral("KestrowDeviceMediaOneSessionKey"), QStringLiteral("KestrowOneSessionDualLayer"));
    return m;
}

// The two media states the rows use, spelled as the window receives them from the service.
const QString Present = QStringLiteral("DRDeviceMediaStateMediaPresent");
const QString NoMedia = QStringLiteral("DRDeviceMediaStateNone");

} // namespace

// Each test gets a fresh window over a fake service with two burners, A and B. Both write into one
// call log, so the order of acquires and releases across the two burners can be compared.
class TestMediaStatus : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_a;
    std::shared_ptr<FakeDevice> m_b;
    // Both fakes append to this through their callLog pointer. init clears it, so each test sees
    // only its own calls.
    QStringList m_log;
    std::unique_ptr<Window1> m_window;

    // Selects a burner as the user does. Index 0 is "None", 1 is burner A and 2 is burner B, as
    // popupListsTheBurners checks.
    void selectBurner(int index) { m_window->DevicePopup->SelectIndex(index); }

    // Keeps only the text of each painted line. Font, size, baseline and shadow are checked
    // separately in deviceStatus.
    QStringList canvasTexts() const
    {
        QStringList texts;
        for (const auto& line : m_window->CanvasLines())
            texts << line.text;
        return texts;
    }

private Q_SLOTS:
    // The shared pictures are built once; the backdrop checks compare against
    // Globals::CDIcon_normal and CDIcon_grey.
    void initTestCase() { Globals::BuildPictures(); }

    // A new XML root keeps SelectedBurner from an earlier test out of this one. The device array
    // is reset and the service set before the window is built and opened, and popupListsTheBurners
    // expects exactly three entries right after Open.
    void init()
    {
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        m_log.clear();
        m_a = std::make_shared<FakeDevice>();
        m_a->info = FakeDevice::makeInfo(QStringLiteral("ACME"),
                                         QStringLiteral("Writer A"),
                                         QStringLiteral("DRDevicePhysicalInterconnectATAPI"),
                                         QStringLiteral("DRDevicePhysicalInterconnectLocationInternal"));
        m_a->callLog = &m_log;
        m_a->logName = QStringLiteral("A");
        m_b = std::make_shared<FakeDevice>();
        m_b->info = FakeDevice::makeInfo(QStringLiteral("ACME"),
                                         QStringLiteral("Writer B"),
                                         QStringLiteral("DRDevicePhysicalInterconnectUSB"),
                                         QStringLiteral("DRDevicePhysicalInterconnectLocationExternal"));
        m_b->callLog = &m_log;
        m_b->logName = QStringLiteral("B");
        DiskRecordingModule::ResetDeviceArray();
        DiskRecordingModule::SetService(std::make_unique<FakeDRService>(QVector<DRDeviceRef>{m_a, m_b}));
        m_window = std::make_unique<Window1>();
        m_window->Open();
    }

    // The window goes first, then the device array. The file index is cleared because
    // burnButtonRule adds a file row.
    void cleanup()
    {
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
    }

    // Opening the window acquires nothing: the popup sits on "None" and the call log is empty.
    void popupListsTheBurners()
    {
        QCOMPARE(m_window->DevicePopup->count(), 3);
        QCOMPARE(m_window->DevicePopup->itemText(0), QStringLiteral("None"));
        QCOMPARE(m_window->DevicePopup->itemText(1), QStringLiteral("Internal ACME Writer A via ATAPI"));
        QCOMPARE(m_window->DevicePopup->itemText(2), QStringLiteral("External ACME Writer B via USB"));
        QCOMPARE(m_window->DevicePopup->currentIndex(), 0);
        QVERIFY(m_log.isEmpty());
    }

    void switchingBurners()
    {
        // Indices into this array match the popup's, so devices[1] is burner A.
        const auto& devices = DiskRecordingModule::DRDeviceArray();
        selectBurner(1);
        QCOMPARE(m_window->SelectedDevice, devices[1]);
        QVERIFY(m_window->BurnerInfoButton->isEnabled());
        // Choosing a burner registers exactly one callback on it.
        QCOMPARE(devices[1]->CallBackArray.size(), 1);

        selectBurner(2);
        // The old burner is let go before the new one is taken.
        QCOMPARE(m_log, (QStringList{u"acquire A"_s, u"release A"_s, u"acquire B"_s}));
        QVERIFY(devices[1]->CallBackArray.isEmpty());
        QCOMPARE(devices[2]->CallBackArray.size(), 1);
        QCOMPARE(XMLModule::XMLRoot()->GetStringValue(QStringLiteral("SelectedBurner")), QStringLiteral("External ACME Writer B via USB"));

        // Choosing the same burner again asks once more; one release undoes both.
        selectBurner(2);
        // A second acquire of B is logged, yet the callback count stays at one.
        QCOMPARE(devices[2]->CallBackArray.size(), 1);
        selectBurner(0);
        // Going back to "None" logs two releases of B, one for each acquire. It also leaves a grey
        // picture with no text and stores "None".
        QCOMPARE(m_log, (QStringList{u"acquire A"_s, u"release A"_s, u"acquire B"_s, u"acquire B"_s, u"release B"_s, u"release B"_s}));
        QVERIFY(devices[2]->CallBackArray.isEmpty());
        QVERIFY(!m_window->SelectedDevice);
        QVERIFY(!m_window->BurnerInfoButton->isEnabled());
        QVERIFY(!m_window->EjectButton->isEnabled());
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_grey());
        QVERIFY(canvasTexts().isEmpty());
        QCOMPARE(XMLModule::XMLRoot()->GetStringValue(QStringLiteral("SelectedBurner")), QStringLiteral("None"));
    }

    // Rows give the status sent, then the expected availability, appendability, Erase state,
    // normal or grey picture, DVD flag and canvas lines. Free space is shown as blocks times 2048
    // bytes in decimal units: 359847 blocks make 736,966,656 bytes, shown as "736.97m", and 10
    // blocks make 20480 bytes, shown as "20.5k". An unknown type that is still appendable shows
    // "DVD's Not" / "Supported Yet".
    void deviceStatus_data()
    {
        QTest::addColumn<CFDictionaryRef>("info");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("appendable");
        QTest::addColumn<bool>("eraseEnabled");
        QTest::addColumn<bool>("normalBackdrop");
        QTest::addColumn<bool>("dvd");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("blank CD-R") << status(Present, media(QStringLiteral("DRDeviceMediaTypeCDR"), true, false, 359847, 0)) << true << true << false << true
                                    << false << QStringList{u"736.97m"_s, u"Free"_s, u"0 sessions"_s};
        QTest::newRow("finalized CD-R") << status(Present, media(QStringLiteral("DRDeviceMediaTypeCDR"), false, false, 0, 3)) << true << false << false << false
                                        << false << QStringList{u"Not"_s, u"Writable"_s};
        QTest::newRow("rewritable CD") << status(Present, media(QStringLiteral("DRDeviceMediaTypeCDRW"), true, true, 1000, 2)) << true << true << true << true
                                       << false << QStringList{u"2.05m"_s, u"Free"_s, u"2 sessions"_s};
        // Only a disc that takes this session and no other counts as the
        // designed "DVD": a DVD-R the drive writes incrementally, a DVD+RW
        // and a BD grow session by session like a CD.
        QTest::newRow("DVD-R, incremental") << status(Present, media(QStringLiteral("DRDeviceMediaTypeDVDR"), true, false, 2295104, 0)) << true << true << false
                                            << true << false << QStringList{u"4.7g"_s, u"Free"_s, u"0 sessions"_s};
        QTest::newRow("DVD-R DL") << status(Present, oneSession(media(QStringLiteral("DRDeviceMediaTypeDVDR"), true, false, 4173824, 0))) << true << true
                                  << false << true << true << QStringList{u"8.55g"_s, u"Free"_s, u"0 sessions"_s};
        QTest::newRow("DVD+RW") << status(Present, media(QStringLiteral("DRDeviceMediaTypeDVDPlusRW"), true, true, 2200000, 2)) << true << true << true << true
                                << false << QStringList{u"4.51g"_s, u"Free"_s, u"2 sessions"_s};
        QTest::newRow("BD-R") << status(Present, media(QStringLiteral("DRDeviceMediaTypeBDR"), true, false, 12000000, 2)) << true << true << false << true
                              << false << QStringList{u"24.58g"_s, u"Free"_s, u"2 sessions"_s};
        QTest::newRow("BD-RE") << status(Present, media(QStringLiteral("DRDeviceMediaTypeBDRE"), true, true, 10, 1)) << true << true << true << true << false
                               << QStringList{u"20.5k"_s, u"Free"_s, u"1 sessions"_s};
        QTest::newRow("unknown type, appendable") << status(Present, media(QStringLiteral("DRDeviceMediaTypeUnknown"), true, false, 10, 0)) << true << true
                                                  << false << true << false << QStringList{u"DVD's Not"_s, u"Supported Yet"_s};
        QTest::newRow("no disc") << status(NoMedia, nullptr) << false << false << false << false << false << QStringList{u"No Disk"_s};
    }

    void deviceStatus()
    {
        QFETCH(CFDictionaryRef, info);
        QFETCH(bool, available);
        QFETCH(bool, appendable);
        QFETCH(bool, eraseEnabled);
        QFETCH(bool, normalBackdrop);
        QFETCH(bool, dvd);
        QFETCH(QStringList, lines);
        selectBurner(1);
        m_a->status = info;
        m_a->sendStatus();
        // Waits with a timeout, because the window may take in the status only after sendStatus
        // returns. The remaining checks run once availability matches.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaAvailable, available, 30000);
        QCOMPARE(m_window->MediaAppendable, appendable);
        // Eject follows disc presence alone. Erase also needs an erasable disc, so a blank CD-R
        // has Eject on and Erase off.
        QCOMPARE(m_window->EjectButton->isEnabled(), available);
        QCOMPARE(m_window->EraseButton->isEnabled(), eraseEnabled);
        QCOMPARE(m_window->MediaIsDVD, dvd);
        QCOMPARE(m_window->Canvas1->backdrop(), normalBackdrop ? Globals::CDIcon_normal() : Globals::CDIcon_grey());
        QCOMPARE(canvasTexts(), lines);
        // Layout is checked only for the three-line free-space view. The outer lines are bold at
        // 18 and 16 pixels, and the last baseline is 98, the 128-pixel canvas height minus 30. The
        // middle line's shadow is grey 200, the first line's is white.
        if (lines.contains(QStringLiteral("Free"))) {
            const auto painted = m_window->CanvasLines();
            QVERIFY(painted[0].bold && painted[2].bold);
            QCOMPARE(painted[0].size, 18);
            QCOMPARE(painted[2].size, 16);
            QCOMPARE(painted[2].baseline, 128 - 30);
            QCOMPARE(painted[1].shadow, QColor(200, 200, 200));
            QCOMPARE(painted[0].shadow, QColor(255, 255, 255));
        }
    }

    // A disc is seen first, then a status with no media info. Only presence and what hangs on it
    // change: Erase stays on, the 500 free blocks and the burn speeds are kept, Eject goes off and
    // the text becomes "No Disk".
    void removedDiscKeepsTheOtherValues()
    {
        selectBurner(1);
        m_a->status = status(Present, media(QStringLiteral("DRDeviceMediaTypeCDRW"), true, true, 500, 1));
        m_a->sendStatus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->MediaAvailable, 30000);
        // A status without media info changes only the presence and what follows from it.
        m_a->status = status(NoMedia, nullptr);
        m_a->sendStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->MediaAvailable, 30000);
        QVERIFY(m_window->EraseButton->isEnabled());
        QCOMPARE(m_window->MediaBlocksAvailable, 500.0);
        QVERIFY(m_window->BurnSpeeds);
        QCOMPARE(canvasTexts(), QStringList{u"No Disk"_s});
        QVERIFY(!m_window->EjectButton->isEnabled());
    }

    // Each row turns off exactly one condition from the "all set" row. Burn is on only with a disc
    // present, appendable media, at least one row in the list and no burn running.
    void burnButtonRule_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("appendable");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("burning");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all set") << true << true << true << false << true;
        QTest::newRow("no disc") << false << true << true << false << false;
        QTest::newRow("not appendable") << true << false << true << false << false;
        QTest::newRow("empty list") << true << true << false << false << false;
        QTest::newRow("burning") << true << true << true << true << false;
    }

    void burnButtonRule()
    {
        QFETCH(bool, available);
        QFETCH(bool, appendable);
        QFETCH(bool, rows);
        QFETCH(bool, burning);
        QFETCH(bool, enabled);
        // The temporary directory holds an empty file, because a row is created from a real path.
        // It is removed when the test returns.
        QTemporaryDir dir;
        if (rows) {
            QFile f(dir.filePath(QStringLiteral("x")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            m_window->ListBox1->AddItemRow(CFileToBurn::Create(f.fileName(), m_window.get())->GetUniqueID());
        }
        // The flags are set directly, with no device status, and DoBurnButton recomputes the
        // button from them.
        m_window->MediaAvailable = available;
        m_window->MediaAppendable = appendable;
        m_window->Burning = burning;
        m_window->DoBurnButton();
        QCOMPARE(m_window->BurnButton->isEnabled(), enabled);
        // While Burning is set, choosing a burner still leaves only "Burning" on the canvas.
        if (burning) {
            selectBurner(1);
            QCOMPARE(canvasTexts(), QStringList{u"Burning"_s});
        }
        // ClearAll alone disables the button again, without another DoBurnButton call.
        if (rows && enabled) {
            // Removing the last row disables it again.
            m_window->ListBox1->ClearAll();
            QVERIFY(!m_window->BurnButton->isEnabled());
        }
    }

    void findingAndScanningTexts()
    {
        // Each text is checked with its flag set on its own; FindingDevices is cleared before
        // SetScanningFolder.
        m_window->FindingDevices = true;
        QCOMPARE(canvasTexts(), (QStringList{u"Finding"_s, u"Drives"_s}));
        m_window->FindingDevices = false;
        m_window->SetScanningFolder(true);
        QCOMPARE(canvasTexts(), (QStringList{u"Scanning"_s, u"Folder"_s}));
        const auto lines = m_window->CanvasLines();
        // The two lines sit one ascent of the canvas font at 16 pixels apart.
        QCOMPARE(lines[1].baseline - lines[0].baseline,
                 QFontMetrics([&] {
                     QFont f = m_window->Canvas1->font();
                     f.setPixelSize(16);
                     return f;
                 }())
                     .ascent());
    }
};

QTEST_MAIN(TestMediaStatus)
#include "tst_mediastatus.moc"
