/*
 * Builds the burner information sheet at a fixed design size, with captions and empty value labels
 * placed by AnchoredLayout, and fills the values from a burner's info dictionary. ShowInfo() keeps
 * one sheet in a guarded static pointer, reuses it while it is open, refills it through setup()
 * and opens it. setup() writes only the fields whose keys are present and chooses the access note
 * below the group box. closeEvent() drops the static pointer so that the next ShowInfo() builds a
 * new sheet.
 */
#include "dialogs/burnerinfowindow.h"

#include "widgets/anchoredlayout.h"
#include "widgets/dialogsupport.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace
{

// The sheet's fixed size, and the size against which every rectangle given to the layout is
// measured.
constexpr QSize DesignSize{540, 306};

// A QPointer becomes null by itself once the sheet is deleted; closeEvent clears it earlier, at
// close time.
QPointer<BurnerInfoWindow>& theWindow()
{
    static QPointer<BurnerInfoWindow> window;
    return window;
}

} // namespace

BurnerInfoWindow::BurnerInfoWindow(QWidget* parent)
    : QDialog(parent)
{
    using A = AnchoredLayout::Anchor;
    setObjectName(QStringLiteral("BurnerInfoWindow"));
    setWindowTitle(tr("Burner Information"));
    // Blocks only the parent window and its ancestors, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    setFont(Dialogs::systemFont(12));
    setFixedSize(DesignSize);
    auto* layout = new AnchoredLayout(this, DesignSize);

    // The texts are the dialog's children, drawn over the group box, so that
    // their bounds are the window's own coordinates.
    GroupBox1 = new QGroupBox(tr("Disk Burner Information:"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    layout->place(GroupBox1, {20, 14, 500, 234}, A::Left | A::Top | A::Right);

    // Makes a plain-text label at bounds in design coordinates. Only labels with a caption are
    // fitted now; value labels are built empty and fitted in setup() once they have text.
    auto text = [&](const QString& name, const QString& caption, QRect bounds) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        layout->place(label, bounds);
        if (!caption.isEmpty())
            Dialogs::fitFontToWidth(label);
        return label;
    };
    text(QStringLiteral("StaticText1"), tr("Manufacturer:"), {37, 55, 100, 20});
    ManufacturerText = text(QStringLiteral("ManufacturerText"), QString(), {161, 55, 134, 20});
    text(QStringLiteral("StaticText3"), tr("Product Name:"), {37, 89, 100, 20});
    ProductNameText = text(QStringLiteral("ProductNameText"), QString(), {161, 89, 134, 20});
    text(QStringLiteral("StaticText4"), tr("Location:"), {37, 124, 100, 20});
    LocationText = text(QStringLiteral("LocationText"), QString(), {161, 124, 134, 20});
    text(QStringLiteral("StaticText5"), tr("Connection Method:"), {37, 156, 122, 20});
    ConnectionMethodText = text(QStringLiteral("ConnectionMethodText"), QString(), {161, 156, 134, 20});
    text(QStringLiteral("StaticText6"), tr("Firmware Revision:"), {37, 193, 122, 20});
    FirwareText = text(QStringLiteral("FirwareText"), QString(), {161, 193, 134, 20});
    text(QStringLiteral("StaticText7"), tr("OS Supported:"), {307, 55, 118, 20});
    OSSupportText = text(QStringLiteral("OSSupportText"), QString(), {434, 55, 60, 20});
    text(QStringLiteral("StaticText8"), tr("Underrun Protection:"), {307, 89, 122, 20});
    UnderrunText = text(QStringLiteral("UnderrunText"), QString(), {434, 89, 60, 20});
    text(QStringLiteral("StaticText2"), tr("Write Capable:"), {307, 121, 118, 20});
    WriteCapableText = text(QStringLiteral("WriteCapableText"), QString(), {434, 121, 60, 20});
    text(QStringLiteral("StaticText9"), tr("Can Write CDR:"), {307, 156, 118, 20});
    WriteCDRText = text(QStringLiteral("WriteCDRText"), QString(), {434, 156, 60, 20});
    text(QStringLiteral("AStatic"), tr("Can Write CDRW:"), {307, 193, 118, 20});
    WriteCDRWText = text(QStringLiteral("WriteCDRWText"), QString(), {434, 193, 60, 20});

    PushButton1 = new QPushButton(tr("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    // With auto-default off and default on, Return presses OK even when another button has the
    // focus.
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    layout->place(PushButton1, {451, 271, 69, 20}, A::Right | A::Bottom);

    AccessText = new QLabel(this);
    AccessText->setObjectName(QStringLiteral("AccessText"));
    AccessText->setTextFormat(Qt::PlainText);
    AccessText->setWordWrap(true);
    AccessText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AccessText->setFont(Dialogs::systemFont(11));
    AccessText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AccessText->hide();
    // Spans x from 20 to 440, ending left of OK at 451; anchored to the bottom, it stays below the
    // group box.
    layout->place(AccessText, {20, 252, 420, 50}, A::Left | A::Right | A::Bottom);

    connect(PushButton1, &QPushButton::clicked, this, &QWidget::close);
}

BurnerInfoWindow* BurnerInfoWindow::ShowInfo(QWidget* parent, const CFDictionaryRef& info)
{
    // Builds the sheet only when none exists; a sheet already open is refilled and raised instead
    // of duplicated.
    if (!theWindow()) {
        theWindow() = new BurnerInfoWindow(parent);
        // The sheet deletes itself after closing, which is why every showing after a close starts
        // from empty value labels.
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
    }
    BurnerInfoWindow* window = theWindow();
    window->setup(info);
    // QDialog::open() shows the sheet window-modal and returns at once, without a nested event
    // loop.
    window->open();
    window->raise();
    return window;
}

BurnerInfoWindow* BurnerInfoWindow::current()
{
    return theWindow();
}

QString BurnerInfoWindow::stringFromCFBool(const CFBooleanRef& value)
{
    // Null and false both read "NO", so a missing capability entry shows as "NO".
    return value && value->value() ? tr("YES") : tr("NO");
}

QString BurnerInfoWindow::noAccessText(const QString& node, const QString& group)
{
    // Example: node "/dev/sr0" with group "cdrom" gives the usermod command for "cdrom"; an empty
    // group gives the advice to ask the administrator.
    if (group.isEmpty())
        return tr("You may not open %1. Ask your administrator for read and write access to it.").arg(node);
    return tr("You may not open %1: it belongs to the group \"%2\". Join that group (sudo usermod -aG %2 $USER), then log out and log in again.")
        .arg(node, group);
}

void BurnerInfoWindow::setup(const CFDictionaryRef& info)
{
    // Without a dictionary the labels keep whatever text they had.
    if (!info)
        return;
    // Vendor and product names can be longer than their fields.
    auto show = [](QLabel* field, const QString& text) {
        // Restores the base size before fitting, so a font shrunk for an earlier long name does
        // not stay shrunk for a shorter one.
        field->setFont(Dialogs::systemFont(12));
        field->setText(text);
        Dialogs::fitFontToWidth(field);
    };
    if (const CFStringRef firmware = info->stringValue(QStringLiteral("DRDeviceFirmwareRevisionKey")))
        show(FirwareText, firmware->value());
    if (const CFStringRef interconnect = info->stringValue(QStringLiteral("DRDevicePhysicalInterconnectKey")))
        show(ConnectionMethodText, interconnect->value());
    if (const CFStringRef location = info->stringValue(QStringLiteral("DRDevicePhysicalInterconnectLocationKey"))) {
        // Any value other than the internal constant, including one not recognised, reads
        // "External".
        show(LocationText, location->value() == QLatin1String("DRDevicePhysicalInterconnectLocationInternal") ? tr("Internal") : tr("External"));
    }
    if (const CFStringRef product = info->stringValue(QStringLiteral("DRDeviceProductNameKey")))
        show(ProductNameText, product->value());
    // Any support level other than the shipping constant reads "beta".
    if (const CFStringRef support = info->stringValue(QStringLiteral("DRDeviceSupportLevelKey")))
        show(OSSupportText, support->value() == QLatin1String("DRDeviceSupportLevelAppleShipping") ? tr("YES") : tr("beta"));
    if (const CFStringRef vendor = info->stringValue(QStringLiteral("DRDeviceVendorNameKey")))
        show(ManufacturerText, vendor->value());
    // Without this dictionary the four capability fields keep their earlier text.
    if (const CFDictionaryRef capabilities = info->dictionaryValue(QStringLiteral("DRDeviceWriteCapabilitiesKey"))) {
        show(UnderrunText, stringFromCFBool(capabilities->booleanValue(QStringLiteral("DRDeviceCanUnderrunProtectCDKey"))));
        show(WriteCapableText, stringFromCFBool(capabilities->booleanValue(QStringLiteral("DRDeviceCanWriteCDKey"))));
        show(WriteCDRText, stringFromCFBool(capabilities->booleanValue(QStringLiteral("DRDeviceCanWriteCDRKey"))));
        show(WriteCDRWText, stringFromCFBool(capabilities->booleanValue(QStringLiteral("DRDeviceCanWriteCDRWKey"))));
    }
    // The no-access flag takes precedence over a recorded access problem; with neither, the note
    // is cleared and hidden.
    const CFBooleanRef noAccess = info->booleanValue(QStringLiteral("KestrowDeviceNoAccessKey"));
    if (noAccess && noAccess->value()) {
        const CFStringRef node = info->stringValue(QStringLiteral("KestrowDeviceNodeKey"));
        const CFStringRef group = info->stringValue(QStringLiteral("KestrowDeviceNodeGroupKey"));
        // Falls back to "this burner" when the node is missing, and to an empty group, which
        // selects the ask-your-administrator text.
        AccessText->setText(noAccessText(node ? node->value() : tr("this burner"), group ? group->value() : QString()));
        AccessText->show();
    } else if (const CFStringRef problem = info->stringValue(QStringLiteral("KestrowDeviceAccessProblemKey"))) {
        // Why the burner could not be acquired the last time it was chosen.
        AccessText->setText(problem->value());
        AccessText->show();
    } else {
        // Cleared as well as hidden, so a refill for a burner without a problem does not carry
        // over the previous burner's note.
        AccessText->clear();
        AccessText->hide();
    }
}

void BurnerInfoWindow::closeEvent(QCloseEvent* event)
{
    // Only an accepted close releases the static pointer, so a ShowInfo() that runs before the
    // deferred delete builds a new sheet instead of reusing the one going away.
    QDialog::closeEvent(event);
    // Closing deletes the sheet later; the next showing makes a new one.
    if (event->isAccepted() && theWindow() == this)
        theWindow().clear();
}
