/*
 * Builds the modal confirmation dialog and the two Globals::ShowWarningDialog functions that use
 * it. The constructor lays out an icon, a message label, the check box and two buttons on an
 * AnchoredLayout at DesignSize. Setup or SetupList then resizes and centres the dialog and stores
 * the key, and this must happen before exec. Every way of closing it goes through Answer, which
 * saves the key as silenced when the visible box is ticked, sets ReturnValue, and accepts or
 * rejects. Each Globals function first looks up the key in the settings root and returns true
 * without showing anything when it is set.
 */
#include "dialogs/warningdialog.h"

#include "settings/xmlmodule.h"
#include "widgets/anchoredlayout.h"
#include "widgets/cresizecanvas.h"
#include "widgets/dialogsupport.h"
#include "widgets/globalpictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace
{

// This is the one key whose warning cannot be silenced. Setup, SetupList and Answer all compare
// against it to hide the check box and to skip saving.
const QString NoWarningKey = QStringLiteral("NoWarning");

} // namespace

WarningDialog::WarningDialog(QWidget* parent)
    : QDialog(parent)
{
    using A = AnchoredLayout::Anchor;
    setObjectName(QStringLiteral("WarningDialog"));
    setWindowTitle(tr("Warning"));
    setModal(true);
    setFont(Dialogs::systemFont(12));
    // The dialog starts at DesignSize, the same size the anchored bounds below are given for.
    // Setup and SetupList replace this size later.
    setFixedSize(DesignSize);
    m_layout = new AnchoredLayout(this, DesignSize);

    Canvas1 = new CResizeCanvas(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setAccessibleName(tr("Caution"));
    Canvas1->onSetPicture([] {
        return Globals::CDIcon_red();
    });
    Canvas1->onNewPaint([this](QPainter& g) {
        Canvas1->DrawCautionIcon(g);
    });
    m_layout->place(Canvas1, {20, 14, 64, 64}, A::Left | A::Top);

    StaticText1 = new QLabel(tr("Label:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The message is anchored on all four sides, unlike the other controls, so it is the control
    // that follows changes of the dialog's size in both directions.
    m_layout->place(StaticText1, {96, 14, 440, 176}, A::Left | A::Top | A::Right | A::Bottom);

    DontShowCheckbox = new QCheckBox(tr("Don't show this again"), this);
    DontShowCheckbox->setObjectName(QStringLiteral("DontShowCheckbox"));
    m_layout->place(DontShowCheckbox, {20, 202, 157, 20}, A::Bottom);

    PushButton1 = new QPushButton(tr("Do It"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    // Auto-default is off on both buttons so that Return goes to "Do It" whichever button has the
    // focus.
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    m_layout->place(PushButton1, {467, 202, 69, 20}, A::Right | A::Bottom);

    PushButton2 = new QPushButton(tr("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setAutoDefault(false);
    m_layout->place(PushButton2, {380, 202, 69, 20}, A::Right | A::Bottom);

    // Both buttons go through Answer, so a ticked box is saved whichever one is clicked.
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        Answer(true);
    });
    connect(PushButton2, &QPushButton::clicked, this, [this] {
        Answer(false);
    });
}

void WarningDialog::Setup(const QString& message, qint32 width, qint32 height, const QString& key)
{
    const QSize size(width, height);
    setFixedSize(size);
    const QRect screen = Dialogs::mainScreenGeometry();
    // The offset from centredOnScreen is added to the screen's top-left, so the dialog is also
    // centred on a main screen that is not at the origin.
    setGeometry(QRect(screen.topLeft() + Dialogs::centredOnScreen(screen.size(), size), size));
    StaticText1->setText(message);
    MyKey = key;
    DontShowCheckbox->setVisible(key != NoWarningKey);
}

void WarningDialog::SetupList(const QString& message, const QStringList& lines, const QString& key)
{
    using A = AnchoredLayout::Anchor;
    // The list is made on the first call only. A second SetupList on the same dialog reuses it and
    // just replaces its lines.
    if (!NamesList) {
        NamesList = new QListWidget(this);
        NamesList->setObjectName(QStringLiteral("NamesList"));
        NamesList->setAccessibleName(tr("Names"));
        NamesList->setSelectionMode(QAbstractItemView::NoSelection);
        NamesList->setFocusPolicy(Qt::StrongFocus);
        NamesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        NamesList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab goes from the list to the check box and the buttons.
        setTabOrder(NamesList, DontShowCheckbox);
    }
    NamesList->clear();
    NamesList->addItems(lines);
    NamesList->show();
    StaticText1->setText(message);
    MyKey = key;
    DontShowCheckbox->setVisible(key != NoWarningKey);

    // The design's margins: the text at 96 from the left and 20 from the
    // right, 14 from the top; 52 under it for the buttons' row.
    constexpr int left = 96;
    constexpr int right = 20;
    constexpr int top = 14;
    constexpr int gap = 8;
    constexpr int bottom = 52;
    const QRect screen = Dialogs::mainScreenAvailableGeometry();
    // most is the screen's free area less ScreenMargin on every side, but never smaller than
    // DesignSize, so each clamp below has low <= high. For a free area of 1920x1040 it is
    // 1840x960.
    const QSize most = (screen.size() - QSize(2 * ScreenMargin, 2 * ScreenMargin)).expandedTo(DesignSize);

    const int frame = 2 * NamesList->frameWidth();
    const int scrollBar = NamesList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, NamesList);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, NamesList->fontMetrics().horizontalAdvance(line));
    // Room for the widest line beside a scroll bar, in the item's margins.
    const int listWidth = widest + frame + scrollBar + 12;
    const int width = std::clamp(left + listWidth + right, DesignSize.width(), most.width());
    const int textWidth = width - left - right;
    const int headingHeight = StaticText1->heightForWidth(textWidth);
    const int rowHeight = std::max(NamesList->sizeHintForRow(0), NamesList->fontMetrics().height());
    // Room for a horizontal scroll bar is added only when the list needs more width than the text
    // column, the case where it scrolls sideways.
    const int listHeight = static_cast<int>(lines.size()) * rowHeight + frame + (listWidth > textWidth ? scrollBar : 0);
    // The height is clamped like the width. With many lines it stops at most.height(), and the
    // list scrolls.
    const int height = std::clamp(top + headingHeight + gap + listHeight + bottom, DesignSize.height(), most.height());

    const QSize size(width, height);
    setFixedSize(size);
    setGeometry(QRect(screen.topLeft() + Dialogs::centredOnScreen(screen.size(), size), size));
    // The message keeps its height; the list takes the rest and scrolls.
    // Bounds are given for the design size and stretch with the dialog.
    const int listTop = top + headingHeight + gap;
    // designWidth is the text column at DesignSize (440), not at the computed width. The heading's
    // height, by contrast, is measured at textWidth and placed as it is, because the heading has
    // no bottom anchor.
    const int designWidth = DesignSize.width() - left - right;
    m_layout->place(StaticText1, {left, top, designWidth, headingHeight}, A::Left | A::Top | A::Right);
    m_layout->place(NamesList, {left, listTop, designWidth, DesignSize.height() - listTop - bottom}, A::Left | A::Top | A::Right | A::Bottom);
}

void WarningDialog::Answer(bool value)
{
    // Both answers silence the warning when the box is ticked: from then on
    // it is answered with true.
    if (DontShowCheckbox->isChecked() && !DontShowCheckbox->isHidden() && MyKey != NoWarningKey)
        XMLModule::XMLRoot()->SetBooleanValue(MyKey, true);
    // After exec returns, the Globals functions read their answer from ReturnValue, not from
    // exec's return code.
    ReturnValue = value;
    if (value)
        QDialog::accept();
    else
        QDialog::reject();
}

void WarningDialog::reject()
{
    // Escape and the close box are routed through Answer instead of QDialog's own reject, so a
    // ticked box is saved for them too.
    Answer(false);
}

namespace Globals
{

bool ShowWarningDialog(const QString& message, qint32 width, qint32 height, const QString& key)
{
    // The key is read with a default of false, so a key that was never stored shows the dialog.
    if (XMLModule::XMLRoot()->getBooleanValue(key, false))
        return true;

    // Made without a parent: whatever window was in front may be closed by a
    // notification while the user reads this.
    WarningDialog dialog;
    dialog.Setup(message, width, height, key);
    dialog.exec();
    return dialog.ReturnValue;
}

bool ShowWarningDialog(const QString& message, const QStringList& lines, const QString& key)
{
    if (XMLModule::XMLRoot()->getBooleanValue(key, false))
        return true;

    // The list version is also made without a parent, for the same reason as above.
    WarningDialog dialog;
    dialog.SetupList(message, lines, key);
    dialog.exec();
    return dialog.ReturnValue;
}

} // namespace Globals
