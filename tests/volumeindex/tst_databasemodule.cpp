// The volume name database: running numbers per name, the file it lives in,
// and how a foreign, newer or broken file is treated.

#include "base/usermessage.h"
#include "volumeindex/databasemodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QtTest>

namespace
{

// The exact text the module hands to UserMessage for a file whose base_ver is above 1; the tests
// compare it for equality, so any change to the module's wording must be copied here.
const QString NewerVersionMessage = QStringLiteral(
    "Your volume name database has been updated by a more recent version of Kestrow. "
    "Volume name indexing is disabled now, you should use the most recent version.");

// Runs the sqlite3 shell on the file: an independent reader and writer of the
// database, so the checks do not go through the code under test.
QString sqliteShell(const QString& path, const QString& sql)
{
    // The SQL goes as one argument after -batch, and the wait is at most 30 s. Statements that
    // print nothing answer an empty string, which is what the setup comparisons expect. A timeout
    // or a nonzero exit answers a marker that no expected value equals, so the comparison fails,
    // and sqlite3's stderr is logged.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
        qWarning() << "sqlite3 failed:" << shell.readAllStandardError();
        return QStringLiteral("<sqlite3 failed>");
    }
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// A missing file and an empty one both give an empty array, so the tests check existence
// separately with QFileInfo::exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY or QCOMPARE here returns only from this helper. QtTest still marks the running
// test as failed, but the caller's following lines run on.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

// Each test starts from init with neither file present and no messages, and it talks to
// DatabaseModule only through its static operations.
class TestDatabaseModule : public QObject
{
    Q_OBJECT

    QStringList messages;
    // The module's own file path, under the test-mode generic config folder, as initTestCase
    // checks.
    QString dbPath;
    // The name beside the database to which the module moves a file it cannot use. A newer move
    // replaces an older file of that name.
    QString damagedPath;

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before DatabasePath is asked, so that writableLocation points at
        // QStandardPaths' test folder and never at the user's real configuration.
        QStandardPaths::setTestModeEnabled(true);
        // Every text the module reports lands in messages. Most tests expect none, so an
        // unexpected report fails them.
        UserMessage::setHandler([this](const QString& text) {
            messages << text;
        });
        dbPath = DatabaseModule::DatabasePath();
        damagedPath = QFileInfo(dbPath).absolutePath() + QStringLiteral("/Kestrow Database.damaged");
        // These two checks pin the file name and its folder, which sqliteShell and the damaged
        // path depend on.
        QCOMPARE(QFileInfo(dbPath).fileName(), QStringLiteral("Kestrow Database"));
        QCOMPARE(QFileInfo(dbPath).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    void init()
    {
        // Removing a file that is not there simply fails and is ignored. mkpath is needed because
        // the test folder may not exist yet, and writeAll and sqlite3 must be able to create files
        // in it.
        QFile::remove(dbPath);
        QFile::remove(damagedPath);
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        messages.clear();
    }

    void cleanup()
    {
        // Every operation closes and drops its own connection.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    }

    // Operations "+name" (a successful burn) and "-name" (reset) in order,
    // then the next number for the asked name.
    void runningNumbers_data()
    {
        // Each operation string starts with + or -, and the rest of it is the name. The expected
        // value is the text GetVolumeIndex answers.
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");

        QTest::newRow("never burned") << QStringList() << QStringLiteral("Holiday") << QStringLiteral("1");
        QTest::newRow("one burn") << QStringList{QStringLiteral("+Holiday")} << QStringLiteral("Holiday") << QStringLiteral("2");
        QTest::newRow("two burns") << QStringList{QStringLiteral("+Holiday"), QStringLiteral("+Holiday")} << QStringLiteral("Holiday") << QStringLiteral("3");
        // Two burns and then a reset give 1, because a reset clears the count.
        QTest::newRow("reset") << QStringList{QStringLiteral("+Holiday"), QStringLiteral("+Holiday"), QStringLiteral("-Holiday")} << QStringLiteral("Holiday")
                               << QStringLiteral("1");
        // Burn, reset, burn gives 2: counting after a reset starts from zero again.
        QTest::newRow("burn after reset") << QStringList{QStringLiteral("+Holiday"), QStringLiteral("-Holiday"), QStringLiteral("+Holiday")}
                                          << QStringLiteral("Holiday") << QStringLiteral("2");
        // Names are stored lower-cased, as newFileHasLayoutAndVersion shows, so Trip and TRIP add
        // to one row. Two burns make the next number 3 when asked as "trip".
        QTest::newRow("Trip and TRIP share") << QStringList{QStringLiteral("+Trip"), QStringLiteral("+TRIP")} << QStringLiteral("trip") << QStringLiteral("3");
        QTest::newRow("reset by other case") << QStringList{QStringLiteral("+Trip"), QStringLiteral("-tRIP")} << QStringLiteral("Trip") << QStringLiteral("1");
        QTest::newRow("single quote") << QStringList{QStringLiteral("+Bob's Disc"), QStringLiteral("+Bob's Disc")} << QStringLiteral("BOB'S DISC")
                                      << QStringLiteral("3");
        QTest::newRow("quote is not Bobs") << QStringList{QStringLiteral("+Bob's Disc")} << QStringLiteral("Bobs Disc") << QStringLiteral("1");
        // "+" alone burns the empty name, so it is counted like any other name. The next row shows
        // that burning Holiday leaves it at 1.
        QTest::newRow("empty name") << QStringList{QStringLiteral("+")} << QString() << QStringLiteral("2");
        QTest::newRow("empty name is its own") << QStringList{QStringLiteral("+Holiday")} << QString() << QStringLiteral("1");
        // This reset's name holds quotes and an always-true comparison, yet Backup stays at 2. The
        // name must reach SQLite as a value, never as part of the statement.
        QTest::newRow("names are not SQL") << QStringList{QStringLiteral("+Backup"), QStringLiteral("-x' or '1'='1")} << QStringLiteral("Backup")
                                           << QStringLiteral("2");
        QTest::newRow("other names untouched") << QStringList{QStringLiteral("+Backup"), QStringLiteral("+Holiday"), QStringLiteral("-Holiday")}
                                               << QStringLiteral("Backup") << QStringLiteral("2");
    }

    void runningNumbers()
    {
        QFETCH(QStringList, operations);
        QFETCH(QString, asked);
        QFETCH(QString, expected);

        for (const QString& op : operations) {
            // mid(1) of "+" is empty, which is how the empty-name rows are built.
            const QString name = op.mid(1);
            if (op.startsWith(u'+'))
                QVERIFY(DatabaseModule::IncrementVolumeIndex(name));
            else
                DatabaseModule::ResetVolumeCounter(name);
        }
        // GetVolumeIndex answers a string, so the comparison is made with the text of the number.
        QCOMPARE(DatabaseModule::GetVolumeIndex(asked), expected);
        QCOMPARE(messages, QStringList());
    }

    // Only GetVolumeIndex is called before the file is checked. Asking alone creates the file with
    // its layout.
    void newFileHasLayoutAndVersion()
    {
        QVERIFY(!QFileInfo::exists(dbPath));
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Trip")), QStringLiteral("1"));
        QVERIFY(QFileInfo::exists(dbPath));

        // SQLite keeps each create statement as written, except that it
        // upper-cases the leading "create table".
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select sql from sqlite_master where type = 'table' order by name")),
                 QStringLiteral("CREATE TABLE sys_data( base_ver  integer, inst_date double)\n"
                                "CREATE TABLE volume_name( v_name varchar(255) not null, v_count integer not null, primary key( v_name))"));
        // Exactly one sys_data row, base_ver 1, and inst_date stored as a real.
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select count(*), base_ver, typeof(inst_date) from sys_data")), QStringLiteral("1|1|real"));
        // inst_date: seconds since 1904 in local time, so well past 3.7e9 today.
        QVERIFY(sqliteShell(dbPath, QStringLiteral("select inst_date > 3.7e9 from sys_data")) == QStringLiteral("1"));

        // Trip and TRIP fold into "trip" with count 2. Bob's Disc keeps its quote, lower-cased.
        // The counts are stored as integers.
        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("Trip")));
        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("TRIP")));
        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("Bob's Disc")));
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select v_name, v_count, typeof(v_count) from volume_name order by v_name")),
                 QStringLiteral("bob's disc|1|integer\ntrip|2|integer"));
        // The increments add no further sys_data rows.
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select count(*) from sys_data")), QStringLiteral("1"));
    }

    // A file written by a later layout is read, refused with the message, and
    // never written: all three operations, each with its own message.
    void newerVersionIsLeftAlone()
    {
        // A base_ver of 2 marks a newer layout. The empty output confirms that sqlite3 ran without
        // error.
        QCOMPARE(sqliteShell(dbPath,
                             QStringLiteral("create table sys_data( base_ver  integer, inst_date double);"
                                            "insert into sys_data values (2, 0);"
                                            "create table volume_name( v_name varchar(255) not null, v_count integer not null, primary key( v_name));"
                                            "insert into volume_name values ('holiday', 4);")),
                 QString());
        // The bytes are kept now to prove later that nothing was written.
        const QByteArray before = readAll(dbPath);
        QVERIFY(!before.isEmpty());

        // The answer is 1 although the file holds holiday at 4: a newer file is not read for
        // counts.
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Holiday")), QStringLiteral("1"));
        QCOMPARE(messages, QStringList{NewerVersionMessage});
        // The increment fails and the reset returns nothing, but each of them posts the message
        // again, making three in all.
        QVERIFY(!DatabaseModule::IncrementVolumeIndex(QStringLiteral("Holiday")));
        DatabaseModule::ResetVolumeCounter(QStringLiteral("Holiday"));
        QCOMPARE(messages, QStringList(3, NewerVersionMessage));

        QCOMPARE(readAll(dbPath), before);
        QVERIFY(!QFileInfo::exists(damagedPath));
        // No -journal file, SQLite's rollback journal beside the database, is left behind.
        QVERIFY(!QFileInfo::exists(dbPath + QStringLiteral("-journal")));
    }

    void unreadableFileIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("short garbage") << QByteArray("garbage");
        // 400 lines of text: unusable content longer than the short garbage row.
        QTest::newRow("long garbage") << QByteArray("this is not a database\n").repeated(400);
        // SQLite's header string plus its NUL makes 16 bytes. With the 4080 bytes of 0xff the file
        // is 4096 bytes long.
        QByteArray badPages("SQLite format 3");
        badPages.append('\0');
        badPages.append(QByteArray(4080, '\xff'));
        QTest::newRow("damaged header") << badPages;
    }

    void unreadableFileIsMovedAside()
    {
        QFETCH(QByteArray, content);
        writeAll(dbPath, content);
        // An older damaged file is put in place first, to show the new move replaces it.
        writeAll(damagedPath, "an older damaged file");

        // The move happens without a message, and the fresh file answers 1 at once.
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Trip")), QStringLiteral("1"));
        QCOMPARE(messages, QStringList());
        QCOMPARE(readAll(damagedPath), content);
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select base_ver from sys_data")), QStringLiteral("1"));

        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("Trip")));
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Trip")), QStringLiteral("2"));
        // After the increment and the read, the moved file still holds the same content, so a
        // usable database is never moved aside.
        QCOMPARE(readAll(damagedPath), content);
    }

    // An empty file (creation cut short) becomes a database in place; there
    // is nothing in it worth moving aside.
    void emptyFileGetsLayout()
    {
        // Zero bytes: increment works on it at once and the next number is 2, with no move.
        writeAll(dbPath, QByteArray());
        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("Trip")));
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Trip")), QStringLiteral("2"));
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select base_ver from sys_data")), QStringLiteral("1"));
        QVERIFY(!QFileInfo::exists(damagedPath));
        QCOMPARE(messages, QStringList());
    }

    // A database SQLite reads but whose counter table refuses the write:
    // advancing fails, says so, and neither throws nor leaves the file open
    // or moved.
    void failingIncrementReportsFalse()
    {
        // The layout and base_ver 1 match, so the file passes every check. The trigger then aborts
        // each insert into volume_name.
        QCOMPARE(sqliteShell(dbPath,
                             QStringLiteral("create table sys_data( base_ver  integer, inst_date double);"
                                            "insert into sys_data values (1, 0);"
                                            "create table volume_name( v_name varchar(255) not null, v_count integer not null, primary key( v_name));"
                                            "create trigger refuse before insert on volume_name begin select raise(abort, 'refused'); end;")),
                 QString());
        // The failure shows only as false here; messages stays empty.
        QVERIFY(!DatabaseModule::IncrementVolumeIndex(QStringLiteral("Trip")));
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Trip")), QStringLiteral("1"));
        // A reset of a name with no row is expected to pass quietly.
        DatabaseModule::ResetVolumeCounter(QStringLiteral("Trip"));
        QVERIFY(!QFileInfo::exists(damagedPath));
        // The aborted insert left no row behind.
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select count(*) from volume_name")), QStringLiteral("0"));
        QCOMPARE(messages, QStringList());
    }

    // A valid SQLite file without the tables and columns the operations use
    // (another program's database, a different schema) is kept aside whole as
    // "Kestrow Database.damaged" and a new database is started, so that
    // numbering goes on instead of giving "#1" for ever. A newer layout of our
    // own (base_ver above 1) is never touched.
    void foreignSchemaIsMovedAside_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<bool>("movedAside");
        // A correct sys_data, reused by rows that differ only in volume_name.
        const QString sysData = QStringLiteral("create table sys_data( base_ver  integer, inst_date double); insert into sys_data values (1, 0);");
        QTest::newRow("sys_data only") << sysData << true;
        QTest::newRow("another program's tables") << QStringLiteral(
            "create table notes(id integer primary key, body text); insert into notes(body) values ('keep me');")
                                                  << true;
        // volume_name holds a row, but its column is uses instead of v_count.
        QTest::newRow("volume_name without v_count") << sysData
                + QStringLiteral("create table volume_name(v_name varchar(255), uses integer); insert into volume_name values ('holiday', 7);")
                                                     << true;
        // volume_name is correct here; only sys_data lacks base_ver.
        QTest::newRow("sys_data without base_ver") << QStringLiteral(
            "create table sys_data(version integer); insert into sys_data values (1);"
            "create table volume_name( v_name varchar(255) not null, v_count integer not null, primary key( v_name));"
            "insert into volume_name values ('holiday', 7);")
                                                   << true;
        // The name volume_name exists, but as a view.
        QTest::newRow("a view, not a table") << sysData + QStringLiteral("create view volume_name as select 'holiday' as v_name;") << true;
        // base_ver 2 with an unknown table expects the newer-version message, not a move. The
        // version is judged before the tables are.
        QTest::newRow("newer layout of our own") << QStringLiteral(
            "create table sys_data( base_ver  integer, inst_date double); insert into sys_data values (2, 0);"
            "create table volume_names(name text, next integer); insert into volume_names values ('holiday', 8);")
                                                 << false;
    }

    void foreignSchemaIsMovedAside()
    {
        QFETCH(QString, schema);
        QFETCH(bool, movedAside);
        // Each schema string runs in one sqlite3 call and must print nothing.
        QCOMPARE(sqliteShell(dbPath, schema), QString());
        const QByteArray before = readAll(dbPath);
        const QString dumpBefore = sqliteShell(dbPath, QStringLiteral(".dump"));

        // Both kinds answer 1: the foreign counts are not carried over.
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Holiday")), QStringLiteral("1"));
        if (!movedAside) {
            QCOMPARE(messages, QStringList{NewerVersionMessage});
            QCOMPARE(readAll(dbPath), before);
            QVERIFY(!QFileInfo::exists(damagedPath));
            return;
        }
        QCOMPARE(messages, QStringList());
        // Kept byte for byte, and still the same database to sqlite3.
        QCOMPARE(readAll(damagedPath), before);
        QCOMPARE(sqliteShell(damagedPath, QStringLiteral(".dump")), dumpBefore);
        // The new file has our layout and counts on.
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select base_ver from sys_data")), QStringLiteral("1"));
        // Two burns make 3, and the new file holds a single row at 2. The 7 from the foreign file
        // is not carried over.
        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("Holiday")));
        QVERIFY(DatabaseModule::IncrementVolumeIndex(QStringLiteral("Holiday")));
        QCOMPARE(DatabaseModule::GetVolumeIndex(QStringLiteral("Holiday")), QStringLiteral("3"));
        QCOMPARE(sqliteShell(dbPath, QStringLiteral("select v_name, v_count from volume_name")), QStringLiteral("holiday|2"));
        // Later operations leave the moved file as it was.
        QCOMPARE(readAll(damagedPath), before);
        QCOMPARE(messages, QStringList());
    }
};

// Only QCoreApplication is made: these checks need no widgets.
QTEST_GUILESS_MAIN(TestDatabaseModule)
#include "tst_databasemodule.moc"
