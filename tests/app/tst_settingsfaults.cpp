// The settings file when things go wrong: the preferences folder cannot be
// written at quit (a read-only mount, or the folder replaced by a file while
// the program runs), the program killed while it writes, and a file at start
// that is not ours to read as it is (a binary property list, a list cut
// short, nesting past the limits, random bytes). The previous settings file
// must stay whole and byte for byte as it was (or be read and written back
// with every value), the user must be told, and the program must end
// normally.
//
// The real application runs in a child process of this test (started with
// --child), one QApplication per process, with its preferences folder in
// XDG_CONFIG_HOME.

#include "app/capplication.h"
#include "base/usermessage.h"
#include "mainwindow/window1.h"
#include "plist/propertylist.h"
#include "settings/cxml.h"
#include "widgets/menu.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{

const QString kPreferences = QStringLiteral("Kestrow Preferences");
const QString kMarkerKey = QStringLiteral("FaultTestMarker");

// --- the child: starts the application, perhaps spoils its preferences
// folder, and quits.

int runChild(int argc, char** argv, const QString& how)
{
    CApplication app(argc, argv);
    // Messages are printed for the test instead of waiting in a message box.
    UserMessage::setHandler([](const QString& text) {
        std::cout << "message " << text.toStdString() << std::endl;
    });
    if (how == QLatin1String("stop-while-saving")) {
        // Waits for the kill with half of the new settings in the temporary file.
        CXML::setSaveInterruptHook([](const QString&) {
            std::cout << "saving half way" << std::endl;
            for (;;)
                ::pause();
        });
    }
    app.Open();
    QTimer::singleShot(50, &app, [&] {
        if (how == QLatin1String("replace-folder")) {
            // The preferences folder goes away and a file takes its place.
            const QString folder = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
            const bool moved = QDir().rename(folder, folder + QStringLiteral(".away"));
            QFile file(folder);
            const bool replaced = file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
            std::cout << "replaced " << (moved && replaced) << std::endl;
        }
        std::cout << "quitting" << std::endl;
        Menu::shared()->FileQuit()->trigger();
    });
    const int rc = app.exec();
    std::cout << "quit " << rc << std::endl;
    return rc;
}

// A settings file as the program writes it, with many values when asked
// for (so that writing it takes a while), and a marker value.
QByteArray settingsFile(int values)
{
    auto root = CFMutableDictionary::create();
    root->setString(kMarkerKey, QStringLiteral("old settings"));
    auto window = CFMutableDictionary::create();
    window->setString(QStringLiteral("Left"), QStringLiteral("120"));
    window->setString(QStringLiteral("Top"), QStringLiteral("90"));
    window->setString(QStringLiteral("Width"), QStringLiteral("700"));
    window->setString(QStringLiteral("Height"), QStringLiteral("400"));
    root->setValue(QStringLiteral("BurnWindow"), window);
    auto bulk = CFMutableDictionary::create();
    for (int i = 0; i < values; ++i)
        bulk->setString(QStringLiteral("Value%1").arg(i), QStringLiteral("a settings value that takes some room, number %1").arg(i));
    root->setValue(QStringLiteral("Bulk"), bulk);
    return PropertyList::toXmlData(root);
}

// A file nested `levels` dictionaries deep under "Deep", beside the marker.
QByteArray nestedSettings(int levels)
{
    QByteArray xml = QByteArray(PropertyList::XmlDeclaration) + "\n<plist version=\"1.0\"><dict><key>FaultTestMarker</key><string>old settings</string>";
    for (int i = 0; i < levels; ++i)
        xml += "<key>Deep</key><dict><key>Level</key><string>" + QByteArray::number(i + 1) + "</string>";
    for (int i = 0; i < levels; ++i)
        xml += "</dict>";
    return xml + "</dict></plist>\n";
}

// The settings file as python's plistlib reads it, as JSON: an independent
// reader of what the program wrote. Empty when plistlib cannot read it.
QJsonObject plistlibRead(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, plistlib, sys, datetime\n"
                                 "with open(sys.argv[1], 'rb') as f: p = plistlib.load(f)\n"
                                 "print(json.dumps(p, default=str))\n"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QByteArray pythonBytes(const QString& program)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), program});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return python.readAllStandardOutput();
}

bool mountsPermitted = false;

} // namespace

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_config;
    bool m_mounted = false;

    QString settingsPath() const { return m_config + QLatin1Char('/') + kPreferences; }

    bool writeSettings(const QByteArray& data) const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void startChild(QProcess& child, const QString& how) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), how});
    }

    // Runs the application to its end; answers its exit code (-1 when it
    // did not end by itself) and what it printed.
    std::pair<int, QString> runChild(const QString& how) const
    {
        QProcess child;
        startChild(child, how);
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            return {-1, QString::fromLocal8Bit(child.readAll())};
        }
        return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, QString::fromLocal8Bit(child.readAll())};
    }

    // Whether the process has a file of the preferences folder open for
    // writing other than the settings file it read: the save's temporary file.
    bool writingTemporaryFile(qint64 pid) const
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        const QString folder = QDir(m_config).canonicalPath() + QLatin1Char('/');
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            if (target.startsWith(folder) && !target.endsWith(QLatin1Char('/') + kPreferences) && !target.contains(QLatin1String("Database")))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config-%1").arg(QString::fromLatin1(QTest::currentTestFunction())));
        QDir(m_config).removeRecursively();
        QDir(m_config + QStringLiteral(".away")).removeRecursively();
        QFile::remove(m_config);
        QVERIFY(QDir().mkpath(m_config));
    }

    void cleanup()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_config).constData(), MNT_DETACH);
        m_mounted = false;
    }

    void readOnlyFolderAtQuit_data()
    {
        QTest::addColumn<QString>("how");
        // The folder itself made read-only by a read-only bind mount over it.
        QTest::newRow("read-only bind mount") << QStringLiteral("bind");
        // A file system of its own, remounted read-only.
        QTest::newRow("read-only tmpfs") << QStringLiteral("tmpfs");
        // Without mounts (root writes anywhere): the folder is moved away
        // while the program runs and a file is put in its place.
        QTest::newRow("folder replaced by a file") << QStringLiteral("replace-folder");
    }

    void readOnlyFolderAtQuit()
    {
        QFETCH(QString, how);
        const QByteArray old = settingsFile(10);
        const QByteArray cfg = QFile::encodeName(m_config);
        if (how == QLatin1String("bind")) {
            if (!mountsPermitted)
                QSKIP("mounting is not permitted here; the row \"folder replaced by a file\" covers the message");
            QVERIFY(writeSettings(old));
            QCOMPARE(::mount(cfg.constData(), cfg.constData(), nullptr, MS_BIND, nullptr), 0);
            m_mounted = true;
            QCOMPARE(::mount(nullptr, cfg.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        } else if (how == QLatin1String("tmpfs")) {
            if (!mountsPermitted)
                QSKIP("mounting is not permitted here; the row \"folder replaced by a file\" covers the message");
            QCOMPARE(::mount("kestrow-test", cfg.constData(), "tmpfs", 0, "size=4m"), 0);
            m_mounted = true;
            QVERIFY(writeSettings(old));
            QCOMPARE(::mount("kestrow-test", cfg.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
        } else {
            QVERIFY(writeSettings(old));
        }
        const QStringList entriesBefore = QDir(m_config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (m_mounted) {
            // Even root cannot write there now.
            QFile probe(m_config + QStringLiteral("/probe"));
            QVERIFY(!probe.open(QIODevice::WriteOnly));
        }

        const auto [exitCode, output] = runChild(how);
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains(QLatin1String("quit 0")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("message Unable to create XML output file\n")), qPrintable(output));
        QCOMPARE(output.count(QLatin1String("message Unable to create XML output file")), 1);

        if (how == QLatin1String("replace-folder")) {
            QVERIFY2(output.contains(QLatin1String("replaced 1")), qPrintable(output));
            QCOMPARE(bytesOf(m_config + QStringLiteral(".away/") + kPreferences), old);
            QCOMPARE(bytesOf(m_config), QByteArray("not a folder"));
            QCOMPARE(
                QDir(m_config + QStringLiteral(".away")).entryList({kPreferences + QLatin1Char('*')}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList{kPreferences});
        } else {
            QCOMPARE(bytesOf(settingsPath()), old);
            QCOMPARE(QDir(m_config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
        }
    }

    void killedWhileWritingKeepsTheOldFile()
    {
        const QByteArray old = settingsFile(3000);
        QVERIFY(writeSettings(old));

        // The child stops itself in the middle of its save (half of the new
        // file written to the temporary file) and says so; it is killed there.
        QProcess child;
        startChild(child, QStringLiteral("stop-while-saving"));
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        QByteArray printed;
        QDeadlineTimer deadline(60000);
        while (!printed.contains("saving half way") && child.state() == QProcess::Running && !deadline.hasExpired()) {
            // Waiting on the process (not a sleep) also notices that it ended.
            child.waitForReadyRead(200);
            printed += child.readAll();
        }
        printed += child.readAll();
        QVERIFY2(printed.contains("saving half way"),
                 qPrintable(QStringLiteral("the save was never caught half way (%1); the child printed:\n%2")
                                .arg(child.state() == QProcess::Running ? QStringLiteral("no sign within 60 s") : QStringLiteral("the child ended"),
                                     QString::fromLocal8Bit(printed))));
        QVERIFY2(writingTemporaryFile(child.processId()), "the child said it was saving, but has no temporary file open in the preferences folder");
        child.kill();
        QVERIFY2(child.waitForFinished(30000), "the killed child did not end");
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The old file, whole; nothing beside it that could pass for it.
        QCOMPARE(bytesOf(settingsPath()), old);
        const QStringList stray = QDir(m_config).entryList({kPreferences + QLatin1Char('*')}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(stray, QStringList{kPreferences});

        // The next start reads the old settings and saves them again.
        const auto [exitCode, output] = runChild(QStringLiteral("quit"));
        QCOMPARE(exitCode, 0);
        QVERIFY2(!output.contains(QLatin1String("message ")), qPrintable(output));
        const CFDictionaryRef root = cf_cast<CFDictionary>(PropertyList::fromData(bytesOf(settingsPath())));
        QVERIFY(root);
        QCOMPARE(root->stringValue(kMarkerKey)->value(), QStringLiteral("old settings"));
        QCOMPARE(root->dictionaryValue(QStringLiteral("Bulk"))->count(), 3000);
    }
    // A settings file that is not the XML list we write. A binary property
    // list is read as one and written back with every value; a file that
    // cannot be read whole is kept as "Kestrow Preferences.damaged" byte for
    // byte before anything is written, and the message at start says so.
    void unreadableFileAtStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        // What the program shows at start: "" for nothing.
        QTest::addColumn<QString>("message");
        // Whether the new file keeps the marker value read from the old one.
        QTest::addColumn<bool>("markerKept");
        QTest::addColumn<bool>("keptAside");

        const QString kept = QStringLiteral("\n\nThe file has been kept as \u201cKestrow Preferences.damaged\u201d. ");
        const QString defaults = QStringLiteral("Kestrow starts with its default settings.");
        const QString parsePlist = QStringLiteral("Unable to parse the plist file: Kestrow Preferences") + kept + defaults;
        const QString parseSettings = QStringLiteral("Unable to parse the settings file: Kestrow Preferences") + kept + defaults;

        const QByteArray binary =
            pythonBytes(QStringLiteral("import plistlib, sys\n"
                                       "p = {'FaultTestMarker': 'old settings', 'Count': 3, 'Flag': True, 'BurnWindow': {'Left': '120', 'Top': '90'}}\n"
                                       "sys.stdout.buffer.write(plistlib.dumps(p, fmt=plistlib.FMT_BINARY))\n"));
        QVERIFY(binary.startsWith("bplist00"));
        QTest::newRow("binary property list") << binary << QString() << true << false;
        QTest::newRow("binary list cut in half") << binary.left(binary.size() / 2) << parsePlist << false << true;
        const QByteArray xml = settingsFile(200);
        QTest::newRow("XML list cut in half") << xml.left(xml.size() / 2) << parsePlist << false << true;
        QTest::newRow("nested past the reader's limit") << nestedSettings(PropertyList::MaxNesting + 10) << parsePlist << false << true;
        QTest::newRow("nested past the tree's limit") << nestedSettings(CXML::MaxDepth + 10)
                                                      << QStringLiteral("Some settings of the file Kestrow Preferences are nested too deeply to be read.")
                + kept + QStringLiteral("Kestrow starts with the settings it could read.")
                                                      << true << true;

        QRandomGenerator random(13);
        QByteArray noise(4 << 20, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes") << noise << parseSettings << false << true;
        QByteArray noNul = noise.left(1 << 20);
        noNul.replace('\0', '<');
        QTest::newRow("random bytes without NUL") << noNul << parseSettings << false << true;
        QTest::newRow("text form with a NUL byte") << QByteArray("<FaultTestMarker>old settings</FaultTestMarker>\r<Speed>") + '\0'
                + QByteArray("max</Speed>\r") << parseSettings
                                                   << false << true;
        // The old text form with a value in an 8-bit encoding is still text.
        QTest::newRow("text form, Latin-1 value") << QByteArray("<FaultTestMarker>old settings</FaultTestMarker>\r<Volume>Caf\xe9</Volume>\r") << QString()
                                                  << true << false;
    }

    void unreadableFileAtStart()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, markerKept);
        QFETCH(bool, keptAside);
        const QString damaged = settingsPath() + QStringLiteral(".damaged");
        // An older damaged file gives way to the newer one.
        {
            QFile older(damaged);
            QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        }
        QVERIFY(writeSettings(content));

        const auto [exitCode, output] = runChild(QStringLiteral("quit"));
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains(QLatin1String("quit 0")), qPrintable(output));
        if (message.isEmpty())
            QVERIFY2(!output.contains(QLatin1String("message ")), qPrintable(output));
        else
            QVERIFY2(output.contains(QLatin1String("message ") + message + QLatin1Char('\n')), qPrintable(output));
        QCOMPARE(output.count(QLatin1String("message ")), message.isEmpty() ? 0 : 1);

        QCOMPARE(bytesOf(damaged), keptAside ? content : QByteArray("older"));
        // What was written at quit is an XML list that plistlib reads.
        QVERIFY(bytesOf(settingsPath()).startsWith(PropertyList::XmlDeclaration));
        const QJsonObject written = plistlibRead(settingsPath());
        QVERIFY2(written.contains(QStringLiteral("BurnWindow")), bytesOf(settingsPath()).left(400).constData());
        QCOMPARE(written.value(kMarkerKey).toString(), markerKept ? QStringLiteral("old settings") : QString());
        if (QTest::currentDataTag() == QByteArray("binary property list")) {
            // Every value, the non-string ones as the texts they read as.
            QCOMPARE(written.value(QStringLiteral("Count")).toString(), QStringLiteral("3"));
            QCOMPARE(written.value(QStringLiteral("Flag")).toString(), QStringLiteral("True"));
        }
        if (keptAside && markerKept) {
            // What could be read is kept, down to the tree's depth limit.
            QJsonObject node = written;
            int depth = 0;
            while (node.contains(QStringLiteral("Deep"))) {
                node = node.value(QStringLiteral("Deep")).toObject();
                ++depth;
            }
            QCOMPARE(depth, CXML::MaxDepth);
        }
        if (content.size() > (1 << 20))
            QVERIFY2(QFileInfo(settingsPath()).size() < 4096, "noise became settings");
    }

    // The damaged file cannot be renamed (its folder is read-only): it is
    // left as it is, never written over, and the message says so.
    void unreadableFileThatCannotBeKept()
    {
        if (!mountsPermitted)
            QSKIP("mounting is not permitted here");
        const QByteArray content = settingsFile(50).left(300);
        QVERIFY(writeSettings(content));
        const QByteArray cfg = QFile::encodeName(m_config);
        QCOMPARE(::mount(cfg.constData(), cfg.constData(), nullptr, MS_BIND, nullptr), 0);
        m_mounted = true;
        QCOMPARE(::mount(nullptr, cfg.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

        const auto [exitCode, output] = runChild(QStringLiteral("quit"));
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains(QStringLiteral("message Unable to parse the plist file: Kestrow Preferences\n\nThe file could not be kept as "
                                                "\u201cKestrow Preferences.damaged\u201d, so it is left as it is and the settings of this "
                                                "session will not be saved. Kestrow starts with its default settings.\n")),
                 qPrintable(output));
        QCOMPARE(output.count(QLatin1String("message ")), 1);
        QCOMPARE(bytesOf(settingsPath()), content);
        QCOMPARE(QDir(m_config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{kPreferences});
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const QString how = QString::fromLocal8Bit(argv[2]);
        int childArgc = 1;
        return runChild(childArgc, argv, how);
    }
    // A mount namespace of our own, made before any thread starts, so that
    // the mounts of the test vanish with it.
    mountsPermitted = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestSettingsFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfaults.moc"
