// The program in German: the application started with a German desktop
// language shows its menus, main window, a dialog and Qt's own buttons in
// German, and screen readers read the German texts; what is stored or burned
// (the volume name, the settings' values) stays as it is. The language is
// chosen from the desktop's list the way a user expects, and the command line
// answers in it too.

#include "app/capplication.h"
#include "base/translation.h"
#include "base/usermessage.h"
#include "dialogs/burnsettingswindow.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "widgets/menu.h"
#include "widgets/popupmenu.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace
{

QString accessibleName(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The program run with a desktop language; its standard output and error.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run runProgram(const QStringList& arguments, const QString& language, const QString& lcAll)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANGUAGE"), language);
    env.insert(QStringLiteral("LC_ALL"), lcAll);
    env.insert(QStringLiteral("LANG"), lcAll);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KESTROW_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(30000))
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        UserMessage::setHandler([](const QString& text) {
            qWarning("message: %s", qPrintable(text));
        });
        QVERIFY(static_cast<CApplication*>(QCoreApplication::instance())->mainWindow());
    }

    // The first language of the desktop's list that is English or has a
    // translation wins; English and unknown languages get none.
    void chosenLanguage_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QLocale::Language>("expected");
        QTest::newRow("German") << QStringList{QStringLiteral("de-DE"), QStringLiteral("de")} << QLocale::German;
        QTest::newRow("Austrian German falls back to German") << QStringList{QStringLiteral("de-AT")} << QLocale::German;
        QTest::newRow("English") << QStringList{QStringLiteral("en-US"), QStringLiteral("en")} << QLocale::C;
        QTest::newRow("English preferred over German") << QStringList{QStringLiteral("en-GB"), QStringLiteral("de-DE")} << QLocale::C;
        QTest::newRow("untranslated language, then German") << QStringList{QStringLiteral("fr-FR"), QStringLiteral("de-DE")} << QLocale::German;
        QTest::newRow("untranslated language only") << QStringList{QStringLiteral("fr-FR")} << QLocale::C;
        QTest::newRow("C locale") << QStringList{QStringLiteral("C")} << QLocale::C;
        QTest::newRow("no language") << QStringList{} << QLocale::C;
    }
    void chosenLanguage()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QLocale::Language, expected);
        QCOMPARE(Translation::chosenLanguage(uiLanguages).language(), expected);
    }

    void menusAreGerman()
    {
        Window1* window = static_cast<CApplication*>(QCoreApplication::instance())->mainWindow();
        QStringList titles;
        const auto menus = window->menuBar()->actions();
        for (QAction* menu : menus)
            titles << menu->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Bearbeiten"), QStringLiteral("&Hilfe")}));
        Menu* menu = Menu::shared();
        QCOMPARE(menu->FileOpen()->text(), QStringLiteral("Zur Brennliste &hinzufügen..."));
        QCOMPARE(menu->FileDiscContents()->text(), QStringLiteral("&Datenträgerinhalt..."));
        QCOMPARE(menu->FileQuit()->text(), QStringLiteral("&Beenden"));
        QCOMPARE(menu->EditCut()->text(), QStringLiteral("Aus&schneiden"));
        QCOMPARE(menu->AppleAboutKestrow()->text(), QStringLiteral("&Über Kestrow..."));
    }

    void mainWindowIsGerman()
    {
        Window1* window = static_cast<CApplication*>(QCoreApplication::instance())->mainWindow();
        QCOMPARE(window->BurnButton->text(), QStringLiteral("Brennen"));
        QCOMPARE(window->EraseButton->text(), QStringLiteral("Löschen"));
        QCOMPARE(window->EjectButton->text(), QStringLiteral("Auswerfen"));
        QCOMPARE(window->StaticText1->text(), QStringLiteral("Brenner:"));
        QCOMPARE(window->DevicePopup->itemText(0), QStringLiteral("Keiner"));
        // A screen reader reads what a sighted user reads, in German.
        QCOMPARE(accessibleName(window->BurnButton), QStringLiteral("Brennen"));
        QCOMPARE(accessibleName(window->VolumeNameField), QStringLiteral("Volumename"));
        QCOMPARE(accessibleName(window->BurnerInfoButton), QStringLiteral("Brennerinformationen"));
    }

    // The volume name is burned onto the disc and the chosen burner is
    // stored: neither follows the language.
    void dataStaysAsItIs()
    {
        Window1* window = static_cast<CApplication*>(QCoreApplication::instance())->mainWindow();
        QCOMPARE(window->VolumeNameField->text(), QStringLiteral("Untitled Volume"));
        window->DevicePopup->setCurrentIndex(0);
        window->DevicePopup_Change();
        QCOMPARE(XMLModule::XMLRoot()->GetStringValue(QStringLiteral("SelectedBurner"), QString()), QStringLiteral("None"));
    }

    void dialogIsGerman()
    {
        BurnSettingsWindow dialog(nullptr, nullptr, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Brenneinstellungen"));
        QCOMPARE(dialog.PushButton1->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(dialog.VerifyBox->text(), QStringLiteral("Nach dem Brennen überprüfen."));
        QCOMPARE(accessibleName(dialog.VerifyBox), QStringLiteral("Nach dem Brennen überprüfen."));
        QCOMPARE(accessibleName(dialog.OKButton), QStringLiteral("OK"));
    }

    // Qt's own texts (standard buttons, file dialogs) come from Qt's German translation.
    void qtTextsAreGerman()
    {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }

    void commandLineFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("de_DE.UTF-8") << QStringLiteral("Aufruf: kestrow [Optionen]")
                                << QStringLiteral("kestrow: Unbekannte Option 'x'.\nMehr dazu mit \u201ekestrow --help\u201c.\n");
        QTest::newRow("German locale, no LANGUAGE") << QString() << QStringLiteral("de_DE.UTF-8") << QStringLiteral("Aufruf: kestrow [Optionen]")
                                                    << QStringLiteral("kestrow: Unbekannte Option 'x'.\nMehr dazu mit \u201ekestrow --help\u201c.\n");
        QTest::newRow("English before German") << QStringLiteral("en_GB:de") << QStringLiteral("de_DE.UTF-8") << QStringLiteral("Usage: kestrow [options]")
                                               << QStringLiteral("kestrow: Unknown option 'x'.\nTry 'kestrow --help' for more information.\n");
        QTest::newRow("C") << QString() << QStringLiteral("C.UTF-8") << QStringLiteral("Usage: kestrow [options]")
                           << QStringLiteral("kestrow: Unknown option 'x'.\nTry 'kestrow --help' for more information.\n");
    }
    void commandLineFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, lcAll);
        QFETCH(QString, usage);
        QFETCH(QString, unknown);
        const Run help = runProgram({QStringLiteral("--help")}, language, lcAll);
        QCOMPARE(help.status, 0);
        QCOMPARE(help.out.section(QLatin1Char('\n'), 0, 0), usage);
        const Run refused = runProgram({QStringLiteral("-x")}, language, lcAll);
        QCOMPARE(refused.status, 2);
        // Qt may warn first that the C library lacks the German locale.
        QVERIFY2(refused.err.endsWith(unknown), qPrintable(refused.err));
        // The version is a name and a number in every language.
        const Run version = runProgram({QStringLiteral("--version")}, language, lcAll);
        QCOMPARE(version.out, QStringLiteral("Kestrow " KESTROW_VERSION "\n"));
    }
};

int main(int argc, char** argv)
{
    // A German desktop; tests/run-isolated.sh has set English, which this
    // overrides before the application object reads it.
    qputenv("LANGUAGE", "de");
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    qunsetenv("LC_MESSAGES");
    CApplication app(argc, argv);
    app.Open();
    TestTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
