// Reading another application's preferences: the conversion table, the
// one-level dictionary conversion, replacement by each read, and the
// failures that must reach the caller.

#include "photobackup/prefsmod.h"
#include "plist/propertylist.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

// Qt Test suite for PrefsMod. Each slot writes a preferences file, calls InitPreferences, and then
// checks the item table that PrefItems exposes and that GetPrefString reads from.
class TestPrefsMod : public QObject
{
    Q_OBJECT

private:
    // The config directory is created first, because QFile cannot create a file in a folder that
    // does not exist. A QVERIFY failure here returns only from this helper: the failure is
    // recorded, but the calling test function keeps running.
    static void writePrefs(const QString& appID, const QByteArray& bytes)
    {
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        // PreferencesFile maps the application ID to the path that InitPreferences reads, so bytes
        // written here are exactly what the next InitPreferences call for that ID will parse.
        QFile file(PrefsMod::PreferencesFile(appID));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The same preferences as the binary fixture, as an XML property list.
    static QByteArray xmlPrefs()
    {
        // The window dictionary holds three plain values plus a nested dictionary and an array.
        // This lets conversionTable check that only the plain values survive one level down.
        auto window = CFMutableDictionary::create();
        window->setString(QStringLiteral("Title"), QStringLiteral("Main"));
        window->setBoolean(QStringLiteral("Visible"), false);
        window->setNumber(QStringLiteral("Left"), 40);
        auto nested = CFMutableDictionary::create();
        nested->setNumber(QStringLiteral("x"), 1);
        window->setValue(QStringLiteral("Nested"), nested);
        window->setValue(QStringLiteral("List"), CFArray::create({CFNumber::create(qint64(1))}));
        // The top level mixes five convertible values with an array, a date and data. The reader
        // must drop those last three together with their keys.
        auto prefs = CFMutableDictionary::create();
        prefs->setString(QStringLiteral("RootDirectory"), QStringLiteral("/Users/someone/Pictures/iPhoto Library"));
        prefs->setBoolean(QStringLiteral("ShowTitles"), true);
        prefs->setNumber(QStringLiteral("ThumbSize"), 128);
        prefs->setReal(QStringLiteral("Ratio"), 1.5);
        prefs->setValue(QStringLiteral("Recent"), CFArray::create({CFString::create(QStringLiteral("a")), CFString::create(QStringLiteral("b"))}));
        prefs->setValue(QStringLiteral("Window"), window);
        prefs->setValue(QStringLiteral("Stamp"), CFDate::create(QDateTime(QDate(2005, 1, 2), QTime(3, 4, 5), Qt::UTC)));
        prefs->setValue(QStringLiteral("Blob"), CFData::create(QByteArray("\x00\x01", 2)));
        // The XML form of the same content lets conversionTable run one set of checks against both
        // file formats.
        return PropertyList::toXmlData(prefs);
    }

private Q_SLOTS:
    // Runs before every test function. Test mode sends QStandardPaths to a separate test location,
    // so the files written here never land in the real user configuration.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void noPreferencesGiveTheDefault()
    {
        // An ID with no file on disk still counts as success and leaves an empty table.
        // GetPrefString then falls back to the default it is given.
        QVERIFY(PrefsMod::InitPreferences(QStringLiteral("org.example.never-run")));
        QCOMPARE(PrefsMod::AppID(), QStringLiteral("org.example.never-run"));
        QVERIFY(PrefsMod::PrefItems().isEmpty());
        QCOMPARE(PrefsMod::GetPrefString(QStringLiteral("RootDirectory"), QStringLiteral("Not Found")), QStringLiteral("Not Found"));
    }

    void conversionTable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The binary fixture is read from the source tree through KESTROW_TEST_SOURCE_DIR, which
        // the build has to define for this file to compile.
        QFile binary(QStringLiteral(KESTROW_TEST_SOURCE_DIR "/data/binary-prefs.plist"));
        QVERIFY(binary.open(QIODevice::ReadOnly));
        QTest::newRow("binary") << binary.readAll();
        QTest::newRow("xml") << xmlPrefs();
    }
    void conversionTable()
    {
        QFETCH(QByteArray, bytes);
        const QString appID = QStringLiteral("com.example.kinds");
        writePrefs(appID, bytes);
        QVERIFY(PrefsMod::InitPreferences(appID));
        const QVariantHash& items = PrefsMod::PrefItems();

        QCOMPARE(PrefsMod::GetPrefString(QStringLiteral("RootDirectory"), QStringLiteral("Not Found")),
                 QStringLiteral("/Users/someone/Pictures/iPhoto Library"));
        // A boolean must keep the Bool type rather than turning into a number or text.
        QCOMPARE(items.value(QStringLiteral("ShowTitles")).typeId(), QMetaType::Bool);
        QCOMPARE(items.value(QStringLiteral("ShowTitles")).toBool(), true);
        // An integer is stored as Int, and GetPrefString renders it as the text "128" rather than
        // failing on a non-string item.
        QCOMPARE(items.value(QStringLiteral("ThumbSize")).typeId(), QMetaType::Int);
        QCOMPARE(PrefsMod::GetPrefString(QStringLiteral("ThumbSize"), QString()), QStringLiteral("128"));
        // The real 1.5 is only checked through toInt, which gives 1, so this row pins the value
        // and not its stored type.
        QCOMPARE(items.value(QStringLiteral("Ratio")).toInt(), 1);
        // Arrays, dates and data are left out with their keys.
        for (const char* absent : {"Recent", "Stamp", "Blob"}) {
            // The key is absent as well as its value, so GetPrefString falls back to the given
            // default.
            QVERIFY2(!items.contains(QLatin1String(absent)), absent);
            QCOMPARE(PrefsMod::GetPrefString(QLatin1String(absent), QStringLiteral("default")), QStringLiteral("default"));
        }
        // A dictionary keeps its plain values, one level deep.
        const QVariantHash window = items.value(QStringLiteral("Window")).toHash();
        // Title, Visible and Left survive, while Nested and List are dropped, leaving three of the
        // five entries.
        QCOMPARE(window.size(), 3);
        QCOMPARE(window.value(QStringLiteral("Title")).toString(), QStringLiteral("Main"));
        QCOMPARE(window.value(QStringLiteral("Visible")).typeId(), QMetaType::Bool);
        QCOMPARE(window.value(QStringLiteral("Left")).toInt(), 40);
        // Five top-level keys remain: RootDirectory, ShowTitles, ThumbSize, Ratio and Window.
        // Recent, Stamp and Blob are gone.
        QCOMPARE(items.size(), 5);
    }

    void eachReadReplacesTheLast()
    {
        writePrefs(QStringLiteral("com.example.first"), xmlPrefs());
        QVERIFY(PrefsMod::InitPreferences(QStringLiteral("com.example.first")));
        QVERIFY(!PrefsMod::PrefItems().isEmpty());
        // The second ID has no file, so this read must clear the items from the first read instead
        // of merging with them.
        QVERIFY(PrefsMod::InitPreferences(QStringLiteral("com.example.second")));
        QCOMPARE(PrefsMod::AppID(), QStringLiteral("com.example.second"));
        QVERIFY(PrefsMod::PrefItems().isEmpty());
        QCOMPARE(PrefsMod::GetPrefString(QStringLiteral("RootDirectory"), QStringLiteral("Not Found")), QStringLiteral("Not Found"));
    }

    // Each row is file content that must make InitPreferences fail. The rows are: plain text; XML
    // cut to its first 200 bytes, so the document is never closed; a binary header cut short; an
    // array at the root instead of a dictionary; and an empty file.
    void unreadablePreferencesFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a property list") << QByteArray("this is no property list");
        QTest::newRow("truncated xml") << xmlPrefs().left(200);
        QTest::newRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02", 11);
        QTest::newRow("root is an array") << PropertyList::toXmlData(CFArray::create({CFString::create(QStringLiteral("RootDirectory"))}));
        QTest::newRow("empty file") << QByteArray();
    }
    void unreadablePreferencesFail()
    {
        QFETCH(QByteArray, bytes);
        // Left over from a good read, so a failed read must empty it.
        writePrefs(QStringLiteral("com.example.good"), xmlPrefs());
        QVERIFY(PrefsMod::InitPreferences(QStringLiteral("com.example.good")));

        writePrefs(QStringLiteral("com.example.broken"), bytes);
        QString error;
        // A failed read returns false and writes a non-empty message through the optional error
        // pointer.
        QVERIFY(!PrefsMod::InitPreferences(QStringLiteral("com.example.broken"), &error));
        QVERIFY(!error.isEmpty());
        // The items left over from the good read above must be gone, so a failure never exposes
        // stale values.
        QVERIFY(PrefsMod::PrefItems().isEmpty());
        QCOMPARE(PrefsMod::GetPrefString(QStringLiteral("RootDirectory"), QStringLiteral("Not Found")), QStringLiteral("Not Found"));
    }

    void aFolderInPlaceOfTheFileFails()
    {
        // mkpath creates a directory at the exact path of the preferences file, so reading it as a
        // file has to fail.
        QVERIFY(QDir().mkpath(PrefsMod::PreferencesFile(QStringLiteral("com.example.folder"))));
        QVERIFY(!PrefsMod::InitPreferences(QStringLiteral("com.example.folder")));
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, so these tests need no GUI.
QTEST_GUILESS_MAIN(TestPrefsMod)
#include "tst_prefsmod.moc"
