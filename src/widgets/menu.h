#pragma once

// The program's menu bar: one shared object holding every menu item as a
// QAction, made on first use. Each window shows it through a QMenuBar made by
// createMenuBar; the actions are the same objects everywhere.
//
// Enabling: UpdateEnabledStates disables every item except
// FileBackupiPhotoImages and FileQuit, enables the Edit items a focused text
// field offers, then raises EnableMenuItems so that the application, the
// main window and the burn list enable their own items. It runs before a
// menu opens, when the focus moves, and (coalesced) when a window asks
// through RequestUpdate after a change of its state.
//
// The Edit items act on the control in focus (focusTarget): in a text field
// Undo, Cut, Copy, Paste, Clear and Select All edit its text, as its own
// keys do; other controls (the burn list) handle Clear and Select All
// themselves, only while they are the focus target.
//
// Keyboard: the menu titles and items carry mnemonics, F10 opens the first
// menu of a window's menu bar. Windows without a menu bar take the Close and
// Quit shortcuts through addWindowShortcuts.
// Main thread only.

#include <QAction>
#include <QHash>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

class QLineEdit;

class Menu : public QObject
{
    Q_OBJECT
public:
    static Menu* shared();

    // The item of that name ("FileNew", "EditClear", ...); nullptr for an unknown name.
    [[nodiscard]] QAction* item(const QString& name) const { return m_items.value(name); }
    [[nodiscard]] QStringList itemNames() const { return m_order; }

    // A menu bar for the window, showing the shared items; F10 in the window
    // opens its first menu.
    QMenuBar* createMenuBar(QWidget* window);
    // Ctrl+W (File > Close) and Ctrl+Q (File > Quit) for a window that shows
    // no menu bar. The window enables and handles Close itself.
    void addWindowShortcuts(QWidget* window);

    // The control the Edit items act on: the widget in focus, or, while a
    // menu bar or a menu holds the focus (F10, Alt+letter), the one that had
    // it before. May be null.
    [[nodiscard]] QWidget* focusTarget() const;

    void UpdateEnabledStates();
    // Asks for UpdateEnabledStates once the current event has been handled.
    void RequestUpdate();

    QAction* FileBackupiPhotoImages() const { return item(QStringLiteral("FileBackupiPhotoImages")); }
    QAction* FileDiscContents() const { return item(QStringLiteral("FileDiscContents")); }
    QAction* FileNew() const { return item(QStringLiteral("FileNew")); }
    QAction* FileOpen() const { return item(QStringLiteral("FileOpen")); }
    QAction* FileClose() const { return item(QStringLiteral("FileClose")); }
    QAction* FileQuit() const { return item(QStringLiteral("FileQuit")); }
    QAction* EditUndo() const { return item(QStringLiteral("EditUndo")); }
    QAction* EditSelectAll() const { return item(QStringLiteral("EditSelectAll")); }
    QAction* EditCut() const { return item(QStringLiteral("EditCut")); }
    QAction* EditCopy() const { return item(QStringLiteral("EditCopy")); }
    QAction* EditPaste() const { return item(QStringLiteral("EditPaste")); }
    QAction* EditClear() const { return item(QStringLiteral("EditClear")); }
    QAction* AppleAboutKestrow() const { return item(QStringLiteral("AppleAboutKestrow")); }
    QAction* AppleKestrowHomepage() const { return item(QStringLiteral("AppleKestrowHomepage")); }

Q_SIGNALS:
    void EnableMenuItems();

private:
    Menu();
    QAction* add(const QString& name, const QString& text, const QKeySequence& key = {});
    void focusChanged(QWidget* now);
    // The text field of the focus target, if it is one (or holds one).
    [[nodiscard]] QLineEdit* focusedTextField() const;
    void enableTextItems(const QLineEdit& field);
    // The Edit item's action on the focused text field, if there is one.
    void editText(const QAction* item) const;

    QHash<QString, QAction*> m_items;
    QStringList m_order;
    bool m_updatePending = false;
    QPointer<QWidget> m_focus;
};
