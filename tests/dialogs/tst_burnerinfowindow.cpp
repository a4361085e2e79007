// The burner information sheet: every field rule of setup() as a table,
// stringFromCFBool, and the sheet opened and closed through ShowInfo().

#include "dialogs/burnerinfowindow.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace
{

// Builds a dictionary in which every field the sheet reads is present and well typed, with the
// write capabilities nested as a dictionary of booleans; each row of setup_data starts from it and
// breaks one thing.
CFMutableDictionaryRef fullInfo()
{
    auto caps = CFMutableDictionary::create();
    caps->setBoolean(QStringLiteral("DRDeviceCanUnderrunProtectCDKey"), true);
    caps->setBoolean(QStringLiteral("DRDeviceCanWriteCDKey"), true);
    caps->setBoolean(QStringLiteral("DRDeviceCanWriteCDRKey"), true);
    // CDRW is the only capability set false, so the full row ends in NO and a swap of two fields
    // in the order would show.
    caps->setBoolean(QStringLiteral("DRDeviceCanWriteCDRWKey"), false);
    auto info = CFMutableDictionary::create();
    info->setString(QStringLiteral("DRDeviceVendorNameKey"), QStringLiteral("ACME"));
    info->setString(QStringLiteral("DRDeviceProductNameKey"), QStringLiteral("DiscWriter 52x"));
    info->setString(QStringLiteral("DRDeviceFirmwareRevisionKey"), QStringLiteral("1.07"));
    info->setString(QStringLiteral("DRDevicePhysicalInterconnectKey"), QStringLiteral("ATAPI"));
    // The location and support level are stored as constant names, which the sheet turns into
    // "Internal" and "YES" (see the "full" row).
    info->setString(QStringLiteral("DRDevicePhysicalInterconnectLocationKey"), QStringLiteral("DRDevicePhysicalInterconnectLocationInternal"));
    info->setString(QStringLiteral("DRDeviceSupportLevelKey"), QStringLiteral("DRDeviceSupportLevelAppleShipping"));
    info->setValue(QStringLiteral("DRDeviceWriteCapabilitiesKey"), caps);
    return info;
}

// The ten value texts in table order, joined by "|".
QString fields(const BurnerInfoWindow& w)
{
    // Reading the ten texts as one string lets each row compare the whole sheet at once; an
    // untouched window gives nine separators and nothing else.
    return QStringList{w.ManufacturerText->text(),
                       w.ProductNameText->text(),
                       w.LocationText->text(),
                       w.ConnectionMethodText->text(),
                       w.FirwareText->text(),
                       w.OSSupportText->text(),
                       w.UnderrunText->text(),
                       w.WriteCapableText->text(),
                       w.WriteCDRText->text(),
                       w.WriteCDRWText->text()}
        .join(QLatin1Char('|'));
}

} // namespace

// Registers std::function with the meta-type system so a lambda can be a QTest data column and be
// read back by QFETCH.
Q_DECLARE_METATYPE(std::function<void(CFMutableDictionary&)>)

class TestBurnerInfoWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stringFromCFBool()
    {
        QCOMPARE(BurnerInfoWindow::stringFromCFBool(CFBoolean::create(true)), QStringLiteral("YES"));
        QCOMPARE(BurnerInfoWindow::stringFromCFBool(CFBoolean::create(false)), QStringLiteral("NO"));
        // A null boolean reads the same as false, matching the NO that setup shows for a missing
        // capability entry.
        QCOMPARE(BurnerInfoWindow::stringFromCFBool(nullptr), QStringLiteral("NO"));
    }

    void setup_data()
    {
        // A change applied to the full info dictionary, and the fields it gives:
        // manufacturer|product|location|connection|firmware|OS|underrun|write|CDR|CDRW.
        QTest::addColumn<std::function<void(CFMutableDictionary&)>>("change");
        QTest::addColumn<QString>("expected");
        using Change = std::function<void(CFMutableDictionary&)>;
        // Fetches the nested capabilities dictionary so a row can edit one entry in place; the
        // rows that use it leave that key holding a dictionary.
        auto caps = [](CFMutableDictionary& info) {
            return cf_cast<CFMutableDictionary>(info.value(QStringLiteral("DRDeviceWriteCapabilitiesKey")));
        };

        QTest::newRow("full") << Change([](CFMutableDictionary&) {}) << "ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES|YES|YES|YES|NO";
        QTest::newRow("other location is External") << Change([](CFMutableDictionary& i) {
            i.setString(QStringLiteral("DRDevicePhysicalInterconnectLocationKey"), QStringLiteral("DRDevicePhysicalInterconnectLocationExternal"));
        }) << "ACME|DiscWriter 52x|External|ATAPI|1.07|YES|YES|YES|YES|NO";
        // Any location text other than the internal constant reads External, not only the external
        // constant.
        QTest::newRow("unknown location text is External") << Change([](CFMutableDictionary& i) {
            i.setString(QStringLiteral("DRDevicePhysicalInterconnectLocationKey"), QStringLiteral("Unknown"));
        }) << "ACME|DiscWriter 52x|External|ATAPI|1.07|YES|YES|YES|YES|NO";
        // Only the shipping support level reads YES; any other text reads beta.
        QTest::newRow("other support level is beta") << Change([](CFMutableDictionary& i) {
            i.setString(QStringLiteral("DRDeviceSupportLevelKey"), QStringLiteral("DRDeviceSupportLevelVendorSupported"));
        }) << "ACME|DiscWriter 52x|Internal|ATAPI|1.07|beta|YES|YES|YES|NO";
        QTest::newRow("interconnect shown unchanged") << Change([](CFMutableDictionary& i) {
            i.setString(QStringLiteral("DRDevicePhysicalInterconnectKey"), QStringLiteral("USB"));
        }) << "ACME|DiscWriter 52x|Internal|USB|1.07|YES|YES|YES|YES|NO";
        // A missing entry inside the capabilities reads NO, unlike a missing capabilities
        // dictionary, which leaves its four fields empty.
        QTest::newRow("no underrun entry reads NO") << Change([caps](CFMutableDictionary& i) {
            caps(i)->removeValue(QStringLiteral("DRDeviceCanUnderrunProtectCDKey"));
        }) << "ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES|NO|YES|YES|NO";
        // A string "true" is not a boolean, so it reads NO like an absent entry.
        QTest::newRow("entry not a boolean reads NO") << Change([caps](CFMutableDictionary& i) {
            caps(i)->setString(QStringLiteral("DRDeviceCanWriteCDKey"), QStringLiteral("true"));
        }) << "ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES|YES|NO|YES|NO";
        // Without the capabilities dictionary, underrun, write, CDR and CDRW stay empty rather
        // than reading NO.
        QTest::newRow("no capabilities: four fields empty") << Change([](CFMutableDictionary& i) {
            i.removeValue(QStringLiteral("DRDeviceWriteCapabilitiesKey"));
        }) << "ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES||||";
        // A boolean where the dictionary should be is handled as no dictionary at all.
        QTest::newRow("capabilities not a dictionary") << Change([](CFMutableDictionary& i) {
            i.setBoolean(QStringLiteral("DRDeviceWriteCapabilitiesKey"), true);
        }) << "ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES||||";
        // Texts that are missing or are not strings stay empty; a non-string location or support
        // level gets neither External nor beta, so those mappings apply only to strings.
        QTest::newRow("missing and mistyped texts stay empty") << Change([](CFMutableDictionary& i) {
            i.removeValue(QStringLiteral("DRDeviceVendorNameKey"));
            i.setNumber(QStringLiteral("DRDeviceProductNameKey"), 7);
            i.setBoolean(QStringLiteral("DRDevicePhysicalInterconnectLocationKey"), true);
            i.removeValue(QStringLiteral("DRDeviceFirmwareRevisionKey"));
            i.setNumber(QStringLiteral("DRDeviceSupportLevelKey"), 1);
        }) << "|||ATAPI|||YES|YES|YES|NO";
        // With every key removed all ten fields stay empty, the four capability fields included.
        QTest::newRow("empty dictionary") << Change([](CFMutableDictionary& i) {
            for (const QString& key : i.keys())
                i.removeValue(key);
        }) << "|||||||||";
    }

    void setup()
    {
        QFETCH(std::function<void(CFMutableDictionary&)>, change);
        QFETCH(QString, expected);
        // Each row gets its own fresh dictionary, so a change never carries into another row, and
        // the change is made before setup is called.
        const CFMutableDictionaryRef info = fullInfo();
        change(*info);
        BurnerInfoWindow window;
        QCOMPARE(fields(window), QStringLiteral("|||||||||"));
        window.setup(info);
        QCOMPARE(fields(window), expected);
    }

    // Why the burner could not be acquired is shown where the reason of a
    // drive without access goes; a later info without it hides it again.
    void accessProblemIsShown()
    {
        BurnerInfoWindow window;
        const CFMutableDictionaryRef info = fullInfo();
        const QString why = QStringLiteral("The burner /dev/sr0 is in use by another program. Close that program, then choose the burner again.");
        info->setString(QStringLiteral("KestrowDeviceAccessProblemKey"), why);
        window.setup(info);
        QVERIFY(!window.AccessText->isHidden());
        QCOMPARE(window.AccessText->text(), why);
        // fullInfo has no access problem key, so this second setup has to hide the text rather
        // than leave the old reason showing.
        window.setup(fullInfo());
        QVERIFY(window.AccessText->isHidden());
    }

    // A null info is ignored: on a new window every field stays empty, and after a full setup the
    // earlier texts stay as they were.
    void nilInfoChangesNothing()
    {
        BurnerInfoWindow window;
        window.setup(nullptr);
        QCOMPARE(fields(window), QStringLiteral("|||||||||"));
        window.setup(fullInfo());
        window.setup(nullptr);
        QCOMPARE(fields(window), QStringLiteral("ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES|YES|YES|YES|NO"));
    }

    void sheet()
    {
        QWidget mainWindow;
        mainWindow.resize(600, 320);
        mainWindow.show();
        // QPointer turns null once the sheet is deleted, which is how the later waits see that
        // closing really destroys it.
        QPointer<BurnerInfoWindow> window = BurnerInfoWindow::ShowInfo(&mainWindow, fullInfo());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowModality(), Qt::WindowModal);
        QCOMPARE(window->size(), QSize(540, 306));
        QCOMPARE(window->GroupBox1->title(), QStringLiteral("Disk Burner Information:"));
        QCOMPARE(window->GroupBox1->geometry(), QRect(20, 14, 500, 234));
        QCOMPARE(window->FirwareText->geometry(), QRect(161, 193, 134, 20));
        QCOMPARE(window->WriteCDRWText->geometry(), QRect(434, 193, 60, 20));
        QCOMPARE(window->PushButton1->geometry(), QRect(451, 271, 69, 20));
        QCOMPARE(fields(*window), QStringLiteral("ACME|DiscWriter 52x|Internal|ATAPI|1.07|YES|YES|YES|YES|NO"));
        QCOMPARE(BurnerInfoWindow::current(), window.data());
        // No caption is cut off by its designed width (the font shrinks instead).
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            // A caption wider than its label passes only when its font is at pixel size 9; the
            // label's object name is the failure message.
            QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width() || label->font().pixelSize() == 9,
                     qPrintable(label->objectName()));
        }

        QTest::keyClick(window, Qt::Key_Return);
        // current() is cleared as soon as Return closes the sheet, while the deletion itself waits
        // for the event loop; the wait allows up to 30 seconds.
        QVERIFY(!BurnerInfoWindow::current());
        QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);

        // The next showing starts empty: nothing of the previous burner stays.
        auto partial = CFMutableDictionary::create();
        // Only the vendor is set, so any other non-empty field would be a leftover from the full
        // info shown before.
        partial->setString(QStringLiteral("DRDeviceVendorNameKey"), QStringLiteral("Other"));
        window = BurnerInfoWindow::ShowInfo(&mainWindow, partial);
        QCOMPARE(fields(*window), QStringLiteral("Other|||||||||"));
        // The push button closes the sheet just as Return does, and the sheet is deleted again.
        window->PushButton1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    }
};

QTEST_MAIN(TestBurnerInfoWindow)
#include "tst_burnerinfowindow.moc"
