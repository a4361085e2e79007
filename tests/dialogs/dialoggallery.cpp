// Renders every burn dialog, filled as during a burn, to PNG files in the
// folder given as the only argument, for looking at them. Not a test; run it
// under a display (or xvfb-run -a), in the desktop's language (LANGUAGE=de for
// German).

#include "base/translation.h"
#include "dialogs/burnerinfowindow.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "dialogs/burnstatuswindow.h"
#include "dialogs/disccontentswindow.h"
#include "dialogs/warningdialog.h"
#include "settings/xmlmodule.h"
#include "widgets/globalpictures.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

namespace
{

// Set once in main before any window is saved.
QString outputFolder;

// Shows the window, waits for it to be exposed, then saves a PNG of it. An unexposed window is
// only reported on stderr, and its grab is still saved.
void save(QWidget* window, const QString& name)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        fprintf(stderr, "not exposed: %s\n", qPrintable(name));
    // Gives pending layout and paint events time to run before the grab.
    QTest::qWait(100);
    const QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    window->grab().save(path);
    // Prints each written path on stdout so a caller can collect the images.
    printf("%s\n", qPrintable(path));
}

// Builds a dictionary with the keys a burner description uses, with the write capabilities nested
// under their own key, to feed the info window.
CFDictionaryRef burnerInfo()
{
    auto caps = CFMutableDictionary::create();
    caps->setBoolean(QStringLiteral("DRDeviceCanUnderrunProtectCDKey"), true);
    caps->setBoolean(QStringLiteral("DRDeviceCanWriteCDKey"), true);
    caps->setBoolean(QStringLiteral("DRDeviceCanWriteCDRKey"), true);
    caps->setBoolean(QStringLiteral("DRDeviceCanWriteCDRWKey"), false);
    auto info = CFMutableDictionary::create();
    info->setString(QStringLiteral("DRDeviceVendorNameKey"), QStringLiteral("Kestrow"));
    info->setString(QStringLiteral("DRDeviceProductNameKey"), QStringLiteral("Disc Image Burner"));
    info->setString(QStringLiteral("DRDeviceFirmwareRevisionKey"), QStringLiteral("1.5.4"));
    info->setString(QStringLiteral("DRDevicePhysicalInterconnectKey"), QStringLiteral("File"));
    info->setString(QStringLiteral("DRDevicePhysicalInterconnectLocationKey"), QStringLiteral("DRDevicePhysicalInterconnectLocationInternal"));
    info->setString(QStringLiteral("DRDeviceSupportLevelKey"), QStringLiteral("DRDeviceSupportLevelAppleShipping"));
    info->setValue(QStringLiteral("DRDeviceWriteCapabilitiesKey"), caps);
    return info;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Installs translations before any dialog is created, so every text comes out in the desktop's
    // language.
    Translation::install(&app);
    // Checked after QApplication has removed its own options from argc and argv.
    if (argc < 2) {
        fprintf(stderr, "usage: dialoggallery OUTPUT-FOLDER\n");
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputFolder);
    // Builds the shared pictures before any dialog is created.
    Globals::BuildPictures();

    // A shown main window serves as the parent of the dialogs that take one.
    QWidget mainWindow;
    mainWindow.resize(582, 255);
    mainWindow.show();

    struct Warning {
        const char* name;
        const char* message;
        int width, height;
        const char* key;
        // The program's context where the text is the program's own (and so
        // translated), none for a made-up one.
        const char* context = nullptr;
    };
    const Warning warnings[] = {
        {"warning-overburn",
         "There is more data in the burn list than the disk reports free. The burn will probably fail and may leave the disk unusable. Do you want to "
         "burn anyway?",
         500,
         250,
         "NoWarning"},
        {"warning-dvd", "A data DVD takes only one session: after this burn nothing more can be added to it. Do you want to go on?", 500, 250, "DVDWarningKey"},
        {"warning-erase",
         "Erasing this disk will erase ALL sessions and ALL data on it. Are you sure you want to erase this disk?",
         400,
         125,
         "nothing",
         "Window1"},
        {"warning-abort",
         "If you abort the burning process you may be left with a useless disk and any other sessions on the disk may not be readable either. Are you "
         "sure you want to abort this burn?",
         390,
         137,
         "AbortWarningKey",
         "BurnStatusWindow"},
    };
    for (const Warning& w : warnings) {
        WarningDialog dialog;
        // Only texts with a context are translated; made-up texts are shown as written.
        const QString message = w.context ? QCoreApplication::translate(w.context, w.message) : QString::fromUtf8(w.message);
        dialog.Setup(message, w.width, w.height, QString::fromLatin1(w.key));
        save(&dialog, QString::fromLatin1(w.name));
    }

    {
        const CFArrayRef speeds = CFArray::create({CFNumber::createFloat(1764), CFNumber::createFloat(3528), CFNumber::createFloat(7056)});
        // The third argument chooses the CD or the DVD form, each with its own list of speeds.
        BurnSettingsWindow cd(&mainWindow, speeds, false);
        save(&cd, QStringLiteral("settings-cd"));
        BurnSettingsWindow dvd(&mainWindow, CFArray::create({CFNumber::createFloat(2770), CFNumber::createFloat(5540)}), true);
        save(&dvd, QStringLiteral("settings-dvd"));
        // Update mode on, with the figure of what the burn writes.
        XMLModule::XMLRoot()->SetBooleanValue(QStringLiteral("UpdateBurn"), true);
        // The estimate callback answers at once with fixed figures, so the window shows a
        // filled-in estimate.
        BurnSettingsWindow update(&mainWindow, speeds, false, [](const std::function<void(const UpdateEstimate&)>& answer) {
            UpdateEstimate estimate;
            estimate.changedEntries = 14;
            estimate.changedBytes = 12400000;
            estimate.totalBytes = 650200000;
            answer(estimate);
        });
        save(&update, QStringLiteral("settings-update"));
        XMLModule::XMLRoot()->SetBooleanValue(QStringLiteral("UpdateBurn"), false);
    }
    {
        // Disc Contents before a disc has been read.
        DiscContentsWindow contents(&mainWindow);
        save(&contents, QStringLiteral("disccontents"));
    }
    {
        auto* status = new BurnStatusWindow(&mainWindow);
        status->StatusText->setText(QCoreApplication::translate("Window1", "Writing data..."));
        status->ProgressBar1->setValue(37);
        save(status, QStringLiteral("status-writing"));
        status->StatusText->setText(QCoreApplication::translate("Window1", "Waiting for the disk to unmount..."));
        // A maximum of 0 turns the progress bar into a busy indicator; the same window is grabbed
        // a second time in this state.
        status->ProgressBar1->setMaximum(0);
        save(status, QStringLiteral("status-busy"));
        status->close();
    }
    {
        BurnErrorWindow* error = BurnErrorWindow::ShowError(
            &mainWindow,
            QStringLiteral("The burn failed: the drive reported a write error at sector 123456 while writing the session. (WRITE ERROR - RECOVERY NEEDED)"));
        save(error, QStringLiteral("error"));
        error->close();
        // An empty callback, since nothing happens when the window is dismissed here.
        BurnFinishedWindow* finished = BurnFinishedWindow::ShowFinished(&mainWindow, [] {});
        save(finished, QStringLiteral("finished"));
        finished->close();
        BurnerInfoWindow* info = BurnerInfoWindow::ShowInfo(&mainWindow, burnerInfo());
        save(info, QStringLiteral("burnerinfo"));
        info->close();
    }
    return 0;
}
