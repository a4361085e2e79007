// Start and quit of the real application object. Each case runs the program's
// start sequence in a child process of this test (one QApplication per
// process), with its own preferences folder, quits it the way a user does, and
// then looks at what it printed and at the settings file it left behind.

#include "support/unprivileged.h"

#include "app/capplication.h"
#include "base/usermessage.h"
#include "mainwindow/window1.h"
#include "plist/propertylist.h"
#include "widgets/menu.h"
#include "widgets/popupmenu.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <iostream>

namespace
{

// --- the child: starts the application, reports, quits.

int runChild(int argc, char** argv, const QString& how)
{
    // The application sees only the program name here, because main passes an argc of 1, so the
    // "--child" flag and the quit mode never reach its own argument handling.
    CApplication app(argc, argv);
    // Messages are printed for the test instead of waiting in a message box.
    UserMessage::setHandler([](const QString& text) {
        // std::endl flushes each line at once, so every line the child has printed is already in
        // the pipe the parent reads after the child exits.
        std::cout << "message " << text.toStdString() << std::endl;
    });
    app.Open();
    // The lambda below captures app and window by reference. This works because it only runs
    // inside app.exec(), while this frame is still alive.
    Window1* window = app.mainWindow();
    // The report and the quit run from inside the event loop, once it has been running for 50 ms,
    // rather than before exec() starts.
    QTimer::singleShot(50, &app, [&] {
        // Four numbers follow the prefix, in x, y, width, height order, which is the layout rectOf
        // expects for a five-field line.
        const QRect b = window->contentBounds();
        std::cout << "bounds " << b.x() << ' ' << b.y() << ' ' << b.width() << ' ' << b.height() << std::endl;
        // The popup's current text is checked by the parent: after a first start it must read
        // "None", matching SelectedBurner in the written file.
        std::cout << "burner " << window->DevicePopup->currentText().toStdString() << std::endl;
        // manhattanLength sums the absolute offsets. For example, dx 3 and dy 4 give 7, which is
        // within 8, so the child prints "no".
        const QPoint off = window->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        // Within the few pixels of a frame the platform may add.
        std::cout << "off centre " << (off.manhattanLength() <= 8 ? "no" : "yes") << std::endl;
        // The screen's usable area is printed so the parent compares against the real screen
        // rather than an assumed one.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        std::cout << "area " << area.x() << ' ' << area.y() << ' ' << area.width() << ' ' << area.height() << std::endl;
        // Only two numbers follow "frame", so rectOf returns them as the size of a rectangle at
        // 0,0.
        std::cout << "frame " << window->width() << ' ' << window->height() << std::endl;
        // The quit mode chooses the path: "close" closes the window, "move" moves and resizes it
        // before closing, and any other value triggers the Quit menu action.
        if (how == QLatin1String("close"))
            window->close();
        else if (how == QLatin1String("move")) {
            // These offsets (+30, +20, +40, +50) are the exact amounts movingAndResizingAreStored
            // expects to find added to the opened bounds in the saved file.
            window->move(window->x() + 30, window->y() + 20);
            window->resize(window->width() + 40, window->height() + 50);
            // The close is delayed so the move and resize are processed by the event loop before
            // the window goes away.
            QTimer::singleShot(50, window, &QWidget::close);
        } else
            Menu::shared()->FileQuit()->trigger();
    });
    // The value exec() returns is printed as "quit N" and also becomes the process exit code, so
    // the parent can check both.
    const int rc = app.exec();
    std::cout << "quit " << rc << std::endl;
    return rc;
}

// When the child times out, exitCode stays -1 and output and settings stay empty. Every exitCode
// comparison with 0 then fails.
struct ChildResult {
    int exitCode = -1;
    QString output;
    QByteArray settings;
};

} // namespace

class TestStartQuit : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves all cases of the test object and acts as the child's config
    // home. init clears the settings file before each case, and the folder itself is removed with
    // the object.
    QTemporaryDir m_config;

    // The tests write this file before a run to set up stored settings, and read it back
    // afterwards to see what the child saved.
    QString settingsPath() const { return m_config.filePath(QStringLiteral("Kestrow Preferences")); }

    // Starts this same executable with "--child" and the mode; main recognises those arguments and
    // calls runChild instead of running the tests.
    ChildResult runApp(const QString& how)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Pointing the config home at the temporary folder keeps the child's settings out of the
        // real user's folder. The offscreen platform gives the child a screen without a display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), how});
        ChildResult result;
        // The child gets 30 seconds. On timeout it is killed and reaped, and the default
        // ChildResult is returned.
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            return result;
        }
        result.exitCode = child.exitCode();
        // Output is read only after the child has exited, so it holds every line the child
        // printed.
        result.output = QString::fromUtf8(child.readAllStandardOutput());
        // The settings file is read after the child exits. If it cannot be opened, settings stays
        // empty.
        QFile file(settingsPath());
        if (file.open(QIODevice::ReadOnly))
            result.settings = file.readAll();
        return result;
    }

    static QRect boundsOf(const ChildResult& r) { return rectOf(r, QStringLiteral("bounds ")); }

    // The four numbers the child printed on the line with this prefix.
    static QRect rectOf(const ChildResult& r, const QString& prefix)
    {
        // The first line starting with the prefix wins. "bounds 100 80 700 400" splits into five
        // fields and gives QRect(100, 80, 700, 400), while "frame 716 430" gives three fields and
        // a rectangle at 0,0 of size 716 x 430. With no matching line an empty QRect is returned,
        // which fails any comparison with real bounds.
        for (const QString& line : r.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix)) {
                const QStringList f = line.split(QLatin1Char(' '));
                if (f.size() == 3)
                    return {0, 0, f[1].toInt(), f[2].toInt()};
                return {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()};
            }
        }
        return {};
    }

    static CFDictionaryRef parse(const QByteArray& data) { return cf_cast<CFDictionary>(PropertyList::fromData(data)); }

private Q_SLOTS:
    // Runs before every test function and data row, so each case starts without a settings file
    // unless it writes one itself; the first-start checks depend on this.
    void init() { QFile::remove(settingsPath()); }

    void firstStartWritesPropertyList_data()
    {
        QTest::addColumn<QString>("how");
        // Both rows must leave the same file behind; they differ only in how the user quits.
        QTest::newRow("Quit menu item") << QStringLiteral("quit");
        QTest::newRow("close box") << QStringLiteral("close");
    }

    void firstStartWritesPropertyList()
    {
        QFETCH(QString, how);
        const ChildResult r = runApp(how);
        // The exit code shows the process ended with 0, and the "quit 0" line shows that exec()
        // itself returned normally.
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.output.contains(QLatin1String("quit 0")), qPrintable(r.output));
        QCOMPARE(boundsOf(r).size(), Window1::DefaultContentSize);
        QVERIFY(r.output.contains(QLatin1String("burner None")));
        // Without a stored position the window opens in the screen's middle.
        QVERIFY2(r.output.contains(QLatin1String("off centre no\n")), qPrintable(r.output));

        // Whatever existed before, the file is written in XML property list form at quit.
        QVERIFY(r.settings.startsWith(PropertyList::XmlDeclaration));
        const CFDictionaryRef root = parse(r.settings);
        QVERIFY(root);
        QCOMPARE(root->stringValue(QStringLiteral("SelectedBurner"))->value(), QStringLiteral("None"));
        // The window's container exists, still empty: nothing was moved.
        const CFDictionaryRef window = root->dictionaryValue(QStringLiteral("BurnWindow"));
        QVERIFY(window);
        // The window entry exists but holds no keys, because the window was neither moved nor
        // resized.
        QCOMPARE(window->count(), 0);
    }

    void textFormIsConvertedKeepingEveryValue()
    {
        // The older indented tag form, lines ending in carriage returns.
        const QByteArray text =
            "<Speed>max</Speed>\r<Verify>True</Verify>\r<VolumePopup>1</VolumePopup>\r"
            "<Note>\r    first\r    second\r</Note>\r"
            "<BurnWindow>\r    <Left>100</Left>\r    <Top>80</Top>\r    <Width>700</Width>\r    <Height>400</Height>\r</BurnWindow>\r";
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        // The child reads the text form at start and writes the property list form at quit.
        const ChildResult r = runApp(QStringLiteral("quit"));
        QCOMPARE(r.exitCode, 0);
        // The window opens at the bounds the text form held.
        QCOMPARE(boundsOf(r), QRect(100, 80, 700, 400));

        const CFDictionaryRef root = parse(r.settings);
        QVERIFY2(root, r.settings.constData());
        QCOMPARE(root->stringValue(QStringLiteral("Speed"))->value(), QStringLiteral("max"));
        // Values stay strings through the conversion; "True" is not turned into a boolean.
        QCOMPARE(root->stringValue(QStringLiteral("Verify"))->value(), QStringLiteral("True"));
        QCOMPARE(root->stringValue(QStringLiteral("VolumePopup"))->value(), QStringLiteral("1"));
        QCOMPARE(root->stringValue(QStringLiteral("Note"))->value(), QStringLiteral("first\rsecond"));
        const CFDictionaryRef window = root->dictionaryValue(QStringLiteral("BurnWindow"));
        QVERIFY(window);
        QCOMPARE(window->stringValue(QStringLiteral("Left"))->value(), QStringLiteral("100"));
        QCOMPARE(window->stringValue(QStringLiteral("Width"))->value(), QStringLiteral("700"));
    }

    void storedBoundsRestored_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("both stored") << 700 << 400 << QSize(700, 400);
        // A stored dimension below the minimum is replaced by DefaultContentSize's value for that
        // dimension, while the other dimension is kept. For example, 500 x 300 opens with the
        // default width and a height of 300.
        QTest::newRow("width below minimum") << 500 << 300 << QSize(Window1::DefaultContentSize.width(), 300);
        QTest::newRow("height below minimum") << 600 << 264 << QSize(600, Window1::DefaultContentSize.height());
        QTest::newRow("exactly the minimum") << 584 << 265 << QSize(584, 265);
    }

    void storedBoundsRestored()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, expected);
        // Values are stored as strings, the same form the tests read back from files the child
        // writes.
        auto root = CFMutableDictionary::create();
        auto window = CFMutableDictionary::create();
        window->setString(QStringLiteral("Left"), QStringLiteral("100"));
        window->setString(QStringLiteral("Top"), QStringLiteral("80"));
        window->setString(QStringLiteral("Width"), QString::number(width));
        window->setString(QStringLiteral("Height"), QString::number(height));
        root->setValue(QStringLiteral("BurnWindow"), window);
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PropertyList::toXmlData(root));
        file.close();

        const ChildResult r = runApp(QStringLiteral("quit"));
        QCOMPARE(r.exitCode, 0);
        // The stored position 100,80 is used in every row; only the size varies.
        QCOMPARE(boundsOf(r), QRect(QPoint(100, 80), expected));
        // Nothing is written back while the bounds are restored.
        const CFDictionaryRef saved = parse(r.settings)->dictionaryValue(QStringLiteral("BurnWindow"));
        // The file keeps the width that was written, even in the row where the window opened at
        // the default width instead.
        QCOMPARE(saved->stringValue(QStringLiteral("Width"))->value(), QString::number(width));
    }

    // Stored bounds the window could not be used at: a position with the top
    // edge or all but a sliver of the window off the screen gives the first
    // start's centred place (and is forgotten); a size larger than the
    // screen is cut to it. Every reachable position is kept as stored. The
    // offscreen platform's screen is 800 x 800.
    void unusableBoundsAtStart_data()
    {
        // The columns are strings so a row can hold a number too large for int or a null string; a
        // null string leaves that key out of the file.
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("centred");
        const QString none;
        QTest::newRow("reachable") << "100"
                                   << "80"
                                   << "700"
                                   << "400" << false;
        QTest::newRow("Left 999999999999") << "999999999999"
                                           << "80"
                                           << "700"
                                           << "400" << true;
        QTest::newRow("Top -5000") << "100"
                                   << "-5000"
                                   << "700"
                                   << "400" << true;
        QTest::newRow("Height 99999") << "100"
                                      << "80"
                                      << "700"
                                      << "99999" << false;
        QTest::newRow("all three") << "999999999999"
                                   << "-5000" << none << "99999" << true;
        QTest::newRow("larger than the screen, no position") << none << none << "99999"
                                                             << "99999" << true;
        // With a width of 700 on an 800 px screen, Left 700 leaves 100 px visible and the position
        // is kept, while 701 leaves 99 px and the window is centred. Left -600 and -601 are the
        // same threshold on the left side.
        QTest::newRow("100 px on at the right") << "700"
                                                << "80"
                                                << "700"
                                                << "400" << false;
        QTest::newRow("99 px on at the right") << "701"
                                               << "80"
                                               << "700"
                                               << "400" << true;
        QTest::newRow("100 px on at the left") << "-600"
                                               << "80"
                                               << "700"
                                               << "400" << false;
        QTest::newRow("99 px on at the left") << "-601"
                                              << "80"
                                              << "700"
                                              << "400" << true;
        // Top 799 puts the top edge on the screen's last line and is kept. Top 800 and Top -1 put
        // it off screen, so the window is centred.
        QTest::newRow("top edge on the last line") << "100"
                                                   << "799"
                                                   << "700"
                                                   << "400" << false;
        QTest::newRow("top edge below the screen") << "100"
                                                   << "800"
                                                   << "700"
                                                   << "400" << true;
        QTest::newRow("top edge above the screen") << "100"
                                                   << "-1"
                                                   << "700"
                                                   << "400" << true;
        // Left alone is off screen and Top is missing, so the window is centred.
        QTest::newRow("only Left, off screen") << "-5000" << none << "700"
                                               << "400" << true;
    }

    void unusableBoundsAtStart()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, centred);
        auto root = CFMutableDictionary::create();
        // This marker key has nothing to do with the window; it shows that other settings survive
        // the rewrite at quit.
        root->setString(QStringLiteral("FaultTestMarker"), QStringLiteral("old settings"));
        auto window = CFMutableDictionary::create();
        const QStringList keys = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"), QStringLiteral("Height")};
        const QStringList stored = {left, top, width, height};
        for (int i = 0; i < 4; ++i) {
            if (!stored[i].isNull())
                window->setString(keys[i], stored[i]);
        }
        root->setValue(QStringLiteral("BurnWindow"), window);
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PropertyList::toXmlData(root));
        file.close();

        const ChildResult r = runApp(QStringLiteral("quit"));
        QCOMPARE(r.exitCode, 0);
        // The area is read from the child's output and checked, so the thresholds in the data rows
        // hold on this screen.
        const QRect area = rectOf(r, QStringLiteral("area "));
        QCOMPARE(area, QRect(0, 0, 800, 800));
        const QRect bounds = boundsOf(r);
        const QSize frame = rectOf(r, QStringLiteral("frame ")).size();
        // In every row the whole frame fits on the screen.
        QVERIFY2(frame.width() <= area.width() && frame.height() <= area.height(), qPrintable(r.output));
        // A stored dimension within the screen is kept.
        if (!width.isNull() && width.toInt() <= area.width())
            QCOMPARE(bounds.width(), width.toInt());
        // The check allows for the frame's extra height over the content. For example, content 400
        // with a frame 430 high needs 430 to be within 800.
        if (!height.isNull() && height.toInt() + frame.height() - bounds.height() <= area.height())
            QCOMPARE(bounds.height(), height.toInt());
        // A dimension larger than the screen fills it.
        if (!width.isNull() && width.toInt() > area.width())
            QCOMPARE(frame.width(), area.width());
        // An oversized height such as 99999 makes the frame exactly as tall as the screen.
        if (!height.isNull() && height.toInt() > area.height())
            QCOMPARE(frame.height(), area.height());
        // Centred rows are checked through the child's off-centre report, and all other rows
        // expect the stored position exactly.
        if (centred)
            QVERIFY2(r.output.contains(QLatin1String("off centre no\n")), qPrintable(r.output));
        else
            QCOMPARE(bounds.topLeft(), QPoint(left.toInt(), top.toInt()));

        // What plistlib reads back: the other settings untouched, no position
        // that cannot be used, no size larger than the screen.
        QProcess python;
        // Python's plistlib reads the file as a separate reader, printing the marker and the four
        // window values, with "-" for an absent key. python3 must be on the PATH and finish within
        // 30 seconds.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import plistlib, sys\n"
                                     "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                     "w = p['BurnWindow']\n"
                                     "print(p['FaultTestMarker'], w.get('Left', '-'), w.get('Top', '-'), w.get('Width', '-'), w.get('Height', '-'))\n"),
                      settingsPath()});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const QStringList written = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        // "old settings" contains a space, so the output splits into six fields: two for the
        // marker and four for the values.
        QCOMPARE(written.size(), 6);
        QCOMPARE(written[0] + QLatin1Char(' ') + written[1], QStringLiteral("old settings"));
        if (centred) {
            QCOMPARE(written[2], QStringLiteral("-"));
            QCOMPARE(written[3], QStringLiteral("-"));
        } else {
            QCOMPARE(written[2], left);
            QCOMPARE(written[3], top);
        }
        // The expected width is "-" when it was absent and the stored text when it fit on the
        // screen. When it was larger, such as 99999 on an 800 px screen, it is the content width
        // the window actually opened with.
        QCOMPARE(written[4],
                 width.isNull() || width.toInt() <= area.width() ? (width.isNull() ? QStringLiteral("-") : width) : QString::number(bounds.width()));
        QCOMPARE(written[5],
                 height.isNull() || height.toInt() <= area.height() ? (height.isNull() ? QStringLiteral("-") : height) : QString::number(bounds.height()));
    }

    void movingAndResizingAreStored()
    {
        // init has removed the file, so the window opens at first-start bounds before being moved.
        const ChildResult r = runApp(QStringLiteral("move"));
        QCOMPARE(r.exitCode, 0);
        const QRect opened = boundsOf(r);
        const CFDictionaryRef window = parse(r.settings)->dictionaryValue(QStringLiteral("BurnWindow"));
        QVERIFY(window);
        // The saved strings are parsed as ints and compared with the opened bounds plus the
        // offsets runChild applied.
        QCOMPARE(window->stringValue(QStringLiteral("Left"))->value().toInt(), opened.x() + 30);
        QCOMPARE(window->stringValue(QStringLiteral("Top"))->value().toInt(), opened.y() + 20);
        QCOMPARE(window->stringValue(QStringLiteral("Width"))->value().toInt(), opened.width() + 40);
        QCOMPARE(window->stringValue(QStringLiteral("Height"))->value().toInt(), opened.height() + 50);
    }

    // A settings file this user may not read (left by another account, or
    // its mode changed) is not replaced by defaults at quit: it is kept
    // aside at start, and the message says so.
    void unreadableFileIsKeptAside()
    {
        KESTROW_RUN_UNPRIVILEGED();
        // The name the child is expected to move the unreadable file to.
        const QString damaged = settingsPath() + QStringLiteral(".damaged");
        const QByteArray old = "<Speed>4</Speed>\r";
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        // Write permission only, so the owner cannot read the file.
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        const ChildResult r = runApp(QStringLiteral("quit"));
        // Read and write are restored on the kept file before any check, so it can be read and
        // removed below and by the temporary folder even when a comparison ends the case early.
        QFile::setPermissions(damaged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(r.exitCode, 0);
        // The whole message must match, including the blank line and the curly quotes around the
        // kept name.
        QVERIFY2(r.output.contains(QStringLiteral("message Unable to open the settings file: Kestrow Preferences\n\nThe file has been kept as "
                                                  "\u201cKestrow Preferences.damaged\u201d. Kestrow starts with its default settings.\n")),
                 qPrintable(r.output));
        QFile kept(damaged);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
        kept.close();
        QVERIFY(QFile::remove(damaged));
        const CFDictionaryRef root = parse(r.settings);
        QVERIFY2(root, r.settings.constData());
        // The new file holds only defaults; Speed from the unreadable file does not reach it.
        QVERIFY(!root->stringValue(QStringLiteral("Speed")));
    }

    // A folder that cannot be written: a file that can be written is
    // rewritten in place; one that cannot be is kept as it was, and the user
    // is told.
    void readOnlyFolderAtQuit_data()
    {
        QTest::addColumn<bool>("fileWritable");
        QTest::newRow("file read-only too") << false;
        QTest::newRow("file writable") << true;
    }

    void readOnlyFolderAtQuit()
    {
        QFETCH(bool, fileWritable);
        // Root writes into a read-only folder: run as nobody instead.
        KESTROW_RUN_UNPRIVILEGED();
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Speed>4</Speed>\r");
        file.close();
        const auto readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(file.setPermissions(fileWritable ? readWrite : QFileDevice::ReadOwner));
        // Without write permission on the folder, no new file can be created in it, so only an
        // in-place write of an existing writable file can succeed.
        QFile::setPermissions(m_config.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const ChildResult r = runApp(QStringLiteral("quit"));
        // Permissions are restored right after the run and before any check, so later rows and the
        // temporary folder's removal can still write there.
        QFile::setPermissions(m_config.path(), readWrite | QFileDevice::ExeOwner);
        file.setPermissions(readWrite);
        QCOMPARE(r.exitCode, 0);
        if (fileWritable) {
            QVERIFY2(!r.output.contains(QLatin1String("message ")), qPrintable(r.output));
            const CFDictionaryRef root = parse(r.settings);
            QVERIFY2(root, r.settings.constData());
            QCOMPARE(root->stringValue(QStringLiteral("Speed"))->value(), QStringLiteral("4"));
            // The rewrite keeps the converted Speed value and also adds the application's own
            // SelectedBurner.
            QVERIFY(root->stringValue(QStringLiteral("SelectedBurner")));
        } else {
            // A file that can be neither replaced nor written is left byte for byte as it was.
            QCOMPARE(r.settings, QByteArray("<Speed>4</Speed>\r"));
            QVERIFY2(r.output.contains(QLatin1String("message Unable to create XML output file")), qPrintable(r.output));
        }
    }
};

int main(int argc, char** argv)
{
    // Child mode is entered only with "--child" and a mode argument, the form runApp uses to start
    // this program.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const QString how = QString::fromLocal8Bit(argv[2]);
        // A separate count of 1 hides the two extra arguments from the application object in
        // runChild.
        int childArgc = 1;
        return runChild(childArgc, argv, how);
    }
    // The parent opens no windows itself; QTest::qExec takes the full argc and argv for its own
    // options.
    QCoreApplication app(argc, argv);
    TestStartQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startquit.moc"
