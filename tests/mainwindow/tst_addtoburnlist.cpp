// File > Add to Burn List... (Ctrl+O): files and folders chosen in the file
// dialog, by keyboard alone, become the same rows, total and volume name as
// a drop of them; the dialog starts in the folder of the last choice, and
// Return on a folder opens it instead of adding it.

#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "dialogs/addtoburnlistdialog.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

void makeFile(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size)
        qFatal("cannot write the fixture");
}

// Drags the files over the list and drops them, as a file manager does.
bool dropOn(CSuperList& list, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    const QPoint pos = list.viewport()->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

// What the list shows: each row's text as a screen reader gets it (name,
// size, entries), the total line and the volume name.
struct Shown {
    QStringList rows;
    QString total;
    QString volume;
    bool operator==(const Shown&) const = default;
};

char* toString(const Shown& shown)
{
    return qstrdup(qPrintable(shown.rows.join(u" | "_s) + u" / "_s + shown.total + u" / "_s + shown.volume));
}

} // namespace

class TestAddToBurnList : public QObject
{
    Q_OBJECT

    std::unique_ptr<Window1> m_window;
    QTemporaryDir m_dir;

    [[nodiscard]] Shown shown() const
    {
        Shown s;
        for (int row = 0; row < m_window->ListBox1->count(); ++row)
            s.rows << m_window->ListBox1->item(row)->data(Qt::AccessibleTextRole).toString();
        s.total = m_window->ListBox1->ComputeTotal(1e12).text;
        s.volume = m_window->VolumeNameField->text();
        return s;
    }

    // Presses Ctrl+O in the main window and lets `drive` work the dialog
    // while it waits; a dialog still open at the deadline is cancelled.
    void withDialog(const std::function<void(AddToBurnListDialog&)>& drive)
    {
        bool driven = false;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<AddToBurnListDialog*>(QApplication::activeModalWidget());
            if (dialog && !driven) {
                driven = true;
                drive(*dialog);
            } else if (dialog && clock.elapsed() > 30000) {
                dialog->reject();
            }
        });
        poll.start(20);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(driven);
    }

    // The dialog's list of files as it is shown (the list or the detail view).
    static QAbstractItemView* listOf(AddToBurnListDialog& dialog)
    {
        for (const QString& name : {u"treeView"_s, u"listView"_s}) {
            auto* view = dialog.findChild<QAbstractItemView*>(name);
            if (view && view->isVisible())
                return view;
        }
        return nullptr;
    }

    // Waits for the dialog's list to show the folder's entries, sorted as
    // the user sees them (folders first).
    static bool listed(AddToBurnListDialog& dialog, const QStringList& names)
    {
        QAbstractItemView* view = listOf(dialog);
        return view
            && QTest::qWaitFor(
                   [&] {
                       QStringList shown;
                       for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                           shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
                       return shown == names;
                   },
                   30000);
    }

    static QStringList entries() { return {u"folder"_s, u"a.txt"_s, u"b.txt"_s, u"z-not-chosen.txt"_s}; }

private Q_SLOTS:
    void initTestCase()
    {
        Globals::BuildPictures();
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        makeFile(m_dir.filePath(u"a.txt"_s), 1500);
        makeFile(m_dir.filePath(u"b.txt"_s), 20);
        makeFile(m_dir.filePath(u"folder/inside.jpg"_s), 700);
        makeFile(m_dir.filePath(u"folder/deeper/more.jpg"_s), 300);
        makeFile(m_dir.filePath(u"z-not-chosen.txt"_s), 5);
        m_window = std::make_unique<Window1>();
        m_window->Open();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        Globals::FileIndex().clear();
    }

    void theMenuItemReadsAsDesigned()
    {
        QAction* item = Menu::shared()->FileOpen();
        QCOMPARE(item->text(), u"&Add to Burn List..."_s);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        Menu::shared()->UpdateEnabledStates();
        QVERIFY(item->isEnabled());
    }

    // Two files and a folder chosen with the keyboard: the folder row first
    // (folders come first), Shift+Down twice, Space on "Add".
    void chosenItemsAreAddedAsDroppedOnes()
    {
        const QStringList chosen = {m_dir.filePath(u"folder"_s), m_dir.filePath(u"a.txt"_s), m_dir.filePath(u"b.txt"_s)};
        QString buttonText;
        withDialog([&](AddToBurnListDialog& dialog) {
            dialog.setDirectory(m_dir.path());
            if (!listed(dialog, entries()))
                return dialog.reject();
            QAbstractItemView* view = listOf(dialog);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Home);
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
            // The one accepting button in sight.
            QStringList accepting;
            for (QPushButton* button : dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s)->findChildren<QPushButton*>()) {
                if (button->isVisible() && button->text() != u"&Cancel"_s && button->text() != u"Cancel"_s)
                    accepting << button->text();
            }
            buttonText = accepting.join(u", "_s);
            QPushButton* add = dialog.AddButton;
            add->setFocus();
            QTest::keyClick(add, Qt::Key_Space);
        });
        // A selected folder does not turn the button into "Open".
        QCOMPARE(buttonText, u"&Add"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->ListBox1->count(), 3, 30000);
        QStringList paths;
        for (int row = 0; row < m_window->ListBox1->count(); ++row)
            paths << QFileInfo(Globals::GetFileByID(m_window->ListBox1->item(row)->text())->GetFolderitem()).canonicalFilePath();
        QStringList expected;
        for (const QString& path : chosen)
            expected << QFileInfo(path).canonicalFilePath();
        QCOMPARE(paths, expected);
        const Shown added = shown();
        QVERIFY(!m_window->ScanningFolder());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->TotalText->text(), added.total, 30000);

        m_window->ListBox1->ClearAll();
        m_window->VolumeNameField->setText(u"Untitled Volume"_s);
        QVERIFY(dropOn(*m_window->ListBox1, chosen));
        QCOMPARE(added, shown());
        QCOMPARE(added.volume, u"folder"_s);
        QCOMPARE(added.rows.first(), u"folder (1.2k) (3 items)"_s);
        m_window->ListBox1->ClearAll();
        m_window->VolumeNameField->setText(u"Untitled Volume"_s);
    }

    // The next dialog starts where the last choice was made; Return on a
    // folder opens it, and Escape adds nothing.
    void theLastFolderIsRemembered()
    {
        QString startedIn;
        QString openedFolder;
        withDialog([&](AddToBurnListDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            if (!listed(dialog, entries()))
                return dialog.reject();
            QAbstractItemView* view = listOf(dialog);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Home);
            QTest::keyClick(view, Qt::Key_Return);
            openedFolder = dialog.directory().absolutePath();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(startedIn, QDir(m_dir.path()).absolutePath());
        QCOMPARE(openedFolder, QDir(m_dir.filePath(u"folder"_s)).absolutePath());
        QCOMPARE(m_window->ListBox1->count(), 0);
        QCOMPARE(AddToBurnListDialog::LastFolder(), QDir(m_dir.path()).absolutePath());
    }

    // Tab into the list without selecting: the row with the focus frame is
    // what Alt+A adds. With nothing chosen, Return in the empty name field
    // adds nothing and leaves the dialog open.
    void theFocusedRowOrNothing()
    {
        bool stayedOpen = false;
        withDialog([&](AddToBurnListDialog& dialog) {
            if (!listed(dialog, entries()))
                return dialog.reject();
            auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
            name->setFocus();
            name->clear();
            listOf(dialog)->clearSelection();
            QTest::keyClick(name, Qt::Key_Return);
            stayedOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            QTest::keyClick(name, Qt::Key_Tab, Qt::ShiftModifier);
            QAbstractItemView* view = listOf(dialog);
            if (QApplication::focusWidget() != view)
                view->setFocus(Qt::BacktabFocusReason);
            view->setCurrentIndex(view->model()->index(1, 0, view->rootIndex()));
            view->clearSelection();
            QTest::keyClick(view, Qt::Key_A, Qt::AltModifier);
        });
        QVERIFY(stayedOpen);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->ListBox1->count(), 1, 30000);
        QCOMPARE(Globals::GetFileByID(m_window->ListBox1->item(0)->text())->DisplayName(), u"a.txt"_s);
        m_window->ListBox1->ClearAll();
        m_window->VolumeNameField->setText(u"Untitled Volume"_s);
    }

    // A folder's path typed and Return opens the folder; the row that
    // typing selected stays out of what is added: Alt+A in the opened
    // folder adds the row with the focus frame there.
    void aTypedFolderOpensAndIsNotAdded()
    {
        QString opened;
        withDialog([&](AddToBurnListDialog& dialog) {
            dialog.setDirectory(QDir::homePath());
            auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
            name->setFocus();
            // Set at once: key by key, the completer's popup may take keys.
            name->setText(QDir(m_dir.filePath(u"folder"_s)).absolutePath());
            QTest::keyClick(name, Qt::Key_Return);
            opened = dialog.directory().absolutePath();
            if (!listed(dialog, {u"deeper"_s, u"inside.jpg"_s}))
                return dialog.reject();
            QAbstractItemView* view = listOf(dialog);
            view->setFocus(Qt::BacktabFocusReason);
            view->selectionModel()->setCurrentIndex(view->model()->index(1, 0, view->rootIndex()), QItemSelectionModel::NoUpdate);
            QTest::keyClick(view, Qt::Key_A, Qt::AltModifier);
        });
        QCOMPARE(opened, QDir(m_dir.filePath(u"folder"_s)).absolutePath());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->ListBox1->count(), 1, 30000);
        QCOMPARE(Globals::GetFileByID(m_window->ListBox1->item(0)->text())->DisplayName(), u"inside.jpg"_s);
        m_window->ListBox1->ClearAll();
        m_window->VolumeNameField->setText(u"Untitled Volume"_s);
    }
};

QTEST_MAIN(TestAddToBurnList)
#include "tst_addtoburnlist.moc"
