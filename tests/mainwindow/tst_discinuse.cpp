// A disc the desktop mounted and a burner another program holds, as the main
// window shows them: "Disc" / "in use" or "In Use" over the disc picture; a mounted disc keeps Burn available (the burn has it unmounted),
// a held burner takes nothing, and neither can be erased until it is read.
// Driven by the fake service.

#include "../burner/fakedrservice.h"

#include "burner/diskrecordingmodule.h"
#include "burnlist/fileindex.h"
#include "mainwindow/window1.h"
#include "recording/drconstants.h"
#include "settings/xmlmodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"
#include "widgets/popupmenu.h"

#include <QPushButton>
#include <QTest>

class TestDiscInUse : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_device;
    std::unique_ptr<Window1> m_window;

    static CFDictionaryRef writableCd() { return FakeDevice::makeDiscStatus(kDRDeviceMediaTypeCDRW, 1000, 1, true, true); }

    static CFDictionaryRef inUse(const QString& problem, const QString& state)
    {
        auto status = CFMutableDictionary::create();
        status->setString(kDRDeviceMediaStateKey, state);
        status->setString(kKestrowDeviceMediaProblemKey, problem);
        return status;
    }

    void show(const CFDictionaryRef& status)
    {
        m_device->status = status;
        m_device->sendStatus();
        QTest::qWait(0);
    }

private Q_SLOTS:
    void initTestCase() { Globals::BuildPictures(); }

    void init()
    {
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        m_device = std::make_shared<FakeDevice>();
        auto info = CFMutableDictionary::create();
        info->setString(kDRDeviceVendorNameKey, QStringLiteral("ACME"));
        info->setString(kDRDeviceProductNameKey, QStringLiteral("Writer"));
        info->setString(kKestrowDeviceNodeKey, QStringLiteral("/dev/sr0"));
        m_device->info = info;
        m_device->status = writableCd();
        DiskRecordingModule::ResetDeviceArray();
        DiskRecordingModule::SetService(std::make_unique<FakeDRService>(QVector<DRDeviceRef>{m_device}));
        m_window = std::make_unique<Window1>();
        m_window->Open();
        m_window->DevicePopup->SelectIndex(1);
    }

    void cleanup()
    {
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
    }

    void inUseOnTheDiscPicture_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("burn");
        QTest::newRow("mounted disc") << kKestrowMediaProblemMounted << kDRDeviceMediaStateMediaPresent
                                      << QStringList({QStringLiteral("Disc"), QStringLiteral("in use")}) << true;
        QTest::newRow("burner held by another program")
            << kKestrowMediaProblemInUse << kDRDeviceMediaStateNone << QStringList({QStringLiteral("In Use")}) << false;
    }
    void inUseOnTheDiscPicture()
    {
        QFETCH(QString, problem);
        QFETCH(QString, state);
        QFETCH(QStringList, lines);
        QFETCH(bool, burn);
        show(writableCd());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->EraseButton->isEnabled(), 30000);

        show(inUse(problem, state));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaProblem, problem, 30000);
        QStringList shown;
        for (const auto& line : m_window->CanvasLines())
            shown << line.text;
        QCOMPARE(shown, lines);
        QVERIFY(!m_window->EraseButton->isEnabled());
        QCOMPARE(m_window->MediaAvailable && m_window->MediaAppendable, burn);
        if (!qEnvironmentVariableIsEmpty("KESTROW_SCREENSHOT_DIR"))
            m_window->grab().save(qEnvironmentVariable("KESTROW_SCREENSHOT_DIR") + QStringLiteral("/") + QString::fromLatin1(QTest::currentDataTag())
                                  + QStringLiteral(".png"));

        // Read again once unmounted or let go of: the ordinary status.
        show(writableCd());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->MediaProblem.isEmpty(), 30000);
        QCOMPARE(m_window->CanvasLines().value(1).text, QStringLiteral("Free"));
        QVERIFY(m_window->EraseButton->isEnabled());
    }

    // Another burner chosen: nothing of the previous burner's disc stays on
    // screen while the new one's first status is on its way, and a burner
    // another program holds then says so, with Eject and Erase off.
    void switchingToAHeldBurnerForgetsThePreviousDisc()
    {
        auto image = std::make_shared<FakeDevice>();
        image->info = FakeDevice::makeInfo(QStringLiteral("Kestrow"), QStringLiteral("Disc Image"), QString(), QString());
        image->status = FakeDevice::makeDiscStatus(kDRDeviceMediaTypeCDRW, 359849, 0, true, true);
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        DiskRecordingModule::SetService(std::make_unique<FakeDRService>(QVector<DRDeviceRef>{m_device, image}));
        m_window = std::make_unique<Window1>();
        m_window->Open();
        m_window->DevicePopup->SelectIndex(2);
        image->sendStatus();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->CanvasLines().value(1).text, QStringLiteral("Free"), 30000);
        QVERIFY(m_window->EjectButton->isEnabled());

        m_device->status = inUse(kKestrowMediaProblemInUse, kDRDeviceMediaStateNone);
        m_window->DevicePopup->SelectIndex(1);
        auto shown = [this] {
            QStringList lines;
            for (const auto& line : m_window->CanvasLines())
                lines << line.text;
            return lines;
        };
        // Before the burner's first status: no disc at all.
        QVERIFY(!shown().contains(QStringLiteral("Free")));
        QVERIFY(!m_window->EjectButton->isEnabled());
        QVERIFY(!m_window->EraseButton->isEnabled());
        QVERIFY(!m_window->BurnButton->isEnabled());
        QCOMPARE(m_window->MediaBlocksAvailable, 0.0);

        m_device->sendStatus();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaProblem, kKestrowMediaProblemInUse, 30000);
        QCOMPARE(shown(), QStringList{QStringLiteral("In Use")});
        QVERIFY(!m_window->EjectButton->isEnabled());
        QVERIFY(!m_window->EraseButton->isEnabled());
        QCOMPARE(m_window->MediaBlocksAvailable, 0.0);
    }
};

QTEST_MAIN(TestDiscInUse)
#include "tst_discinuse.moc"
