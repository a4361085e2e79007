#pragma once

// The Disc Contents window: the sessions of the disc in a burner, the tree
// its last session shows (name, size, date and the session that wrote each
// entry; sortable, with a search field), "Restore..." of the selected
// entries to a folder the user picks, and "Check Disc". The reading is done
// by the disc recording layer (DiscReader) on its worker; the window shows
// progress and answers Stop at once.
//
// One shared window, made on first use and brought forward when asked for
// again (for the burner then selected). Main thread only.

#include "discread/discreader.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;
class QTreeWidget;

class DiscContentsWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows the shared window for the disc in device and reads it again
    // (unless a job of the window still runs).
    static DiscContentsWindow* ShowShared(const DRDeviceRef& device, QWidget* parent);
    static DiscContentsWindow* shared();

    explicit DiscContentsWindow(QWidget* parent = nullptr);
    ~DiscContentsWindow() override;

    // Reads the disc of device (again).
    void setDevice(const DRDeviceRef& device);
    void Refresh();
    // Restores the selected entries into folder, without asking for it.
    void restoreTo(const QString& folder);
    void CheckDisc();
    void Stop();

    // The selected entries, a folder's own entries left out when the folder
    // is selected too.
    [[nodiscard]] QList<QList<QByteArray>> selectedEntries() const;
    [[nodiscard]] bool isBusy() const { return m_reader && m_reader->isBusy(); }

    QTreeWidget* SessionList = nullptr;
    QLineEdit* SearchField = nullptr;
    QTreeView* ContentsView = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusText = nullptr;
    QPlainTextEdit* ProblemsText = nullptr;
    QPushButton* CheckButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* RestoreButton = nullptr;
    QStandardItemModel* Model = nullptr;
    QSortFilterProxyModel* Proxy = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RestoreButton_Action();
    void contentsRead(const DiscContents& contents);
    void restored(const RestoreResult& result, const QString& folder);
    void checked(const CheckResult& result);
    void showProgress(qint64 done, qint64 total);
    void showProblems(const QString& heading, const QStringList& lines);
    void updateButtons();

    std::unique_ptr<DiscReader> m_reader;
    DiscContents m_contents;
    QString m_restoreFolder;
};
