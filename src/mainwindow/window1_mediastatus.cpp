// The main window's burner popup and what it shows of the chosen burner:
// building the popup, choosing a burner and letting go of it, burners
// plugged in or unplugged, the media status notifications, and the disc
// picture with the lines written over it. Main thread only (see window1.h).

#include "base/formatbytes.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/csuperlist.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "widgets/canvas.h"
#include "widgets/dialogsupport.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"
#include "widgets/popupmenu.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using Dialogs::isDark;

void Window1::BuildDevicePopup()
{
    DevicePopup->clear();
    DevicePopup->addItem(tr("None"));
    const auto& devices = DiskRecordingModule::DRDeviceArray();
    for (size_t i = 1; i < devices.size(); ++i)
        DevicePopup->addItem(devices[i] ? devices[i]->GetDescriptiveName() : QString());
}

void Window1::letGoOfSelectedDevice()
{
    if (SelectedDevice) {
        SelectedDevice->UnRegisterForCallback(CCallBack1);
        SelectedDevice->ReleaseExclusiveAccess();
    }
    SelectedDevice.reset();
    MediaNoAccess = false;
    MediaProblem.clear();
    BurnerInfoButton->setEnabled(false);
    MediaAvailable = false;
    Canvas1->setBackdrop(Globals::CDIcon_grey());
    EjectButton->setEnabled(false);
}

void Window1::forgetMedia()
{
    MediaNoAccess = false;
    MediaProblem.clear();
    MediaAvailable = false;
    MediaAppendable = false;
    MediaEraseable = false;
    MediaBlocksAvailable = 0;
    MediaSessionCount = 0;
    MediaType.clear();
    MediaIsDVD = false;
    Canvas1->setBackdrop(Globals::CDIcon_grey());
    EjectButton->setEnabled(false);
    EraseButton->setEnabled(false);
    DoBurnButton();
    CalculateTotalTimer->start();
}

void Window1::burnersChanged()
{
    const auto& devices = DiskRecordingModule::DRDeviceArray();
    const auto selected = SelectedDevice ? std::find(devices.begin() + 1, devices.end(), SelectedDevice) : devices.end();
    const bool selectionGone = SelectedDevice && selected == devices.end();
    // Rebuilt without Change: the selection follows its device object, whose
    // index may have moved, and nothing is released or acquired for it.
    BuildDevicePopup();
    DevicePopup->setCurrentIndex(selected == devices.end() ? 0 : static_cast<int>(selected - devices.begin()));
    if (selectionGone) {
        if (Burning || Erasing)
            burnerDisconnected();
        letGoOfSelectedDevice();
        // Its disc went with it.
        MediaEraseable = false;
        EraseButton->setEnabled(false);
        DoBurnButton();
        Canvas1->update();
        return;
    }
    if (!SelectedDevice) {
        // The burner chosen last, unplugged before, is back.
        const QString chosen = XMLModule::XMLRoot()->GetStringValue(QStringLiteral("SelectedBurner"), QStringLiteral("None"));
        if (chosen != QLatin1String("None"))
            (void)Globals::SetupPopup(DevicePopup, chosen);
    }
}

void Window1::DevicePopup_Change()
{
    const int i = DevicePopup->currentIndex();
    const auto& devices = DiskRecordingModule::DRDeviceArray();
    if (i <= 0 || static_cast<size_t>(i) >= devices.size() || !devices[static_cast<size_t>(i)]) {
        letGoOfSelectedDevice();
    } else {
        BurnerInfoButton->setEnabled(true);
        std::shared_ptr<CCDR> d = devices[static_cast<size_t>(i)];
        if (SelectedDevice && SelectedDevice != d) {
            SelectedDevice->UnRegisterForCallback(CCallBack1);
            SelectedDevice->ReleaseExclusiveAccess();
        }
        // The previous burner's disc is not this one's: nothing is shown of
        // a disc until this burner's first status (which, for a burner
        // another program holds, says only that).
        if (SelectedDevice != d)
            forgetMedia();
        SelectedDevice = d;
        d->RegisterForCallback(CCallBack1);
        (void)d->AquireExclusiveAccess();
    }
    Canvas1->update();
    XMLModule::XMLRoot()->SetStringValue(QStringLiteral("SelectedBurner"), i <= 0 ? QStringLiteral("None") : DevicePopup->currentText());
}

void Window1::CCallBack1_EMediaReady(const QString& name, const CFDictionaryRef& info)
{
    if (name == QLatin1String("DRBurnStatusChangedNotification")) {
        BurnStatusChanged(info);
        return;
    }
    if (name == QLatin1String("DREraseStatusChangedNotification")) {
        EraseStatusChanged(info);
        return;
    }
    if (name != QLatin1String("DRDeviceStatusChangedNotification") || !info)
        return;

    CalculateTotalTimer->start();
    if (CFDictionaryRef media = info->dictionaryValue(QStringLiteral("DRDeviceMediaInfoKey"))) {
        if (CFNumberRef free = media->numberValue(QStringLiteral("DRDeviceMediaBlocksFreeKey")))
            MediaBlocksAvailable = static_cast<double>(free->toInt64());
        if (CFBooleanRef appendable = media->booleanValue(QStringLiteral("DRDeviceMediaIsAppendableKey")))
            MediaAppendable = appendable->value();
        if (CFBooleanRef erasable = media->booleanValue(QStringLiteral("DRDeviceMediaIsErasableKey"))) {
            MediaEraseable = erasable->value();
            EraseButton->setEnabled(MediaEraseable);
        }
        if (CFNumberRef sessions = media->numberValue(QStringLiteral("DRDeviceMediaSessionCountKey")))
            MediaSessionCount = sessions->toInt32();
        if (CFStringRef type = media->stringValue(QStringLiteral("DRDeviceMediaTypeKey"))) {
            MediaType = type->value();
            MediaBlockSize = 2048;
            MediaSpeed1x = MediaType.contains(QLatin1String("DVD")) ? kDRDeviceBurnSpeedDVD1x
                : MediaType.contains(QLatin1String("BD"))           ? kKestrowBurnSpeedBD1x
                                                                    : kDRDeviceBurnSpeedCD1x;
        }
        // Only a disc that cannot be left open for another session is
        // written as one closed session: a DVD+R, DVD±RW, BD-R or BD-RE
        // grows session by session like a CD.
        const CFStringRef oneSession = media->stringValue(QStringLiteral("KestrowDeviceMediaOneSessionKey"));
        MediaOneSession = oneSession ? oneSession->value() : QString();
        MediaIsDVD = !MediaOneSession.isEmpty();
        if (CFArrayRef speeds = media->arrayValue(QStringLiteral("DRDeviceBurnSpeedsKey")))
            BurnSpeeds = speeds;
    }
    const CFBooleanRef noAccess = info->booleanValue(QStringLiteral("KestrowDeviceNoAccessKey"));
    MediaNoAccess = noAccess && noAccess->value();
    const CFStringRef problem = info->stringValue(QStringLiteral("KestrowDeviceMediaProblemKey"));
    MediaProblem = problem ? problem->value() : QString();
    // Nothing is known of a mounted disc until it is unmounted: Burn stays
    // available (the burn asks the system to unmount it, then reads it and
    // goes ahead or says why not). A burner another program holds takes
    // nothing, and neither is erased as it is.
    const bool mounted = MediaProblem == QLatin1String("KestrowMediaProblemMounted");
    if (mounted || MediaProblem == QLatin1String("KestrowMediaProblemInUse")) {
        MediaAppendable = mounted;
        MediaEraseable = false;
        EraseButton->setEnabled(false);
    }
    const CFStringRef state = info->stringValue(QStringLiteral("DRDeviceMediaStateKey"));
    MediaAvailable = state && state->value() == QLatin1String("DRDeviceMediaStateMediaPresent");
    EjectButton->setEnabled(MediaAvailable);

    Canvas1->setBackdrop(((MediaAppendable && MediaAvailable) || Burning) ? Globals::CDIcon_normal() : Globals::CDIcon_grey());
    Canvas1->update();
    DoBurnButton();
    Menu::shared()->RequestUpdate();
}

void Window1::DoBurnButton()
{
    BurnButton->setEnabled(MediaAvailable && MediaAppendable && ListBox1->count() > 0 && !Burning);
}

QVector<Window1::CanvasLine> Window1::CanvasLines() const
{
    QVector<CanvasLine> lines;
    const int height = Canvas1->height();
    QFont font = Canvas1->font();
    int size = 0;
    bool bold = false;
    // Sets the size and weight of the following lines; answers the ascent.
    auto setFont = [&](int pixelSize, bool isBold) {
        size = pixelSize;
        bold = isBold;
        font.setPixelSize(pixelSize);
        font.setBold(isBold);
        return QFontMetrics(font).ascent();
    };
    auto line = [&](const QString& text, int baseline, QColor shadow = QColor(255, 255, 255)) {
        lines.append({text, size, bold, baseline, shadow});
    };
    auto twoLinesCentred = [&](const QString& first, const QString& second) {
        const int ascent = setFont(16, false);
        const int y = height / 2 - ascent / 2;
        line(first, y);
        line(second, y + ascent);
    };

    if (FindingDevices) {
        twoLinesCentred(tr("Finding"), tr("Drives"));
    } else if (m_scanningFolder) {
        twoLinesCentred(tr("Scanning"), tr("Folder"));
    } else if (!SelectedDevice) {
        // nothing over the disc
    } else if (Burning) {
        line(tr("Burning"), setFont(18, false) + 15);
    } else if (MediaNoAccess) {
        line(tr("No Access"), setFont(18, false) + 15);
    } else if (MediaProblem == QLatin1String("KestrowMediaProblemMounted")) {
        const int ascent = setFont(18, false);
        line(tr("Disc"), ascent + 5);
        line(tr("in use"), ascent + 5 + ascent);
    } else if (MediaProblem == QLatin1String("KestrowMediaProblemInUse")) {
        line(tr("In Use"), setFont(18, false) + 15);
    } else if (MediaProblem == QLatin1String("KestrowMediaProblemDamaged")) {
        line(tr("Damaged"), setFont(18, false) + 15);
    } else if (MediaProblem == QLatin1String("KestrowMediaProblemNotWritable")) {
        // A readable image still shows its sessions.
        const int ascent = setFont(18, false);
        line(tr("Not"), ascent + 5);
        line(tr("Writable"), ascent + 5 + ascent);
        if (MediaAvailable && MediaSessionCount > 0) {
            setFont(16, true);
            line(tr("%n sessions", nullptr, MediaSessionCount), height - 30);
        }
    } else if (!MediaAvailable) {
        line(tr("No Disk"), setFont(18, false) + 15);
    } else if (!MediaAppendable) {
        const int ascent = setFont(18, false);
        line(tr("Not"), ascent + 5);
        line(tr("Writable"), ascent + 5 + ascent);
    } else if (MediaType == QLatin1String("DRDeviceMediaTypeCDR") || MediaType == QLatin1String("DRDeviceMediaTypeCDRW")
               || MediaType.contains(QLatin1String("DVD")) || MediaType == QLatin1String("DRDeviceMediaTypeBDR")
               || MediaType == QLatin1String("DRDeviceMediaTypeBDRE")) {
        // Every disc Kestrow writes shows its free space and sessions.
        const int ascent = setFont(18, true);
        const int y = ascent + 20;
        line(Globals::formatBytes(MediaBlocksAvailable * MediaBlockSize), y);
        line(tr("Free"), y + ascent, QColor(200, 200, 200));
        setFont(16, true);
        line(tr("%n sessions", nullptr, MediaSessionCount), height - 30);
    } else {
        const int ascent = setFont(18, false);
        line(tr("DVD's Not"), ascent + 5);
        line(tr("Supported Yet"), ascent + 5 + ascent);
    }
    return lines;
}

QColor Window1::CanvasTextColor(const QPalette& palette)
{
    // The text lies on the disc picture, which is light whatever the
    // palette: a dark palette's light text would vanish in it, so that text
    // takes the palette's (dark) window colour instead, under the same light
    // shadow.
    return isDark(palette) ? palette.color(QPalette::Window) : palette.color(QPalette::WindowText);
}

void Window1::Canvas1_Paint(QPainter& g)
{
    QFont font = Canvas1->font();
    for (const CanvasLine& l : CanvasLines()) {
        font.setPixelSize(l.size);
        font.setBold(l.bold);
        g.setFont(font);
        // Embossed and centred: a shadow one pixel down and right, then the
        // text in the normal text colour.
        const int x = Canvas1->width() / 2 - g.fontMetrics().horizontalAdvance(l.text) / 2;
        g.setPen(l.shadow);
        g.drawText(x + 1, l.baseline + 1, l.text);
        g.setPen(CanvasTextColor(palette()));
        g.drawText(x, l.baseline, l.text);
    }
}
