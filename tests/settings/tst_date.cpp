// The date value: fields, calendar normalisation, the total-seconds scale in
// local wall-clock time, conversion from and to QDateTime, and the locale's
// text forms.

#include "base/date.h"

#include <QLocale>
#include <QTest>

#include <ctime>
#include <limits>

// Test cases for Date, run by QtTest as private slots. Several cases depend on the time zone set
// in initTestCase, and textForms changes the process-wide default locale for the span of two
// calls.
class TestDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the first test function, so every later case runs with the
    // zone set here.
    void initTestCase()
    {
        // A zone with daylight saving: the scale must not see the shifts.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read TZ again now, instead of keeping the zone it loaded when
        // the process started.
        tzset();
    }

    // Each row gives six raw fields (year, month, day, hour, minute, second), the fields they must
    // normalise to, and the seconds counted from 1904-01-01 00:00:00. For 2001-01-01 that is 97
    // years of 365 days plus the 25 leap days from 1904 to 2000, so 35,430 days times 86,400 gives
    // 3,061,152,000.
    void fieldsAndScale_data()
    {
        QTest::addColumn<QList<int>>("input");
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<double>("totalSeconds");

        QTest::newRow("epoch") << QList<int>{1904, 1, 1, 0, 0, 0} << QList<int>{1904, 1, 1, 0, 0, 0} << 0.0;
        QTest::newRow("one day later") << QList<int>{1904, 1, 2, 0, 0, 0} << QList<int>{1904, 1, 2, 0, 0, 0} << 86400.0;
        QTest::newRow("one second before") << QList<int>{1903, 12, 31, 23, 59, 59} << QList<int>{1903, 12, 31, 23, 59, 59} << -1.0;
        QTest::newRow("2001-01-01") << QList<int>{2001, 1, 1, 0, 0, 0} << QList<int>{2001, 1, 1, 0, 0, 0} << 3061152000.0;
        QTest::newRow("afternoon") << QList<int>{2005, 7, 4, 21, 5, 0} << QList<int>{2005, 7, 4, 21, 5, 0} << 3203355900.0;
        // Out-of-range fields carry like digits: month 13 of 2004 becomes month 1 of 2005, and the
        // day stays 1.
        QTest::newRow("month 13 is next January") << QList<int>{2004, 13, 1, 0, 0, 0} << QList<int>{2005, 1, 1, 0, 0, 0} << 3187382400.0;
        QTest::newRow("month 0 is last December") << QList<int>{2005, 0, 15, 0, 0, 0} << QList<int>{2004, 12, 15, 0, 0, 0} << 3185913600.0;
        // Day 0 steps back one day from the 1st. 2004 is a leap year, so it lands on 29 February.
        QTest::newRow("day 0 is the last of the previous month") << QList<int>{2004, 3, 0, 0, 0, 0} << QList<int>{2004, 2, 29, 0, 0, 0} << 3160857600.0;
        // In a common year February has 28 days, so day 29 spills one day into March.
        QTest::newRow("29 February of a common year") << QList<int>{2003, 2, 29, 0, 0, 0} << QList<int>{2003, 3, 1, 0, 0, 0} << 3129321600.0;
        QTest::newRow("hour 24") << QList<int>{2003, 12, 31, 24, 0, 0} << QList<int>{2004, 1, 1, 0, 0, 0} << 3155760000.0;
        // A negative second borrows through minute, hour, day, month and year in one step.
        QTest::newRow("second -1") << QList<int>{2004, 1, 1, 0, 0, -1} << QList<int>{2003, 12, 31, 23, 59, 59} << 3155759999.0;
        // Year 0 counts as a year. Month 0 goes back to December of year -1, and day 0 then goes
        // back to 30 November, the day before 1 December.
        QTest::newRow("all zero") << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{-1, 11, 30, 0, 0, 0} << -60087139200.0;
    }

    // Checks three things for each row: the normalised fields, the total seconds, and that the
    // seconds alone rebuild an equal date.
    void fieldsAndScale()
    {
        QFETCH(QList<int>, input);
        QFETCH(QList<int>, fields);
        QFETCH(double, totalSeconds);
        const Date date(input[0], input[1], input[2], input[3], input[4], input[5]);
        QCOMPARE(QList<int>({date.Year(), date.Month(), date.Day(), date.Hour(), date.Minute(), date.Second()}), fields);
        QCOMPARE(date.TotalSeconds(), totalSeconds);
        // The comparison is against the date built from the raw input, so equality must follow the
        // normalised values, not the numbers passed in.
        QCOMPARE(Date::fromTotalSeconds(totalSeconds), date);
    }

    // Each setter normalises at once, so every check below starts from the rolled-over result of
    // the step before it.
    void setters()
    {
        Date date(2005, 1, 31, 10, 20, 30);
        date.SetMonth(2); // 31 February is 3 March
        QCOMPARE(QList<int>({date.Year(), date.Month(), date.Day()}), QList<int>({2005, 3, 3}));
        // In March, day 32 is one past 31, which gives 1 April.
        date.SetDay(32);
        QCOMPARE(QList<int>({date.Month(), date.Day()}), QList<int>({4, 1}));
        date.SetHour(23);
        date.SetMinute(59);
        // Second 60 carries a minute, minute 60 carries an hour, and hour 24 carries into 2 April
        // at midnight.
        date.SetSecond(60);
        QCOMPARE(QList<int>({date.Month(), date.Day(), date.Hour(), date.Minute(), date.Second()}), QList<int>({4, 2, 0, 0, 0}));
        // Changing only the year keeps 2 April, which exists in 1999 too, so nothing rolls over.
        date.SetYear(1999);
        QCOMPARE(QList<int>({date.Year(), date.Month(), date.Day()}), QList<int>({1999, 4, 2}));
    }

    void totalSecondsSetting()
    {
        // A default-constructed Date sits at zero on the scale, which is 1904-01-01 00:00:00.
        Date date;
        QCOMPARE(date.TotalSeconds(), 0.0);
        // 86,399.5 s past 2001-01-01 is half a second before the next midnight. The fields show
        // 23:59:59, while TotalSeconds keeps the half second.
        date.SetTotalSeconds(3061152000.0 + 86399.5);
        QCOMPARE(QList<int>({date.Year(), date.Month(), date.Day(), date.Hour(), date.Minute(), date.Second()}), QList<int>({2001, 1, 1, 23, 59, 59}));
        QCOMPARE(date.TotalSeconds(), 3061152000.0 + 86399.5);

        // NaN gives zero on the scale, not a NaN date.
        date.SetTotalSeconds(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(date.TotalSeconds(), 0.0);
        // Infinity must give a far-future date with a positive total, not wrap around to a
        // negative year. The exact value is left open.
        date.SetTotalSeconds(std::numeric_limits<double>::infinity());
        QVERIFY(date.TotalSeconds() > 0);
        QVERIFY(date.Year() > 1000000);
        date.SetTotalSeconds(-std::numeric_limits<double>::infinity());
        QVERIFY(date.Year() < -1000000);
    }

    void wallClockAcrossDaylightSaving()
    {
        // 28 March 2021 lasted 23 hours in Berlin; on this scale every day is 86,400 s.
        const Date before(2021, 3, 28, 0, 0, 0);
        const Date after(2021, 3, 29, 0, 0, 0);
        QCOMPARE(after.TotalSeconds() - before.TotalSeconds(), 86400.0);

        // 03:30 on the day of the change comes after the jump, so it is a real local time.
        // fromQDateTime must keep it as the fields 03:30.
        const QDateTime local(QDate(2021, 3, 28), QTime(3, 30), Qt::LocalTime);
        const Date fromLocal = Date::fromQDateTime(local);
        QCOMPARE(QList<int>({fromLocal.Hour(), fromLocal.Minute()}), QList<int>({3, 30}));
        // 10:00 UTC on 1 July is 12:00 in Berlin summer time (UTC+2). A UTC input is therefore
        // turned into local wall-clock fields first.
        const Date fromUtc = Date::fromQDateTime(QDateTime(QDate(2021, 7, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(fromUtc.Hour(), 12);
        // QDateTime equality compares instants, so this checks that toQDateTime gives back the
        // same moment as local 12:00.
        QCOMPARE(fromUtc.toQDateTime(), QDateTime(QDate(2021, 7, 1), QTime(12, 0), Qt::LocalTime));

        // A wall-clock time the change skips keeps its fields on this scale.
        const Date skipped(2021, 3, 28, 2, 30, 0);
        QCOMPARE(skipped.Hour(), 2);
        // toQDate keeps the calendar day of the fields, even for 02:30, a time that local clocks
        // skip that day.
        QCOMPARE(skipped.toQDate(), QDate(2021, 3, 28));
    }

    void now()
    {
        const QDateTime before = QDateTime::currentDateTime();
        const Date date = Date::now();
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime back = date.toQDateTime();
        // The bounds let the round trip land up to one second before the first reading, but never
        // after the last reading.
        QVERIFY(back >= before.addSecs(-1) && back <= after);
    }

    void textForms_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("longDate");
        // The US short form puts the month first, with no zero padding and a two-digit year.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "7/4/05"
                               << "Monday, July 4, 2005";
        // The German short form is day.month.year, with zero-padded day and month.
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "04.07.05"
                               << "Montag, 4. Juli 2005";
    }

    void textForms()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, shortDate);
        QFETCH(QString, longDate);
        // A default-constructed QLocale copies the current default, so it can be put back
        // afterwards.
        const QLocale previous;
        QLocale::setDefault(locale);
        const Date date(2005, 7, 4, 21, 5, 0);
        const QString shortText = date.ShortDate();
        const QString longText = date.LongDate();
        // The default is put back before any QCOMPARE, because a failing QCOMPARE returns from the
        // slot and would leave the locale changed for the cases after it.
        QLocale::setDefault(previous);
        QCOMPARE(shortText, shortDate);
        QCOMPARE(longText, longDate);
    }

    void ordering()
    {
        // Omitted time fields are zero, so these two dates differ only in their day.
        QVERIFY(Date(2003, 1, 1) < Date(2004, 5, 1));
        // 10:00:00 is one second after 09:59:59 on the same day.
        QVERIFY(Date(2004, 5, 1, 10) > Date(2004, 5, 1, 9, 59, 59));
        // 31 April normalises to 1 May, so the two dates compare equal.
        QCOMPARE(Date(2004, 5, 1, 10), Date(2004, 4, 31, 10));
    }
};

// Builds a main that runs these slots under a QCoreApplication. The moc include below supplies the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestDate)
#include "tst_date.moc"
