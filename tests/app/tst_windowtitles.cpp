// The titles the window manager shows are exactly the windows' own. Qt's X11
// platform appends the application's display name to every title when one is
// set ("Kestrow 4 — Kestrow"), so the application object sets none: its
// display name then follows the application name, which a set one would not.

#include "app/capplication.h"

#include <QTest>

class TestWindowTitles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noDisplayNameIsSet()
    {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kestrow"));
        QCoreApplication::setApplicationName(QStringLiteral("Probe"));
        const QString shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(QStringLiteral("Kestrow"));
        QCOMPARE(shown, QStringLiteral("Probe"));
        // The desktop integration the display name was meant for.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.kestrow.kestrow"));
    }
};

int main(int argc, char** argv)
{
    CApplication app(argc, argv);
    TestWindowTitles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowtitles.moc"
