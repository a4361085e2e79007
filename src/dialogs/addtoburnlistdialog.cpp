#include "dialogs/addtoburnlistdialog.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace
{

QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString AddToBurnListDialog::LastFolder()
{
    return lastFolder().isEmpty() ? QDir::homePath() : lastFolder();
}

AddToBurnListDialog::AddToBurnListDialog(QWidget* parent)
    : QFileDialog(parent, tr("Add to Burn List"), LastFolder())
{
    setObjectName(QStringLiteral("AddToBurnListDialog"));
    // The desktop's dialog cannot choose files and folders together; this
    // one only reads, it never renames or deletes.
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);

    // Qt's own button reads "Open" whenever a folder is selected, as it
    // would open that folder; here the selection is added. It gives way to
    // an "Add" button of the same role, which answers Return as well.
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        AddButton = buttons->addButton(tr("&Add"), QDialogButtonBox::AcceptRole);
        AddButton->setObjectName(QStringLiteral("AddButton"));
        AddButton->setDefault(true);
        // The button box shows every button whenever it lays them out again.
        m_qtOpenButton = buttons->button(QDialogButtonBox::Open);
        if (m_qtOpenButton) {
            m_qtOpenButton->installEventFilter(this);
            m_qtOpenButton->hide();
        }
    }
}

bool AddToBurnListDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_qtOpenButton && event->type() == QEvent::Show)
        m_qtOpenButton->hide();
    return QFileDialog::eventFilter(watched, event);
}

QAbstractItemView* AddToBurnListDialog::shownView() const
{
    // The list and the detail view share one selection; one of them shows.
    for (const QString& name : {QStringLiteral("treeView"), QStringLiteral("listView")}) {
        auto* view = findChild<QAbstractItemView*>(name);
        if (view && view->isVisible())
            return view;
    }
    return findChild<QAbstractItemView*>(QStringLiteral("listView"));
}

void AddToBurnListDialog::accept()
{
    QAbstractItemView* view = shownView();
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = name ? name->text().trimmed() : QString();
    // A folder name typed in the name field opens the folder, as in every
    // file dialog.
    if (!typed.isEmpty() && name->hasFocus()) {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
            QFileDialog::accept();
            return;
        }
    }
    // Only rows of the folder shown: a row chosen by typing its name may
    // stay selected after the dialog went into it.
    QModelIndexList rows;
    if (view && view->selectionModel()) {
        for (const QModelIndex& row : view->selectionModel()->selectedRows()) {
            if (row.parent() == view->rootIndex())
                rows.append(row);
        }
    }
    // In the list, the row with the focus frame counts as chosen when none
    // is selected: reached with Tab, it is what the user sees as chosen.
    if (rows.isEmpty() && typed.isEmpty() && view && view->hasFocus() && view->currentIndex().isValid())
        rows.append(view->currentIndex().siblingAtColumn(0));
    if (rows.isEmpty()) {
        // Nothing chosen adds nothing (Qt's dialog would take the folder
        // shown); typed names are checked by the dialog itself.
        if (typed.isEmpty())
            return;
        QFileDialog::accept();
        if (result() == QDialog::Accepted) {
            m_chosen = selectedFiles();
            lastFolder() = directory().absolutePath();
        }
        return;
    }
    // The selected rows in the order shown, folders included.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() < b.row();
    });
    m_chosen.clear();
    for (const QModelIndex& row : std::as_const(rows))
        m_chosen.append(row.data(QFileSystemModel::FilePathRole).toString());
    lastFolder() = directory().absolutePath();
    // Not QFileDialog::accept: it would open a chosen folder, not take it.
    done(QDialog::Accepted);
}

QStringList AddToBurnListDialog::Choose(QWidget* parent)
{
    AddToBurnListDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}
