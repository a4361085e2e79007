#include "dialogs/addtoburnlistdialog.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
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
    : QFileDialog(parent, QStringLiteral("Add to Burn List"), LastFolder())
{
    setObjectName(QStringLiteral("AddToBurnListDialog"));
    // The desktop's dialog cannot choose files and folders together; this
    // one only reads, it never renames or deletes.
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, QStringLiteral("&Add"));

    // Qt's dialog names its button "Open" whenever a folder is selected, as
    // its button would open that folder; here it adds it.
    if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView")))
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AddToBurnListDialog::relabel);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, &AddToBurnListDialog::relabel);
    connect(this, &QFileDialog::directoryEntered, this, &AddToBurnListDialog::relabel);
}

void AddToBurnListDialog::relabel()
{
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        if (QPushButton* add = buttons->button(QDialogButtonBox::Open))
            add->setText(QStringLiteral("&Add"));
    }
}

void AddToBurnListDialog::accept()
{
    const QStringList files = selectedFiles();
    const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    const bool rowsSelected = view && view->selectionModel() && view->selectionModel()->hasSelection();
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A folder name typed in the name field opens the folder, as in every
    // file dialog.
    const bool typedFolder = name && name->hasFocus() && !name->text().isEmpty() && files.size() == 1 && QFileInfo(files.first()).isDir();
    if (!rowsSelected || typedFolder || files.isEmpty()) {
        // Names typed without a selection are checked by the dialog itself.
        QFileDialog::accept();
        if (result() == QDialog::Accepted) {
            m_chosen = selectedFiles();
            lastFolder() = directory().absolutePath();
        }
        return;
    }
    // The selected rows in the order shown, folders included.
    QModelIndexList rows = view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() < b.row();
    });
    m_chosen.clear();
    for (const QModelIndex& row : std::as_const(rows))
        m_chosen.append(row.data(QFileSystemModel::FilePathRole).toString());
    lastFolder() = directory().absolutePath();
    QDialog::accept();
}

QStringList AddToBurnListDialog::Choose(QWidget* parent)
{
    AddToBurnListDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}
