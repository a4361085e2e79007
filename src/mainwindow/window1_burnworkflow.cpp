// The main window's burn workflow: the Burn button's checks and start, the
// burn-status and erase-status notifications, errors and the retry of a burn
// refused because the disc was still mounted; and the Eject, Erase and
// burner information buttons.

#include "base/usermessage.h"
#include "burner/ccdr.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "dialogs/burnerinfowindow.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "dialogs/burnstatuswindow.h"
#include "dialogs/disccontentswindow.h"
#include "dialogs/warningdialog.h"
#include "discread/discreader.h"
#include "isoburn/discnames.h"
#include "mainwindow/burndetails.h"
#include "mainwindow/window1.h"
#include "recording/drconstants.h"
#include "recording/drdevice.h"
#include "recording/drfile.h"
#include "recording/drfolder.h"
#include "settings/xmlmodule.h"
#include "volumeindex/databasemodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{

// The service's "disc still mounted or drive busy" code, as a signed 32-bit number.
constexpr qint32 BusyCode = static_cast<qint32>(0x80020021u);

const char* const OverburnWarning = QT_TRANSLATE_NOOP(
    "Window1",
    "You are trying to burn more data to this disk that it reports as being available. Most disks will \"overburn\" a few meg more than they "
    "show available. Kestrow can attempt an overburn but if it runs out of space you will be left with a useless disk. You can choose to do this "
    "burn, or cancel to remove some files from the list and try again.");
// The designed warning said every DVD takes one session; it is now given
// only for a disc that does, saying why.
const char* const DVDWarningDualLayer =
    QT_TRANSLATE_NOOP("Window1",
                      "You are about to burn a double-layer DVD-R. Such a disc is written and closed in one go, so this is the only "
                      "session you will be able to burn to this disk. Click OK to continue or Cancel to go back.");
const char* const DVDWarningNoIncremental =
    QT_TRANSLATE_NOOP("Window1",
                      "You are about to burn a DVD that this burner can only write in one go (it cannot write this disc in incremental "
                      "streaming), so this is the only session you will be able to burn to this disk. Click OK to continue or Cancel "
                      "to go back.");
const char* const DVDWarningClosingOnly =
    QT_TRANSLATE_NOOP("Window1",
                      "You are about to burn a disc that this burner cannot leave open for more sessions, so this is the only session "
                      "you will be able to burn to this disk. Click OK to continue or Cancel to go back.");
const char* const EraseWarning =
    QT_TRANSLATE_NOOP("Window1", "Erasing this disk will erase ALL sessions and ALL data on it. Are you sure you want to erase this disk?");

} // namespace

QString Window1::OneSessionWarning(const QString& reason)
{
    if (reason == kKestrowOneSessionDualLayer)
        return tr(DVDWarningDualLayer);
    if (reason == kKestrowOneSessionNoIncremental)
        return tr(DVDWarningNoIncremental);
    return tr(DVDWarningClosingOnly);
}

void Window1::BurnButton_Action()
{
    if (!SelectedDevice)
        return;
    // An update burn writes only what is new or changed: its fit check
    // waits for the sheet's figure.
    const bool updateAsked = XMLModule::XMLRoot()->getBooleanValue(QStringLiteral("UpdateBurn"), false);
    if (!updateAsked && !CalculateTotal() && !Globals::ShowWarningDialog(tr(OverburnWarning), 500, 250, QStringLiteral("NoWarning")))
        return;
    if (MediaIsDVD && !Globals::ShowWarningDialog(OneSessionWarning(MediaOneSession), 500, 250, QStringLiteral("DVDWarningKey")))
        return;
    BurnState = 0;
    LastBurnError = false;
    if (!NamesFitTheDisc())
        return;

    const BurnSettingsChoice choice = BurnSettingsWindow::Run(this, BurnSpeeds, MediaIsDVD, MediaSpeed1x, updateEstimator());
    // The burner may have been deselected while the sheet was up.
    if (!choice.Continue || !SelectedDevice)
        return;
    if (choice.Update && choice.Estimated && choice.Estimate.changedEntries == 0) {
        UserMessage::show(DiscReader::upToDateText());
        return;
    }
    if (choice.Update) {
        const double free = MediaBlocksAvailable * MediaBlockSize;
        if (choice.Estimated && static_cast<double>(choice.Estimate.changedBytes) > free
            && !Globals::ShowWarningDialog(tr(OverburnWarning), 500, 250, QStringLiteral("NoWarning")))
            return;
    } else if (updateAsked && !CalculateTotal() && !Globals::ShowWarningDialog(tr(OverburnWarning), 500, 250, QStringLiteral("NoWarning"))) {
        return;
    }

    Burning = true;
    BurnButton->setEnabled(false);
    SelectedDevice->ClearItems();
    for (int row = 0; row < ListBox1->count(); ++row) {
        const std::shared_ptr<CFileToBurn> item = Globals::GetFileByID(ListBox1->item(row)->text());
        if (!item)
            continue;
        if (item->VirtualFolder)
            SelectedDevice->AddVirtualItem(item->GetVirtualFolder());
        else
            SelectedDevice->AddItem(QFileInfo(item->GetFolderitem()));
    }

    OpenStatusWindow();
    Canvas1->setBackdrop(Globals::CDIcon_normal());
    Canvas1->update();
    SelectedDevice->Burn(choice.SpeedIndex, choice.Verify, choice.Eject, choice.Test, choice.Finalize, choice.Update);
}

QVector<DRFSObjectRef> Window1::burnItems() const
{
    QVector<DRFSObjectRef> items;
    for (int row = 0; row < ListBox1->count(); ++row) {
        const std::shared_ptr<CFileToBurn> item = Globals::GetFileByID(ListBox1->item(row)->text());
        if (!item)
            continue;
        if (item->VirtualFolder) {
            items.append(item->GetVirtualFolder());
        } else {
            const QFileInfo info(item->GetFolderitem());
            items.append(info.isDir() ? DRFSObjectRef(DRFolder::createReal(info)) : DRFSObjectRef(DRFile::createReal(info)));
        }
    }
    return items;
}

UpdateEstimator Window1::updateEstimator()
{
    m_updateReader = SelectedDevice ? DiscReader::create(SelectedDevice->MyDRDevice) : nullptr;
    if (!m_updateReader)
        return {};
    QPointer<DiscReader> reader = m_updateReader.get();
    return [reader, items = burnItems()](const std::function<void(const UpdateEstimate&)>& answer) {
        if (!reader)
            return;
        // One answer per question: the sheet asks again when the box is
        // ticked again.
        QObject::disconnect(reader, &DiscReader::updateEstimated, nullptr, nullptr);
        QObject::connect(reader, &DiscReader::updateEstimated, reader, [answer](const UpdateEstimate& estimate) {
            answer(estimate);
        });
        reader->estimateUpdate(items);
    };
}

bool Window1::NamesFitTheDisc()
{
    // The session as the burn will compose it: the items of the list and
    // the volume name with its suffix.
    const QVector<DRFSObjectRef> items = burnItems();
    const QString volume = CCDR::ComposeVolumeName(volumeNameFieldText(), databasePopupIndex(), databasePopupText());
    const QVector<DiscNames::Change> changes = DiscNames::check(volume, items);
    if (changes.isEmpty())
        return true;
    return Globals::ShowWarningDialog(DiscNames::warningHeading(), DiscNames::warningLines(changes), QStringLiteral("NameChangeWarningKey"));
}

void Window1::OpenStatusWindow()
{
    auto* sheet = new BurnStatusWindow(this);
    StatusWindow = sheet;
    connect(sheet, &BurnStatusWindow::Abort, this, &Window1::StatusWindow_Abort);
    sheet->open();
}

void Window1::CloseStatusWindow()
{
    if (StatusWindow) {
        StatusWindow->ProgressBar1->setValue(0);
        StatusWindow->close();
    }
    StatusWindow = nullptr;
}

void Window1::StatusWindow_Abort()
{
    if (BurnRetryTimer->isActive()) {
        // Nothing has been written and no burn is running: the user's abort
        // ends the burn here, and no retry may start one afterwards.
        BurnRetryTimer->stop();
        Burning = false;
        Erasing = false;
        CloseStatusWindow();
        Canvas1->setBackdrop((MediaAppendable && MediaAvailable) ? Globals::CDIcon_normal() : Globals::CDIcon_grey());
        Canvas1->update();
        DoBurnButton();
        CalculateTotalTimer->start();
        return;
    }
    if (SelectedDevice)
        SelectedDevice->Abort();
}

void Window1::SetStatus(const QString& text)
{
    if (StatusWindow)
        StatusWindow->StatusText->setText(text);
}

void Window1::UpdateProgressbar(const CFDictionaryRef& status)
{
    if (!StatusWindow || !status)
        return;
    const CFNumberRef percent = status->numberValue(QStringLiteral("DRStatusPercentCompleteKey"));
    if (!percent)
        return;
    const double p = percent->toDouble();
    if (std::isnan(p))
        return;
    QProgressBar* bar = StatusWindow->ProgressBar1;
    if (p == -1) {
        if (bar->maximum() > 0)
            bar->setMaximum(0);
        return;
    }
    if (bar->maximum() < 100) {
        bar->setValue(0);
        bar->setMaximum(100);
    }
    bar->setValue(static_cast<int>(std::clamp(p, 0.0, 1.0) * 100));
}

void Window1::BurnStatusChanged(const CFDictionaryRef& status)
{
    if (!status)
        return;
    if (status->containsKey(QStringLiteral("DRErrorStatusKey")))
        HandleBurnError(status);
    // Once the burn's error has been reported its sheet is gone, and its
    // later reports, an end included, are no success to announce.
    if (LastBurnError)
        return;

    const CFStringRef stateRef = status->stringValue(QStringLiteral("DRStatusStateKey"));
    const QString state = stateRef ? stateRef->value() : QString();
    static const QList<std::pair<QString, const char*>> lines = {
        {QStringLiteral("DRStatusStatePreparing"), QT_TRANSLATE_NOOP("Window1", "Preparing Data...")},
        {QStringLiteral("KestrowStatusStateFormatting"), QT_TRANSLATE_NOOP("Window1", "Formatting...")},
        {QStringLiteral("DRStatusStateSessionOpen"), QT_TRANSLATE_NOOP("Window1", "Opening Session...")},
        {QStringLiteral("DRStatusStateTrackOpen"), QT_TRANSLATE_NOOP("Window1", "Opening Track...")},
        {QStringLiteral("DRStatusStateTrackWrite"), QT_TRANSLATE_NOOP("Window1", "Writing data...")},
        {QStringLiteral("DRStatusStateTrackClose"), QT_TRANSLATE_NOOP("Window1", "Closing Track...")},
        {QStringLiteral("DRStatusStateSessionClose"), QT_TRANSLATE_NOOP("Window1", "Closing Session...")},
        {QStringLiteral("DRStatusStateFinishing"), QT_TRANSLATE_NOOP("Window1", "FInishing...")},
        {QStringLiteral("DRStatusStateVerifying"), QT_TRANSLATE_NOOP("Window1", "Verifying...")},
    };
    for (const auto& [name, text] : lines) {
        if (state != name)
            continue;
        if (name == QLatin1String("DRStatusStateTrackWrite"))
            BurnState = 1;
        else if (name == QLatin1String("DRStatusStateVerifying"))
            BurnState = 2;
        SetStatus(tr(text));
        UpdateProgressbar(status);
        if (StatusWindow)
            StatusWindow->DetailText->setText(BurnDetails::Text(status, MediaSpeed1x));
        return;
    }
    if (state != QLatin1String("DRStatusStateDone"))
        return;

    SetStatus(tr("DONE!"));
    if (StatusWindow) {
        CloseStatusWindow();
        // Only while the sheet was still up, so a repeated report counts once.
        (void)DatabaseModule::IncrementVolumeIndex(VolumeNameField->text());
    }
    FinishOperation();
}

void Window1::EraseStatusChanged(const CFDictionaryRef& status)
{
    if (!status)
        return;
    if (status->containsKey(QStringLiteral("DRErrorStatusKey")))
        HandleBurnError(status);
    // As for a burn: a failed erase's later reports are dropped.
    if (LastBurnError)
        return;
    const CFStringRef state = status->stringValue(QStringLiteral("DRStatusStateKey"));
    if (!state || state->value() != QLatin1String("DRStatusStateDone")) {
        UpdateProgressbar(status);
        return;
    }
    SetStatus(tr("DONE!"));
    CloseStatusWindow();
    FinishOperation();
}

void Window1::FinishOperation()
{
    Burning = false;
    Erasing = false;
    DoBurnButton();
    CalculateTotalTimer->start();
    BuildPopupTimer->start();
    // An open Disc Contents window shows the disc as it is now.
    if (DiscContentsWindow* contents = DiscContentsWindow::shared(); contents && contents->isVisible() && !contents->isBusy() && SelectedDevice)
        contents->setDevice(SelectedDevice->MyDRDevice);
    BurnFinishedWindow::ShowFinished(this, [this] {
        DoBurnButton();
        Canvas1->update();
    });
}

void Window1::burnerDisconnected()
{
    // The burner's device object is leaving the list, and with it the
    // notifier through which the job would report its end, whether libburn
    // ends the job with an error or not: the window ends the operation here.
    auto error = CFMutableDictionary::create();
    error->setNumber(kDRErrorStatusErrorKey, static_cast<qint32>(DRError::DeviceNotReady));
    error->setString(kDRErrorStatusErrorStringKey, tr("The burner was disconnected."));
    auto status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, kDRStatusStateFailed);
    status->setReal(kDRStatusPercentCompleteKey, -1);
    status->setValue(kDRErrorStatusKey, error);
    HandleBurnError(status);
}

void Window1::HandleBurnError(const CFDictionaryRef& status)
{
    const CFDictionaryRef error = status ? status->dictionaryValue(QStringLiteral("DRErrorStatusKey")) : nullptr;
    if (!error)
        return;
    const CFNumberRef codeRef = error->numberValue(QStringLiteral("DRErrorStatusErrorKey"));
    const qint32 code = codeRef ? static_cast<qint32>(static_cast<quint32>(codeRef->toInt64())) : 0;

    // A burn or erase refused before anything was written because the disc
    // is still mounted is tried again shortly, while the burner layer has
    // udisks2 unmount it. A refusal to unmount comes with another code and
    // is reported like any other error.
    if (code == BusyCode && BurnState == 0 && (Burning || Erasing)) {
        BurnRetryTimer->start();
        SetStatus(tr("Waiting for the disk to unmount..."));
        return;
    }
    if (LastBurnError)
        return;
    LastBurnError = true;
    Burning = false;
    Erasing = false;
    BurnRetryTimer->stop();
    Canvas1->setBackdrop(Globals::CDIcon_red());
    Canvas1->update();
    CloseStatusWindow();

    const CFStringRef text = error->stringValue(QStringLiteral("DRErrorStatusErrorStringKey"));
    QString message = text ? text->value() : QString();
    if (error->containsKey(QStringLiteral("DRErrorStatusAdditionalSenseStringKey"))) {
        const CFStringRef sense = error->stringValue(QStringLiteral("DRErrorStatusAdditionalSenseStringKey"));
        message += QStringLiteral(" (") + (sense ? sense->value() : QString()) + QStringLiteral(")");
    }
    TotalText->setText(message);
    BurnErrorWindow::ShowError(this, message);
    QApplication::beep();
    QApplication::beep();
    DoBurnButton();
}

void Window1::BurnRetryTimer_Action()
{
    if (BurnState == 0 && Burning && SelectedDevice)
        SelectedDevice->BurnRetry();
    else if (Erasing && SelectedDevice) {
        SetStatus(tr("Begin Erase..."));
        SelectedDevice->Erase();
    }
}

// --- eject, erase, burner information

void Window1::EjectButton_Action()
{
    if (SelectedDevice)
        SelectedDevice->eject();
}

void Window1::EraseButton_Action()
{
    if (!Globals::ShowWarningDialog(tr(EraseWarning), 400, 125, QStringLiteral("nothing")))
        return;
    if (!SelectedDevice) {
        UserMessage::show(tr("oops, no device selected to erase."));
        return;
    }
    LastBurnError = false;
    BurnState = 0;
    Erasing = true;
    OpenStatusWindow();
    SetStatus(tr("Begin Erase..."));
    SelectedDevice->Erase();
}

void Window1::BurnerInfoButton_Action()
{
    if (!SelectedDevice || !SelectedDevice->MyDRDevice)
        return;
    BurnerInfoWindow::ShowInfo(this, SelectedDevice->MyDRDevice->Info());
}
