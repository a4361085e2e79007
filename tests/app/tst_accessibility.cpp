// What a screen reader says for every control of every window: the caption or
// text a sighted user reads there, or a short description of a picture or an
// unlabelled field; never the control's internal name, and never nothing for
// a control the focus can reach. The windows are the real ones, opened by the
// application object as a user would open them.

#include "photobackup/photolibraryfixture.h"

#include "about/aboutbox.h"
#include "app/capplication.h"
#include "base/usermessage.h"
#include "dialogs/addtoburnlistdialog.h"
#include "dialogs/burnerinfowindow.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "dialogs/burnstatuswindow.h"
#include "dialogs/warningdialog.h"
#include "mainwindow/window1.h"
#include "photobackup/iphotowindow.h"
#include "photobackup/loadingsheet.h"

#include <QAccessible>
#include <QPointer>
#include <QSet>
#include <QTest>

namespace
{

// main sets this before qExec, so the test slots can reach the opened CApplication that QTest does
// not create.
QApplication* theApp = nullptr;

// Every fault of one interface and its descendants: "Class 'ObjectName': why".
void walk(QAccessibleInterface* iface, const QSet<QString>& identifiers, QStringList* faults)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        QObject* object = child->object();
        const QString name = child->text(QAccessible::Name);
        const QString what = object ? QStringLiteral("%1 '%2'").arg(QLatin1String(object->metaObject()->className()), object->objectName())
                                    : QStringLiteral("item of %1").arg(iface->object() ? iface->object()->objectName() : QString());
        // This check comes before the visibility test, so hidden children and rows without objects
        // are also checked for speaking an internal name.
        if (!name.isEmpty() && identifiers.contains(name))
            faults->append(what + QStringLiteral(": named by its identifier"));
        // Rows of lists are named by their text; an empty row is data. A
        // hidden part (a closed popup's list) is read once it shows.
        if (!object || (object->isWidgetType() && !static_cast<QWidget*>(object)->isVisible()))
            continue;
        // The name is trimmed, so a name of only blanks counts as no name.
        if (name.trimmed().isEmpty() && child->state().focusable)
            faults->append(what + QStringLiteral(": focusable without a name"));
        // Only visible children with an object are descended into, so a hidden subtree is skipped
        // as a whole.
        walk(child, identifiers, faults);
    }
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    PhotoLibraryFixture m_library;
    // A QPointer, so a main window that has been deleted reads as null and the QVERIFY after it
    // fails.
    QPointer<Window1> m_main;

private Q_SLOTS:
    void initTestCase()
    {
        UserMessage::setHandler([](const QString& text) {
            qWarning("message: %s", qPrintable(text));
        });
        m_library.writeAlbumData({FixtureImage(QStringLiteral("1"), Date(2004, 3, 1, 12, 0, 0))},
                                 {{1, QStringLiteral("Spring"), {QStringLiteral("1")}}},
                                 {{1001, QStringLiteral("Mixed"), {QStringLiteral("1")}}});
        m_library.writePreferences();
        // The main window made by app.Open() in main, before qExec started the tests.
        m_main = static_cast<CApplication*>(theApp)->mainWindow();
        QVERIFY(m_main);
    }

    void everyControlIsNamedAsShown_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* name : {"main window",
                                 "burn settings",
                                 "status",
                                 "error",
                                 "finished",
                                 "burner information",
                                 "warning",
                                 "photo backup",
                                 "loading sheet",
                                 "About",
                                 "add to burn list"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Each row opens one window with the main window as parent, shows it, and walks its whole
    // accessible tree.
    void everyControlIsNamedAsShown()
    {
        QFETCH(QString, window);
        QWidget* w = nullptr;
        if (window == QLatin1String("main window"))
            w = m_main;
        else if (window == QLatin1String("burn settings"))
            w = new BurnSettingsWindow(m_main, CFMutableArray::create(), false);
        else if (window == QLatin1String("status"))
            w = new BurnStatusWindow(m_main);
        else if (window == QLatin1String("error"))
            w = BurnErrorWindow::ShowError(m_main, QStringLiteral("The disc could not be written."));
        else if (window == QLatin1String("finished"))
            w = BurnFinishedWindow::ShowFinished(m_main, [] {});
        else if (window == QLatin1String("burner information"))
            w = new BurnerInfoWindow(m_main);
        else if (window == QLatin1String("warning"))
            w = new WarningDialog(m_main);
        else if (window == QLatin1String("photo backup"))
            w = IPhotoWindow::ShowShared(m_main->ListBox1, m_main, m_main);
        else if (window == QLatin1String("loading sheet"))
            w = new LoadingSheet(m_main);
        else if (window == QLatin1String("add to burn list"))
            w = new AddToBurnListDialog(m_main);
        else if (window == QLatin1String("About"))
            w = AboutBox::ShowShared(QUrl::fromLocalFile(QStringLiteral("/usr/share/kestrow/manual.html")), m_main);
        QVERIFY(w);
        w->show();

        // The window's own object name plus every non-empty object name beneath it. A screen
        // reader must never speak any of these as a control's name.
        QSet<QString> identifiers{w->objectName()};
        for (const QObject* o : w->findChildren<QObject*>())
            if (!o->objectName().isEmpty())
                identifiers.insert(o->objectName());
        QStringList faults;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        walk(iface, identifiers, &faults);
        // All faults of the window are reported together in one failure, one per line.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Windows made for their row are hidden again after the check. The main window, the photo
        // backup window and the About window are left shown.
        if (w != m_main && window != QLatin1String("photo backup") && window != QLatin1String("About"))
            w->hide();
    }
};

// A main of its own instead of QTEST_MAIN: the application must be a CApplication and already
// opened, so the main window exists, before qExec runs the slots.
int main(int argc, char** argv)
{
    CApplication app(argc, argv);
    theApp = &app;
    app.Open();
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
