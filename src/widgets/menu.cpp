#include "widgets/menu.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

Menu* Menu::shared()
{
    // Lives as long as the application; parented to it so it goes with it.
    static QPointer<Menu> menu;
    if (!menu)
        menu = new Menu();
    return menu;
}

Menu::Menu()
    : QObject(QCoreApplication::instance())
{
    // "&" marks each mnemonic; the texts shown and read out are without it.
    add(QStringLiteral("FileBackupiPhotoImages"), tr("&Backup iPhoto Images..."));
    add(QStringLiteral("FileDiscContents"), tr("&Disc Contents..."));
    add(QStringLiteral("FileNew"), tr("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    // The Open item adds files and folders chosen in a file dialog.
    add(QStringLiteral("FileOpen"), tr("&Add to Burn List..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    add(QStringLiteral("FileClose"), tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W));
    add(QStringLiteral("FileQuit"), tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    add(QStringLiteral("EditUndo"), tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    add(QStringLiteral("EditSelectAll"), tr("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    add(QStringLiteral("EditCut"), tr("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    add(QStringLiteral("EditCopy"), tr("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    add(QStringLiteral("EditPaste"), tr("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    add(QStringLiteral("EditClear"), tr("C&lear"));
    add(QStringLiteral("AppleAboutKestrow"), tr("&About Kestrow..."));
    add(QStringLiteral("AppleKestrowHomepage"), tr("Kestrow &Homepage"));

    FileQuit()->setMenuRole(QAction::QuitRole);
    AppleAboutKestrow()->setMenuRole(QAction::AboutRole);

    // The text field's own editing, as its context menu and keys do it.
    for (QAction* item : {EditUndo(), EditCut(), EditCopy(), EditPaste(), EditClear(), EditSelectAll()}) {
        connect(item, &QAction::triggered, this, [this, item] {
            editText(item);
        });
    }

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_focus = QApplication::focusWidget();
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            focusChanged(now);
        });
    }
    UpdateEnabledStates();
}

QAction* Menu::add(const QString& name, const QString& text, const QKeySequence& key)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // The shortcut belongs to the window that shows the menu bar; text
        // fields keep their own editing keys (they override shortcuts).
        action->setShortcutContext(Qt::WindowShortcut);
    }
    m_items.insert(name, action);
    m_order.append(name);
    return action;
}

QMenuBar* Menu::createMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    QMenu* file = bar->addMenu(tr("&File"));
    file->addAction(FileBackupiPhotoImages());
    file->addAction(FileDiscContents());
    file->addAction(FileNew());
    file->addAction(FileOpen());
    file->addAction(FileClose());
    file->addSeparator();
    file->addAction(FileQuit());

    QMenu* edit = bar->addMenu(tr("&Edit"));
    edit->addAction(EditUndo());
    edit->addSeparator();
    edit->addAction(EditSelectAll());
    edit->addAction(EditCut());
    edit->addAction(EditCopy());
    edit->addAction(EditPaste());
    edit->addAction(EditClear());

    QMenu* help = bar->addMenu(tr("&Help"));
    help->addAction(AppleAboutKestrow());
    help->addAction(AppleKestrowHomepage());

    for (QMenu* menu : {file, edit, help})
        connect(menu, &QMenu::aboutToShow, this, &Menu::UpdateEnabledStates);

    // F10 opens the first menu, as in the desktops' own programs; the arrow
    // keys go on from there.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setObjectName(QStringLiteral("MenuBarShortcut"));
    connect(f10, &QShortcut::activated, bar, [bar] {
        const QList<QAction*> menus = bar->actions();
        if (!menus.isEmpty())
            bar->setActiveAction(menus.first());
    });

    // The window must own the shortcuts even while its menus are closed.
    for (QAction* action : std::as_const(m_items))
        window->addAction(action);
    return bar;
}

void Menu::addWindowShortcuts(QWidget* window)
{
    window->addAction(FileClose());
    window->addAction(FileQuit());
}

void Menu::focusChanged(QWidget* now)
{
    // Opening the menus from the keyboard moves the focus to the menu bar;
    // the Edit items still belong to the control the user was in.
    if (!qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(now))
        m_focus = now;
    RequestUpdate();
}

QWidget* Menu::focusTarget() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus))
        return m_focus;
    return focus;
}

QLineEdit* Menu::focusedTextField() const
{
    QWidget* target = focusTarget();
    if (!target)
        return nullptr;
    if (auto* field = qobject_cast<QLineEdit*>(target))
        return field;
    if (auto* combo = qobject_cast<QComboBox*>(target))
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(target))
        return target->findChild<QLineEdit*>();
    return nullptr;
}

void Menu::enableTextItems(const QLineEdit& field)
{
    // As the field's own context menu enables them.
    const bool writable = !field.isReadOnly() && field.isEnabled();
    const bool selected = field.hasSelectedText();
    const bool shown = field.echoMode() == QLineEdit::Normal;
    EditUndo()->setEnabled(writable && field.isUndoAvailable());
    EditCut()->setEnabled(writable && selected && shown);
    EditCopy()->setEnabled(selected && shown);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    EditPaste()->setEnabled(writable && clipboard && !clipboard->text().isEmpty());
    EditClear()->setEnabled(writable && selected);
    EditSelectAll()->setEnabled(!field.text().isEmpty());
}

void Menu::editText(const QAction* item) const
{
    QLineEdit* field = focusedTextField();
    if (!field)
        return;
    if (item == EditUndo())
        field->undo();
    else if (item == EditCut())
        field->cut();
    else if (item == EditCopy())
        field->copy();
    else if (item == EditPaste())
        field->paste();
    else if (item == EditClear())
        field->del();
    else if (item == EditSelectAll())
        field->selectAll();
}

void Menu::UpdateEnabledStates()
{
    m_updatePending = false;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setEnabled(false);
    FileBackupiPhotoImages()->setEnabled(true);
    FileQuit()->setEnabled(true);
    if (const QLineEdit* field = focusedTextField())
        enableTextItems(*field);
    Q_EMIT EnableMenuItems();
}

void Menu::RequestUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, &Menu::UpdateEnabledStates);
}
