// The command line read before the application object exists: what each
// command line makes the program do, and the exact texts it prints.

#include "app/commandline.h"

#include <QTest>

using Action = CommandLine::Outcome::Action;

// Each row gives the arguments after the program path, the expected action, and the expected text.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        // The whole text, or its first line for the help.
        QTest::addColumn<QString>("text");
        // What --version prints: versionText followed by a newline.
        const QString version = CommandLine::versionText() + QLatin1Char('\n');
        const QString usage = QStringLiteral("Usage: kestrow [options]");
        // Builds a refusal text. For example, refused("Unknown option 'x'.") gives "kestrow:
        // Unknown option 'x'." plus a newline, then the hint line with its own newline.
        const auto refused = [](const QString& why) -> QString {
            return QStringLiteral("kestrow: ") + why + QStringLiteral("\nTry 'kestrow --help' for more information.\n");
        };
        // The actions are stored as int, so the data column needs no registered metatype for the
        // enum.
        const int run = int(Action::Run);
        const int print = int(Action::Print);
        const int refuse = int(Action::Refuse);

        QTest::newRow("nothing") << QStringList{} << run << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << print << version;
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << print << version;
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << print << usage;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << print << usage;
        // With both options, the help is printed even though --version comes first.
        QTest::newRow("help wins over version") << QStringList{QStringLiteral("--version"), QStringLiteral("--help")} << print << usage;
        QTest::newRow("unknown long option") << QStringList{QStringLiteral("--burn-now")} << refuse << refused(QStringLiteral("Unknown option 'burn-now'."));
        QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << refuse << refused(QStringLiteral("Unknown option 'x'."));
        // An unknown option refuses the whole line, even beside a valid --version.
        QTest::newRow("unknown beside --version") << QStringList{QStringLiteral("--version"), QStringLiteral("--bogus")} << refuse
                                                  << refused(QStringLiteral("Unknown option 'bogus'."));
        QTest::newRow("a value for --version") << QStringList{QStringLiteral("--version=2")} << refuse
                                               << refused(QStringLiteral("Unexpected value after '--version'."));
        // The whole text is compared exactly, so case and punctuation of each message matter.
        QTest::newRow("an argument") << QStringList{QStringLiteral("disc.iso")} << refuse << refused(QStringLiteral("unexpected argument 'disc.iso'"));
        // Qt's own options are the platform's business.
        QTest::newRow("-platform offscreen") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << run << QString();
        QTest::newRow("--platform=offscreen") << QStringList{QStringLiteral("--platform=offscreen")} << run << QString();
        // Qt's -style and its value are passed over, and --version after them still prints the
        // version.
        QTest::newRow("-style with --version") << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--version")} << print
                                               << version;
        QTest::newRow("-reverse") << QStringList{QStringLiteral("-reverse")} << run << QString();
    }

    void read()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, text);
        // read takes the list as argv is laid out, with the program path first.
        arguments.prepend(QStringLiteral("/usr/bin/kestrow"));
        const CommandLine::Outcome outcome = CommandLine::read(arguments);
        QCOMPARE(int(outcome.action), action);
        // For help rows only the first line is compared. helpNamesEveryOptionAndFile checks the
        // rest by content.
        if (text.startsWith(QLatin1String("Usage:")))
            QCOMPARE(outcome.text.section(QLatin1Char('\n'), 0, 0), text);
        else
            QCOMPARE(outcome.text, text);
    }

    void helpNamesEveryOptionAndFile()
    {
        const QString help = CommandLine::read({QStringLiteral("kestrow"), QStringLiteral("--help")}).text;
        // The help must name both options and the program's files.
        for (const char* expected : {"-h, --help", "-v, --version", "Kestrow Preferences", "Kestrow Database", "Kestrow Disc Image.iso"})
            QVERIFY2(help.contains(QLatin1String(expected)), expected);
        // KESTROW_VERSION is a string literal joined to "Kestrow " at compile time, so versionText
        // must be exactly that.
        QCOMPARE(CommandLine::versionText(), QStringLiteral("Kestrow " KESTROW_VERSION));
    }
};

// Runs with a QCoreApplication only, since reading the command line needs no windows.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
