#pragma once

// The file dialog of File > Add to Burn List...: several files and folders
// chosen at once, for a user without a mouse or without a file manager to
// drag from. Qt's own dialog, never the desktop's: the desktops' dialogs
// choose either files or folders, not both together.
//
// In the list, the selected rows are what "Add" adds, folders included (or,
// with none selected, the row with the focus frame); a folder is opened with
// Return or a double click, and a folder name typed in the name field opens
// it too. With nothing chosen, "Add" adds nothing. Each showing starts in
// the folder of the last choice of this run (the home folder at first).
// Main thread only.

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;
class QPushButton;

class AddToBurnListDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit AddToBurnListDialog(QWidget* parent = nullptr);

    // Shows a new dialog modally; the chosen paths (absolute, in the order
    // shown), or an empty list when cancelled.
    [[nodiscard]] static QStringList Choose(QWidget* parent = nullptr);

    // The folder the next dialog starts in.
    [[nodiscard]] static QString LastFolder();

    // The paths chosen by the last accept; empty before.
    [[nodiscard]] QStringList chosen() const { return m_chosen; }

    void accept() override;

    // The button that adds the selection (Qt's own "Open" is hidden).
    QPushButton* AddButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QAbstractItemView* shownView() const;

    QStringList m_chosen;
    QPointer<QPushButton> m_qtOpenButton;
};
