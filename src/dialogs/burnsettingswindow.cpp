/*
 * Builds the burn settings sheet and turns what the user picks into a BurnSettingsChoice. The
 * constructor places every control at a fixed spot, loads the remembered boxes and the speed from
 * the settings root, and connects each change so it is written straight back. The speed popup gets
 * one item per entry of the disc's speed list, so an item's index is that entry's position.
 * Ticking the update box starts a numbered estimate round; OK stays disabled until the answer of
 * the current round arrives. Run keeps one sheet in a guarded static pointer, blocks in exec, and
 * reads Choice before it hides the sheet and deletes it later.
 */
#include "dialogs/burnsettingswindow.h"

#include "base/formatbytes.h"
#include "settings/xmlmodule.h"
#include "widgets/dialogsupport.h"
#include "widgets/popupmenu.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace
{

// A QPointer nulls itself when the sheet is destroyed, so a sheet that went away with its parent
// no longer blocks the next Run.
QPointer<BurnSettingsWindow>& theSheet()
{
    static QPointer<BurnSettingsWindow> sheet;
    return sheet;
}

} // namespace

BurnSettingsWindow::BurnSettingsWindow(QWidget* parent, CFArrayRef burnSpeeds, bool mediaIsDVD, float speed1x, UpdateEstimator estimator)
    : QDialog(parent)
    , m_burnSpeeds(std::move(burnSpeeds))
    , m_mediaIsDVD(mediaIsDVD)
    , m_speed1x(speed1x)
    , m_estimator(std::move(estimator))
{
    setObjectName(QStringLiteral("BurnSettingsWindow"));
    setWindowTitle(tr("Burn Settings"));
    setWindowModality(Qt::WindowModal);
    setFont(Dialogs::systemFont(12));
    // The designed 310 x 237, grown below for the update box's figure.
    setFixedSize(310, 246);

    StaticText1 = new QLabel(tr("Burn Speed:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 14, 85, 20);
    Dialogs::fitFontToWidth(StaticText1);

    // The two designed items stay when the speed list is null, because BuildSpeedPopup then
    // returns without clearing.
    SpeedPopup = new PopupMenu(this);
    SpeedPopup->setObjectName(QStringLiteral("SpeedPopup"));
    SpeedPopup->setAccessibleName(tr("Burn Speed"));
    SpeedPopup->addItem(QStringLiteral("1x"));
    SpeedPopup->addItem(QStringLiteral("max"));
    SpeedPopup->setGeometry(100, 14, 73, 20);

    VerifyBox = makeRememberedBox(QStringLiteral("VerifyBox"), tr("Verify after burn."), {36, 46, 173, 20}, QStringLiteral("Verify"), true);
    EjectCheckbox = makeRememberedBox(QStringLiteral("EjectCheckbox"), tr("Eject when done."), {36, 78, 173, 20}, QStringLiteral("Eject"), true);
    TestBox = makeRememberedBox(QStringLiteral("TestBox"), tr("Test only, don't burn."), {36, 110, 173, 20}, QStringLiteral("TestBurn"), false);

    FinalizeBox = new QCheckBox(tr("Finalize Disk After This Burn"), this);
    FinalizeBox->setObjectName(QStringLiteral("FinalizeBox"));
    FinalizeBox->setGeometry(36, 147, 199, 20);
    fitWidthToCaption(FinalizeBox);

    UpdateBox = makeRememberedBox(QStringLiteral("UpdateBox"), tr("Only new and changed files"), {36, 172, 250, 20}, QStringLiteral("UpdateBurn"), false);
    UpdateText = new QLabel(this);
    UpdateText->setObjectName(QStringLiteral("UpdateText"));
    UpdateText->setFont(Dialogs::systemFont(10));
    UpdateText->setGeometry(20, 224, 270, 16);
    UpdateText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    PushButton1 = new QPushButton(tr("Cancel"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setAutoDefault(false);
    PushButton1->setGeometry(140, 197, 69, 20);

    OKButton = new QPushButton(tr("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAutoDefault(false);
    OKButton->setDefault(true);
    OKButton->setGeometry(221, 197, 69, 20);

    connect(OKButton, &QPushButton::clicked, this, [this] {
        Answer(true);
    });
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        Answer(false);
    });

    connect(UpdateBox, &QCheckBox::toggled, this, &BurnSettingsWindow::UpdateBox_Action);
    // The box was ticked from the settings before this connect, so toggled never fired for that;
    // the direct call sets the figure line and OK for the remembered state.
    UpdateBox_Action();

    // This runs before the Change connect below, so filling the popup and choosing the remembered
    // item writes nothing back to the settings.
    SpeedPopup_Open();
    connect(SpeedPopup, &PopupMenu::Change, this, &BurnSettingsWindow::SpeedPopup_Change);

    // A disc that takes one session only is closed by its burn.
    if (m_mediaIsDVD) {
        FinalizeBox->setChecked(true);
        FinalizeBox->setEnabled(false);
    } else {
        FinalizeBox->setEnabled(true);
    }
}

// room is 310 - 36 - 12 = 262 for the boxes at x 36. A box never shrinks below its designed width:
// FinalizeBox at 199 with a size hint of 230 becomes 230, and with a hint of 300 it is capped at
// 262.
void BurnSettingsWindow::fitWidthToCaption(QCheckBox* box) const
{
    // A caption longer than the designed width (a translation) takes the
    // room up to the window's right margin; English fits as designed.
    const int room = width() - box->x() - 12;
    box->resize(std::max(box->width(), std::min(box->sizeHint().width(), room)), box->height());
}

QCheckBox* BurnSettingsWindow::makeRememberedBox(const QString& name, const QString& caption, QRect bounds, const QString& key, bool defaultValue)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    box->setGeometry(bounds);
    fitWidthToCaption(box);
    // The box is ticked before the toggled connect below, so loading a value never writes it back.
    box->setChecked(XMLModule::XMLRoot()->getBooleanValue(key, defaultValue));
    connect(box, &QCheckBox::toggled, this, [key](bool checked) {
        XMLModule::XMLRoot()->SetBooleanValue(key, checked);
    });
    return box;
}

QString BurnSettingsWindow::SpeedItemText(double kilobytesPerSecond, float speed1x)
{
    // The check also catches NaN, which would otherwise pass through trunc and format as a
    // non-number.
    const double s = std::isfinite(kilobytesPerSecond) ? kilobytesPerSecond : 0.0;
    // CD 1x is 176.4 = 882 / 5 kilobytes per second. Dividing s * 5 by 882
    // keeps exact multiples exact, so 7056 (40 x 176.4) is 40 before the +1,
    // where s / 176.4 in binary floating point could land just below it.
    const double n = speed1x > kDRDeviceBurnSpeedCD1x ? std::trunc(s / double(speed1x)) : std::trunc(s * 5.0 / 882.0) + 1.0;
    // + 0.0 turns a negative zero into zero, so it never reads "-0x".
    return QString::number(n + 0.0, 'f', 0) + QLatin1Char('x');
}

void BurnSettingsWindow::BuildSpeedPopup()
{
    if (!m_burnSpeeds)
        return;
    SpeedPopup->clear();
    // One item per entry, so that an item's index is the entry's position in
    // the list, which the burn uses to pick the speed.
    for (const CFObjectRef& entry : m_burnSpeeds->values()) {
        // cf_cast answers null for an entry that is not a CFNumber; that entry still gets an item,
        // so the indexes of the entries after it stay right.
        const CFNumberRef number = cf_cast<CFNumber>(entry);
        SpeedPopup->addItem(SpeedItemText(number ? number->toDouble() : 0.0, m_speed1x));
    }
}

void BurnSettingsWindow::SpeedPopup_Open()
{
    BuildSpeedPopup();
    const QString remembered = XMLModule::XMLRoot()->GetStringValue(QStringLiteral("Speed"), QStringLiteral("max"));
    // The fallback, the last item, is the highest index in the list.
    if (!Globals::SetupPopup(SpeedPopup, remembered)) {
        // Quietly: the remembered speed stays stored for the disc that offers it.
        SpeedPopup->setCurrentIndex(SpeedPopup->count() - 1);
    }
}

void BurnSettingsWindow::SpeedPopup_Change()
{
    // A popup with no items has index -1, and then nothing is stored.
    if (SpeedPopup->currentIndex() >= 0)
        XMLModule::XMLRoot()->SetStringValue(QStringLiteral("Speed"), SpeedPopup->currentText());
}

BurnSettingsChoice BurnSettingsWindow::Choice() const
{
    BurnSettingsChoice choice;
    choice.Continue = Continue;
    choice.SpeedIndex = SpeedPopup->currentIndex();
    choice.Verify = VerifyBox->isChecked();
    choice.Eject = EjectCheckbox->isChecked();
    choice.Test = TestBox->isChecked();
    choice.Finalize = FinalizeBox->isChecked();
    choice.Update = UpdateBox->isChecked();
    // An estimate from an earlier round is never kept, because UpdateBox_Action clears m_estimated
    // before each new round. An answer that carries an error is not passed on either.
    choice.Estimated = choice.Update && m_estimated && m_estimate.error.isEmpty();
    if (choice.Estimated)
        choice.Estimate = m_estimate;
    return choice;
}

QString BurnSettingsWindow::UpdateFigureText(qint64 changedBytes, qint64 totalBytes)
{
    return tr("%1 of %2 are new or changed")
        .arg(Globals::formatBytes(static_cast<double>(changedBytes)), Globals::formatBytes(static_cast<double>(totalBytes)));
}

void BurnSettingsWindow::UpdateBox_Action()
{
    // Each tick or untick starts a new round. An answer still on its way from an earlier round
    // then fails the round test in the callback and is dropped, so unticking and ticking again
    // quickly cannot show a stale figure.
    ++m_estimateRound;
    m_estimated = false;
    // With no estimator there is nothing to wait for, so OK stays usable even with the box ticked.
    if (!UpdateBox->isChecked() || !m_estimator) {
        UpdateText->clear();
        OKButton->setEnabled(true);
        return;
    }
    UpdateText->setText(tr("Comparing with the disc..."));
    // OK waits for the figure, which the burn's fit check uses.
    OKButton->setEnabled(false);
    // The estimator answers later; self turns null if the sheet is gone by then, so the callback
    // never reaches a deleted window.
    QPointer<BurnSettingsWindow> self(this);
    const int round = m_estimateRound;
    m_estimator([self, round](const UpdateEstimate& estimate) {
        if (self && self->m_estimateRound == round)
            self->takeEstimate(estimate);
    });
}

void BurnSettingsWindow::takeEstimate(const UpdateEstimate& estimate)
{
    // Whether it worked or failed, the answer re-enables OK; Choice then leaves Estimated false
    // for an answer with an error.
    m_estimate = estimate;
    m_estimated = true;
    OKButton->setEnabled(true);
    if (!estimate.error.isEmpty())
        UpdateText->setText(tr("The disc could not be compared: %1").arg(estimate.error));
    else
        UpdateText->setText(UpdateFigureText(estimate.changedBytes, estimate.totalBytes));
    // The tooltip repeats the text because the line is a fixed 270 pixels wide and a long error
    // message may not fit.
    UpdateText->setToolTip(UpdateText->text());
}

void BurnSettingsWindow::Answer(bool goAhead)
{
    // Continue is set before exec returns, so Run's Choice call sees the answer.
    Continue = goAhead;
    if (goAhead)
        QDialog::accept();
    else
        QDialog::reject();
}

void BurnSettingsWindow::reject()
{
    Answer(false);
}

BurnSettingsChoice BurnSettingsWindow::Run(QWidget* parent, const CFArrayRef& burnSpeeds, bool mediaIsDVD, float speed1x, UpdateEstimator estimator)
{
    if (theSheet()) {
        theSheet()->raise();
        return {};
    }
    // Not WA_DeleteOnClose: answering hides the sheet and would delete it
    // before its values are read.
    QPointer<BurnSettingsWindow> sheet = new BurnSettingsWindow(parent, burnSpeeds, mediaIsDVD, speed1x, std::move(estimator));
    theSheet() = sheet;
    // exec runs a nested event loop, so estimate answers and settings writes still arrive. The
    // sheet may be destroyed meanwhile, which the QPointer test below catches.
    sheet->exec();
    if (!sheet)
        return {};
    const BurnSettingsChoice choice = sheet->Choice();
    // The static pointer is cleared before the sheet is deleted, so a Run that comes next makes a
    // new sheet instead of raising this one.
    theSheet().clear();
    sheet->hide();
    sheet->deleteLater();
    return choice;
}
