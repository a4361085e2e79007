// The main window frame: its controls at their bounds, anchoring on resize,
// first opening, the popup selection helper, the menu enabling, and the
// keyboard: the Tab order, the menus' mnemonics and F10, the Edit menu
// acting on the focused control, and what a screen reader says.

#include "burner/diskrecordingmodule.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"
#include "widgets/popupmenu.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Checks the main window with no real burner: its layout and resizing, its state after opening,
// the popup helpers, how a device status given straight to the window's callback sets buttons and
// backdrop, the menu enabling, and keyboard and screen-reader behaviour. Before each test, init
// installs a fresh settings root, empties the device array and opens a new window; cleanup frees
// the window and clears the shared file index that burn-list rows are registered in. Rows are
// added by creating a CFileToBurn for a real temporary file and adding its unique ID to the list.
// Focus and shortcut tests make the window active first and then wait for focus with QTRY, since
// focus and key handling go through the event loop.
class TestWindow1 : public QObject
{
    Q_OBJECT

    std::unique_ptr<Window1> m_window;

    // Looks a widget up by object name and returns null when there is none, which
    // controlsAtTheirBounds reports with the name.
    QWidget* control(const QString& name) const { return m_window->findChild<QWidget*>(name); }

    // Makes the window the active one, so that the focus and the shortcuts work.
    [[nodiscard]] bool activate() const
    {
        m_window->activateWindow();
        // Returns whether the window became active; callers must check it, hence nodiscard.
        return QTest::qWaitForWindowActive(m_window.get());
    }

    // Writes size bytes of 'x' to name inside dir and adds a burn-list row for it by its unique
    // ID.
    std::shared_ptr<CFileToBurn> addRow(const QTemporaryDir& dir, const QString& name, int size) const
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'x')) != size)
            qFatal("cannot write the fixture");
        f.close();
        auto item = CFileToBurn::Create(f.fileName(), m_window.get());
        m_window->ListBox1->AddItemRow(item->GetUniqueID());
        return item;
    }

    // The Edit items enabled now, in menu order.
    static QStringList enabledEditItems()
    {
        QStringList enabled;
        // Walks the items in menu order, so the result can be compared as a list.
        for (const QString& name : Menu::shared()->itemNames()) {
            if (name.startsWith(QLatin1String("Edit")) && Menu::shared()->item(name)->isEnabled())
                enabled << name;
        }
        return enabled;
    }

private Q_SLOTS:
    void initTestCase() { Globals::BuildPictures(); }

    void init()
    {
        // A fresh settings root, so nothing stored by an earlier test is read back on opening.
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        DiskRecordingModule::ResetDeviceArray();
        m_window = std::make_unique<Window1>();
        m_window->Open();
    }

    void cleanup()
    {
        m_window.reset();
        Globals::FileIndex().clear();
    }

    void controlsAtTheirBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        // Where the control is after the content grows by 100 x 50.
        QTest::addColumn<QRect>("grown");
        // The popup keeps its left edge and stretches with the width: 280 + 100 = 380.
        QTest::newRow("DevicePopup") << "DevicePopup" << QRect(250, 8, 280, 20) << QRect(250, 8, 380, 20);
        QTest::newRow("StaticText1") << "StaticText1" << QRect(155, 8, 88, 20) << QRect(155, 8, 88, 20);
        QTest::newRow("VolumeNameField") << "VolumeNameField" << QRect(250, 40, 200, 22) << QRect(250, 40, 300, 22);
        // Label and picture stay put at any size.
        QTest::newRow("Canvas1") << "Canvas1" << QRect(20, 14, 128, 128) << QRect(20, 14, 128, 128);
        // Pinned to the right edge: moved by the full 100 to x 642.
        QTest::newRow("BurnerInfoButton") << "BurnerInfoButton" << QRect(542, 8, 20, 20) << QRect(642, 8, 20, 20);
        // The three buttons are pinned to the bottom: each moves down by the full 50.
        QTest::newRow("EjectButton") << "EjectButton" << QRect(20, 154, 128, 28) << QRect(20, 204, 128, 28);
        QTest::newRow("EraseButton") << "EraseButton" << QRect(20, 182, 128, 28) << QRect(20, 232, 128, 28);
        QTest::newRow("BurnButton") << "BurnButton" << QRect(20, 210, 128, 28) << QRect(20, 260, 128, 28);
        QTest::newRow("StaticText2") << "StaticText2" << QRect(155, 41, 88, 20) << QRect(155, 41, 88, 20);
        QTest::newRow("DatabasePopup") << "DatabasePopup" << QRect(462, 41, 100, 20) << QRect(562, 41, 100, 20);
        // The list stretches both ways: 390 + 100 by 137 + 50.
        QTest::newRow("ListBox1") << "ListBox1" << QRect(170, 73, 390, 137) << QRect(170, 73, 490, 187);
        QTest::newRow("SizeWarningCanvas") << "SizeWarningCanvas" << QRect(170, 221, 17, 17) << QRect(170, 271, 17, 17);
        // Moves down by 50 and stretches by 100: 369 becomes 469.
        QTest::newRow("TotalText") << "TotalText" << QRect(191, 221, 369, 20) << QRect(191, 271, 469, 20);
    }

    void controlsAtTheirBounds()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        QFETCH(QRect, grown);
        QWidget* w = control(name);
        QVERIFY2(w, qPrintable(name));
        // The bounds table holds only for the default content size.
        QCOMPARE(m_window->contentBounds().size(), Window1::DefaultContentSize);
        QCOMPARE(w->geometry(), bounds);
        // The frame is the window minus its content, so the resize makes the content exactly the
        // default plus 100 x 50.
        const QSize frame = m_window->size() - m_window->contentBounds().size();
        m_window->resize(Window1::DefaultContentSize + QSize(100, 50) + frame);
        QCOMPARE(w->geometry(), grown);
    }

    void firstOpening()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Kestrow 4"));
        QCOMPARE(m_window->StaticText1->text(), QStringLiteral("Select Burner:"));
        QCOMPARE(m_window->StaticText2->text(), QStringLiteral("Volume Name:"));
        QCOMPARE(m_window->VolumeNameField->text(), QStringLiteral("Untitled Volume"));
        QCOMPARE(m_window->TotalText->text(), QStringLiteral("Total:"));
        // None is the first entry and is selected on opening; the popup has one entry per element
        // of the device array.
        QCOMPARE(m_window->DevicePopup->itemText(0), QStringLiteral("None"));
        QCOMPARE(m_window->DevicePopup->currentIndex(), 0);
        QCOMPARE(m_window->DevicePopup->count(), int(DiskRecordingModule::DRDeviceArray().size()));
        // With no burner chosen, all four buttons start disabled.
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(m_window->EjectButton),
                                   static_cast<QAbstractButton*>(m_window->EraseButton),
                                   static_cast<QAbstractButton*>(m_window->BurnButton),
                                   static_cast<QAbstractButton*>(m_window->BurnerInfoButton)})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(m_window->BurnButton->text(), QStringLiteral("Burn"));
        QVERIFY(m_window->BurnButton->font().bold());
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_grey());
        // Block size is 2048 before any disc status has arrived.
        QCOMPARE(m_window->MediaBlockSize, 2048.0);
        QVERIFY(!m_window->FindingDevices);
        QCOMPARE(m_window->CalculateTotalTimer->interval(), 10);
        QCOMPARE(m_window->BurnRetryTimer->interval(), 2500);
        QCOMPARE(m_window->BuildPopupTimer->interval(), 300);
        // Single-shot: each status restarts it once rather than leaving it repeating.
        QVERIFY(m_window->CalculateTotalTimer->isSingleShot());

        // The window's settings container exists and nothing was stored in it.
        CXMLRef container = XMLModule::XMLRoot()->GetContainer(QStringLiteral("BurnWindow"), 1);
        QVERIFY(container);
        QCOMPARE(container, m_window->MyXML);
        QVERIFY(container->Values.isEmpty());
        QCOMPARE(XMLModule::XMLRoot()->GetStringValue(QStringLiteral("SelectedBurner")), QStringLiteral("None"));
    }

    void setupPopup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("index");
        // The current index is 2 before each call; a match selects the first equal item, index 1,
        // not the current one.
        QTest::newRow("first of two equal items") << "Twin" << true << 1;
        QTest::newRow("last item") << "Last" << true << 3;
        QTest::newRow("no such item") << "Missing" << false << 2;
        // Matching is case-sensitive, so "twin" leaves index 2.
        QTest::newRow("case differs") << "twin" << false << 2;
    }

    void setupPopup()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(int, index);
        PopupMenu popup;
        popup.addItems({QStringLiteral("None"), QStringLiteral("Twin"), QStringLiteral("Twin"), QStringLiteral("Last")});
        // Starting at 2, not 0, shows that a failed lookup leaves the index alone.
        popup.setCurrentIndex(2);
        QSignalSpy changes(&popup, &PopupMenu::Change);
        QCOMPARE(Globals::SetupPopup(&popup, text), found);
        QCOMPARE(popup.currentIndex(), index);
        // Change is raised once for a match and not at all without one.
        QCOMPARE(changes.count(), found ? 1 : 0);
    }

    void selectingFromCodeRaisesChangeEvenWithoutChange()
    {
        PopupMenu popup;
        popup.addItems({QStringLiteral("a"), QStringLiteral("b")});
        QSignalSpy changes(&popup, &PopupMenu::Change);
        // Selecting the index already current still raises Change, so selecting twice gives two
        // signals.
        popup.SelectIndex(0);
        popup.SelectIndex(0);
        QCOMPARE(changes.count(), 2);
    }

    void deviceStatus_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("appendable");
        QTest::addColumn<bool>("erasable");
        QTest::addColumn<bool>("withMediaInfo");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("normalBackdrop");
        QTest::addColumn<bool>("dvd");
        const QString present = QStringLiteral("DRDeviceMediaStateMediaPresent");
        // A blank CD-R is available with the normal picture but cannot be erased.
        QTest::newRow("blank CD-R") << present << "DRDeviceMediaTypeCDR" << true << false << true << true << true << false;
        // A finalized disc is available for Eject but shows the grey picture.
        QTest::newRow("finalized CD-R") << present << "DRDeviceMediaTypeCDR" << false << false << true << true << false << false;
        QTest::newRow("rewritable CD") << present << "DRDeviceMediaTypeCDRW" << true << true << true << true << true << false;
        // A DVD-R the drive writes incrementally takes more sessions.
        QTest::newRow("DVD-R") << present << "DRDeviceMediaTypeDVDR" << true << false << true << true << true << false;
        // Without a disc the status carries no media dictionary at all.
        QTest::newRow("no disc") << "DRDeviceMediaStateNone"
                                 << "" << false << false << false << false << false << false;
    }

    void deviceStatus()
    {
        QFETCH(QString, state);
        QFETCH(QString, type);
        QFETCH(bool, appendable);
        QFETCH(bool, erasable);
        QFETCH(bool, withMediaInfo);
        QFETCH(bool, available);
        QFETCH(bool, normalBackdrop);
        QFETCH(bool, dvd);
        auto status = CFMutableDictionary::create();
        status->setString(QStringLiteral("DRDeviceMediaStateKey"), state);
        if (withMediaInfo) {
            auto media = CFMutableDictionary::create();
            // 359847 free blocks, which the window must copy into MediaBlocksAvailable.
            media->setNumber(QStringLiteral("DRDeviceMediaBlocksFreeKey"), 359847);
            media->setBoolean(QStringLiteral("DRDeviceMediaIsAppendableKey"), appendable);
            media->setBoolean(QStringLiteral("DRDeviceMediaIsErasableKey"), erasable);
            media->setNumber(QStringLiteral("DRDeviceMediaSessionCountKey"), 0);
            media->setString(QStringLiteral("DRDeviceMediaTypeKey"), type);
            status->setValue(QStringLiteral("DRDeviceMediaInfoKey"), media);
        }
        // Called straight with the notification name and dictionary; no recording service is
        // involved.
        m_window->CCallBack1_EMediaReady(QStringLiteral("DRDeviceStatusChangedNotification"), status);
        QCOMPARE(m_window->MediaAvailable, available);
        QCOMPARE(m_window->EjectButton->isEnabled(), available);
        QCOMPARE(m_window->EraseButton->isEnabled(), erasable);
        QCOMPARE(m_window->MediaIsDVD, dvd);
        QCOMPARE(m_window->Canvas1->backdrop(), normalBackdrop ? Globals::CDIcon_normal() : Globals::CDIcon_grey());
        // Every status restarts the total calculation.
        QVERIFY(m_window->CalculateTotalTimer->isActive());
        // An empty burn list never allows a burn.
        QVERIFY(!m_window->BurnButton->isEnabled());
        if (withMediaInfo) {
            QCOMPARE(m_window->MediaBlocksAvailable, 359847.0);
            QCOMPARE(m_window->MediaBlockSize, 2048.0);
        }
    }

    void menuEnabling()
    {
        Menu* menu = Menu::shared();
        menu->UpdateEnabledStates();
        // Add to Burn List is the main window's whenever it is open.
        const QStringList alwaysOn = {QStringLiteral("FileBackupiPhotoImages"),
                                      QStringLiteral("FileOpen"),
                                      QStringLiteral("FileQuit"),
                                      QStringLiteral("AppleAboutKestrow"),
                                      QStringLiteral("AppleKestrowHomepage")};
        // Apart from the skipped items, an item is enabled exactly when it is in alwaysOn.
        for (const QString& name : menu->itemNames()) {
            // The application object enables the last two; without it they stay off here.
            if (name.startsWith(QLatin1String("Apple")))
                continue;
            QCOMPARE(menu->item(name)->isEnabled(), alwaysOn.contains(name));
        }

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
        f.close();
        // A five-byte file gives the list one row, which enables New and Select All.
        auto item = CFileToBurn::Create(file, m_window.get());
        m_window->ListBox1->AddItemRow(item->GetUniqueID());
        // The list's Edit items are its own while it has the focus.
        QVERIFY(activate());
        m_window->ListBox1->setFocus();
        menu->UpdateEnabledStates();
        QVERIFY(menu->FileNew()->isEnabled());
        QVERIFY(menu->EditSelectAll()->isEnabled());
        // Clear stays off until a row is selected.
        QVERIFY(!menu->EditClear()->isEnabled());
        m_window->ListBox1->selectAll();
        menu->UpdateEnabledStates();
        QVERIFY(menu->EditClear()->isEnabled());

        // New empties the list and frees its items.
        menu->FileNew()->trigger();
        QCOMPARE(m_window->ListBox1->count(), 0);
        // After New the item's unique ID no longer finds a file.
        QVERIFY(!Globals::GetFileByID(item->GetUniqueID()));
        menu->UpdateEnabledStates();
        // New is off again once the list is empty.
        QVERIFY(!menu->FileNew()->isEnabled());
    }

    // Tab walks the controls as they are laid out; each row is one press.
    void tabFollowsTheLayout_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("burner popup") << "DevicePopup"
                                      << "BurnerInfoButton";
        QTest::newRow("?") << "BurnerInfoButton"
                           << "VolumeNameField";
        QTest::newRow("volume name") << "VolumeNameField"
                                     << "DatabasePopup";
        QTest::newRow("number popup") << "DatabasePopup"
                                      << "ListBox1";
        QTest::newRow("burn list") << "ListBox1"
                                   << "EjectButton";
        QTest::newRow("Eject") << "EjectButton"
                               << "EraseButton";
        QTest::newRow("Erase") << "EraseButton"
                               << "BurnButton";
        // Tab from the last control wraps to the first.
        QTest::newRow("Burn, round again") << "BurnButton"
                                           << "DevicePopup";
    }

    void tabFollowsTheLayout()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The buttons as they are with a burner and a disc.
        for (QWidget* button : {static_cast<QWidget*>(m_window->BurnerInfoButton),
                                static_cast<QWidget*>(m_window->EjectButton),
                                static_cast<QWidget*>(m_window->EraseButton),
                                static_cast<QWidget*>(m_window->BurnButton)})
            button->setEnabled(true);
        QVERIFY(activate());
        // A focus reason of Tab, as if the user had tabbed here.
        control(from)->setFocus(Qt::TabFocusReason);
        // Focus arrives through the event loop, so it is waited for before Tab is pressed.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), control(from), 30000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // An empty name when nothing has focus, so the compare reports it instead of crashing.
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), to);
    }

    // Menu titles and items carry mnemonics, no two alike in one menu; F10
    // opens the first menu and Alt+E the Edit menu.
    void menusOpenFromTheKeyboard()
    {
        QMenuBar* bar = m_window->menuBar();
        QStringList titles;
        for (QAction* title : bar->actions())
            titles << title->text();
        QCOMPARE(titles, QStringList({QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Help")}));
        // For each menu, every non-separator item needs a mnemonic that no other item in that menu
        // uses.
        for (QAction* title : bar->actions()) {
            QStringList letters;
            for (const QAction* item : title->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                // QKeySequence::mnemonic gives Alt plus the letter after '&', or an empty sequence
                // when the text has none.
                const QKeySequence mnemonic = QKeySequence::mnemonic(item->text());
                QVERIFY2(!mnemonic.isEmpty(), qPrintable(item->text()));
                QVERIFY2(!letters.contains(mnemonic.toString()), qPrintable(item->text()));
                letters << mnemonic.toString();
            }
        }

        QVERIFY(activate());
        m_window->VolumeNameField->setFocus();
        QMenu* file = bar->actions().at(0)->menu();
        QMenu* edit = bar->actions().at(1)->menu();
        QTest::keyClick(m_window.get(), Qt::Key_F10);
        QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), 30000);
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!file->isVisible(), 30000);
        // Leaves the menu bar's keyboard mode, so Alt+E afterwards opens Edit rather than moving
        // within the bar.
        bar->setActiveAction(nullptr);
        // Waits until the window is active again and no popup is open, before the next key press.
        QTRY_VERIFY_WITH_TIMEOUT(activate() && QApplication::activePopupWidget() == nullptr, 30000);
        m_window->VolumeNameField->setFocus();
        QTest::keyClick(m_window.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), 30000);
        // The Edit items still belong to the field the user was in.
        QCOMPARE(Menu::shared()->focusTarget(), m_window->VolumeNameField);
        QVERIFY(Menu::shared()->EditSelectAll()->isEnabled());
        edit->close();
    }

    // Which Edit items are enabled, by where the focus is.
    void editMenuFollowsTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("textSelected");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("rowsSelected");
        QTest::addColumn<QStringList>("enabled");
        const QStringList all = {u"EditUndo"_s, u"EditSelectAll"_s, u"EditCut"_s, u"EditCopy"_s, u"EditPaste"_s, u"EditClear"_s};
        // Typing gives Undo, selected text gives Cut, Copy and Clear, and the clipboard gives
        // Paste: all six.
        QTest::newRow("field, text selected after typing") << "field" << true << true << "clip" << 2 << all;
        QTest::newRow("field, nothing selected, nothing to paste") << "field" << false << false << QString() << 2 << QStringList{u"EditSelectAll"_s};
        QTest::newRow("field, something to paste") << "field" << false << false << "clip" << 0 << QStringList{u"EditSelectAll"_s, u"EditPaste"_s};
        // With the list focused, the field's state and the clipboard do not count; only Select All
        // is on.
        QTest::newRow("list, no row selected") << "list" << false << false << "clip" << 0 << QStringList{u"EditSelectAll"_s};
        // One selected row adds Clear; the field's selection and typing still do not count.
        QTest::newRow("list, a row selected") << "list" << true << true << "clip" << 1 << QStringList{u"EditSelectAll"_s, u"EditClear"_s};
        // A button offers no Edit items at all.
        QTest::newRow("Burn button") << "button" << true << true << "clip" << 2 << QStringList{};
    }

    void editMenuFollowsTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(bool, textSelected);
        QFETCH(bool, typed);
        QFETCH(QString, clipboard);
        QFETCH(int, rowsSelected);
        QFETCH(QStringList, enabled);
        QTemporaryDir dir;
        addRow(dir, QStringLiteral("a.txt"), 10);
        addRow(dir, QStringLiteral("b.txt"), 10);
        for (int row = 0; row < rowsSelected; ++row)
            m_window->ListBox1->item(row)->setSelected(true);
        // An empty string in the second row leaves nothing to paste.
        QApplication::clipboard()->setText(clipboard);
        QVERIFY(activate());
        QLineEdit* field = m_window->VolumeNameField;
        field->setFocus();
        if (typed)
            QTest::keyClicks(field, QStringLiteral("s"));
        if (textSelected)
            field->setSelection(0, 4);
        else
            field->deselect();
        QWidget* focused = focus == QLatin1String("field") ? static_cast<QWidget*>(field)
            : focus == QLatin1String("list")               ? static_cast<QWidget*>(m_window->ListBox1)
                                                           : static_cast<QWidget*>(m_window->BurnButton);
        // Disabled widgets take no focus, so Burn is enabled for the button row.
        m_window->BurnButton->setEnabled(true);
        focused->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), focused, 30000);
        Menu::shared()->UpdateEnabledStates();
        QStringList expected;
        // Puts the expected names into menu order, to match enabledEditItems.
        for (const QString& name : Menu::shared()->itemNames()) {
            if (enabled.contains(name))
                expected << name;
        }
        QCOMPARE(enabledEditItems(), expected);
    }

    // Select All and Clear act on the focused control only.
    void editItemsActOnTheFocusedControl()
    {
        QTemporaryDir dir;
        addRow(dir, QStringLiteral("a.txt"), 10);
        addRow(dir, QStringLiteral("b.txt"), 10);
        m_window->ListBox1->item(0)->setSelected(true);
        QVERIFY(activate());
        Menu* menu = Menu::shared();
        QLineEdit* field = m_window->VolumeNameField;
        field->setText(QStringLiteral("Holiday Pictures"));
        field->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, 30000);
        menu->UpdateEnabledStates();
        // Select All selects the field's text only; the list keeps its one selected row.
        menu->EditSelectAll()->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("Holiday Pictures"));
        QCOMPARE(m_window->ListBox1->selectedItems().size(), 1);
        // "Holiday " is eight characters, space included, so Cut leaves "Pictures" and puts
        // "Holiday " on the clipboard.
        field->setSelection(0, 8);
        menu->UpdateEnabledStates();
        menu->EditCut()->trigger();
        QCOMPARE(field->text(), QStringLiteral("Pictures"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Holiday "));
        menu->UpdateEnabledStates();
        // Cut left the cursor at the start, so pasting puts "Holiday " back in front.
        menu->EditPaste()->trigger();
        QCOMPARE(field->text(), QStringLiteral("Holiday Pictures"));
        menu->UpdateEnabledStates();
        // Undo takes back only the paste, giving "Pictures" again.
        menu->EditUndo()->trigger();
        QCOMPARE(field->text(), QStringLiteral("Pictures"));
        field->selectAll();
        menu->UpdateEnabledStates();
        // Clear empties the field but removes no burn-list row.
        menu->EditClear()->trigger();
        QCOMPARE(field->text(), QString());
        QCOMPARE(m_window->ListBox1->count(), 2);

        m_window->ListBox1->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), m_window->ListBox1, 30000);
        // Set while the list has focus, to show that Select All and Clear leave the field alone.
        field->setText(QStringLiteral("Kept"));
        menu->UpdateEnabledStates();
        menu->EditSelectAll()->trigger();
        QCOMPARE(m_window->ListBox1->selectedItems().size(), 2);
        QVERIFY(!field->hasSelectedText());
        menu->UpdateEnabledStates();
        // With the list focused, Clear removes the selected rows, both of them here.
        menu->EditClear()->trigger();
        QCOMPARE(m_window->ListBox1->count(), 0);
        QCOMPARE(field->text(), QStringLiteral("Kept"));
    }

    // The field and the list are named as a sighted user reads them, and
    // each row says what it shows.
    void screenReadersHearTheFieldTheListAndItsRows()
    {
        QTemporaryDir dir;
        // A 1500-byte file whose row reads "notes.txt (1.5k)".
        addRow(dir, QStringLiteral("notes.txt"), 1500);
        QDir().mkpath(dir.filePath(QStringLiteral("Photos")));
        QFile inside(dir.filePath(QStringLiteral("Photos/one.jpg")));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.write(QByteArray(2000, 'p'));
        inside.close();
        // A folder row that also names how many items it holds.
        auto folder = CFileToBurn::Create(dir.filePath(QStringLiteral("Photos")), m_window.get());
        m_window->ListBox1->AddItemRow(folder->GetUniqueID());

        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(m_window->VolumeNameField);
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Volume Name"));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_window->ListBox1);
        QVERIFY(list);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Burn List"));
        QStringList rows;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            // Only children with the list-item role are counted; children of other roles are
            // skipped.
            if (child && child->role() == QAccessible::ListItem)
                rows << child->text(QAccessible::Name);
        }
        QCOMPARE(rows, QStringList({QStringLiteral("notes.txt (1.5k)"), QStringLiteral("Photos (2.1k) (1 items)")}));
    }
};

QTEST_MAIN(TestWindow1)
#include "tst_window1.moc"
