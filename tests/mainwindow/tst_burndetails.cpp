// The details line under the burn status: data written of total, the speed
// against the disc's 1x and the time left, and what is left out when the
// burner layer cannot tell.

#include "mainwindow/burndetails.h"
#include "recording/drconstants.h"

#include <QTest>

#include <cmath>
#include <limits>

// Table-driven checks of BurnDetails::Text, first on plain numbers and then on a status dictionary
// like the ones the burner layer sends.
class TestBurnDetails : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives bytes written, bytes total, speed in kB/s (1000 bytes), the disc's 1x speed
    // and the expected line. Time left is (total − written) / (speed × 1000), rounded up to whole
    // seconds: for DVD 1x, 3.7e9 / 1385e3 = 2671.5 s, which shows as 44:32.
    void text_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<float>("speed1x");
        QTest::addColumn<QString>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // 600 MB at 8 x 176.4 kB/s: 425.2 s, rounded up.
        QTest::newRow("CD 8x") << 100e6 << 700e6 << 1411.2 << kDRDeviceBurnSpeedCD1x << QStringLiteral("100m of 700m  \u00b7  8.0x  \u00b7  7:06 left");
        // The same speed is 1.0x on a DVD.
        QTest::newRow("DVD 1x") << 1e9 << 4.7e9 << 1385.0 << kDRDeviceBurnSpeedDVD1x << QStringLiteral("1g of 4.7g  \u00b7  1.0x  \u00b7  44:32 left");
        // 24e9 bytes left at 8991 kB/s is 2669.3 s, so 44:30; 8991 is twice the disc's 1x, hence
        // 2.0x.
        QTest::newRow("BD 2x") << 1e9 << 25e9 << 8991.0 << kKestrowBurnSpeedBD1x << QStringLiteral("1g of 25g  \u00b7  2.0x  \u00b7  44:30 left");
        // 5540 is four times the DVD 1x of 1385; 3.7e9 / 5540e3 = 667.9 s, shown as 11:08.
        QTest::newRow("DVD 4x") << 1e9 << 4.7e9 << 5540.0 << kDRDeviceBurnSpeedDVD1x << QStringLiteral("1g of 4.7g  \u00b7  4.0x  \u00b7  11:08 left");
        // 700e6 / 176.4e3 = 3968.3 s, rounded up to 3969 s: past an hour the time gains an hours
        // field, 1:06:09.
        QTest::newRow("CD 1x over an hour") << 0.0 << 700e6 << 176.4 << kDRDeviceBurnSpeedCD1x
                                            << QStringLiteral("0k of 700m  \u00b7  1.0x  \u00b7  1:06:09 left");
        // 9172.8 / 176.4 = 52; 350e6 / 9172.8e3 = 38.2 s, rounded up to 0:39.
        QTest::newRow("CD 52x fraction") << 350e6 << 700e6 << 9172.8 << kDRDeviceBurnSpeedCD1x
                                         << QStringLiteral("350m of 700m  \u00b7  52.0x  \u00b7  0:39 left");
        QTest::newRow("all written") << 700e6 << 700e6 << 1411.2 << kDRDeviceBurnSpeedCD1x << QStringLiteral("700m of 700m  \u00b7  8.0x  \u00b7  0:00 left");
        // Bytes written beyond the total are shown clamped to the total, with 0:00 left.
        QTest::newRow("written past total") << 701e6 << 700e6 << 1411.2 << kDRDeviceBurnSpeedCD1x
                                            << QStringLiteral("700m of 700m  \u00b7  8.0x  \u00b7  0:00 left");
        // A zero speed still prints its multiple but gives no time, since the wait would have no
        // bound.
        QTest::newRow("stalled: no time left") << 350e6 << 700e6 << 0.0 << kDRDeviceBurnSpeedCD1x << QStringLiteral("350m of 700m  \u00b7  0.0x");
        // Negative, NaN and infinite speeds all drop both the multiple and the time.
        QTest::newRow("speed unknown") << 350e6 << 700e6 << -1.0 << kDRDeviceBurnSpeedCD1x << QStringLiteral("350m of 700m");
        QTest::newRow("speed NaN") << 350e6 << 700e6 << nan << kDRDeviceBurnSpeedCD1x << QStringLiteral("350m of 700m");
        QTest::newRow("speed infinite") << 350e6 << 700e6 << inf << kDRDeviceBurnSpeedCD1x << QStringLiteral("350m of 700m");
        // Without a usable total the size reads "written", and no time left can be worked out.
        QTest::newRow("total unknown") << 350e6 << -1.0 << 1411.2 << kDRDeviceBurnSpeedCD1x << QStringLiteral("350m written  \u00b7  8.0x");
        // A zero total counts as unknown too, and a size of 0 reads 0k.
        QTest::newRow("total zero") << 0.0 << 0.0 << -1.0 << kDRDeviceBurnSpeedCD1x << QStringLiteral("0k written");
        // When neither size is known the whole line is empty, whatever the speed.
        QTest::newRow("nothing known") << -1.0 << -1.0 << -1.0 << kDRDeviceBurnSpeedCD1x << QString();
        QTest::newRow("all NaN") << nan << nan << nan << kDRDeviceBurnSpeedDVD1x << QString();
    }
    void text()
    {
        QFETCH(double, written);
        QFETCH(double, total);
        QFETCH(double, speed);
        QFETCH(float, speed1x);
        QFETCH(QString, expected);
        QCOMPARE(BurnDetails::Text(written, total, speed, speed1x), expected);
    }

    // The layer's keys are what the sheet reads; a status without them (a
    // layer that cannot tell, a state other than writing) gives no line.
    void fromStatus()
    {
        // Only the state and percentage are set and no byte counts, so the line is empty.
        CFMutableDictionaryRef status = CFMutableDictionary::create();
        status->setString(kDRStatusStateKey, kDRStatusStateTrackWrite);
        status->setReal(kDRStatusPercentCompleteKey, 0.5);
        QCOMPARE(BurnDetails::Text(status, kDRDeviceBurnSpeedCD1x), QString());
        // A null dictionary gives an empty line as well.
        QCOMPARE(BurnDetails::Text(CFDictionaryRef(), kDRDeviceBurnSpeedCD1x), QString());
        status->setReal(kKestrowStatusBytesWrittenKey, 350e6);
        status->setReal(kKestrowStatusBytesTotalKey, 700e6);
        QCOMPARE(BurnDetails::Text(status, kDRDeviceBurnSpeedCD1x), QStringLiteral("350m of 700m"));
        // 2770 against the DVD 1x of 1385 is 2.0x; 350e6 / 2770e3 = 126.4 s, rounded up to 2:07.
        status->setReal(kKestrowStatusCurrentSpeedKey, 2770.0);
        QCOMPARE(BurnDetails::Text(status, kDRDeviceBurnSpeedDVD1x), QStringLiteral("350m of 700m  \u00b7  2.0x  \u00b7  2:07 left"));
        // A mistyped value counts as unknown.
        status->setString(kKestrowStatusCurrentSpeedKey, QStringLiteral("fast"));
        QCOMPARE(BurnDetails::Text(status, kDRDeviceBurnSpeedDVD1x), QStringLiteral("350m of 700m"));
    }
};

// The text is built without any window, so a core application is enough.
QTEST_GUILESS_MAIN(TestBurnDetails)
#include "tst_burndetails.moc"
