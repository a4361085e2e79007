#pragma once

// The burn settings sheet: burn speed, verify, eject, test, finalize and the
// update burn ("Only new and changed files"), shown window-modal over the
// main window before a burn. Speed, verify, eject, test and update are
// remembered in the settings root ("Speed", "Verify", "Eject", "TestBurn",
// "UpdateBurn") the moment they change, also when the user then cancels; the
// finalize choice is never stored, and is forced on for a disc that takes
// one session only.
//
// With the update box ticked, the sheet asks its estimator what the burn
// would really write and shows it ("12.4m of 650.2m are new or changed");
// OK waits for that answer, so the choice carries the figure.
//
// The main window uses Run(), which makes the sheet, waits for the user and
// answers the choice with the sheet already closed. The class is public for
// tests. Main thread only.

#include "discread/discreader.h"
#include "plist/cfobject.h"
#include "recording/drconstants.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class PopupMenu;
class QCheckBox;
class QLabel;
class QPushButton;

// What the sheet answers: Continue is false when the user cancelled (the
// other fields are then meaningless). SpeedIndex counts from 0 and is the
// position in the speed list of the chosen speed; -1 when the popup has no
// items (an empty speed list).
struct BurnSettingsChoice {
    bool Continue = false;
    qint32 SpeedIndex = -1;
    bool Verify = false;
    bool Eject = false;
    bool Test = false;
    bool Finalize = false;
    bool Update = false;
    // What the update burn writes, as the estimator answered; Estimated is
    // false when there was no answer (no estimator, or it failed).
    bool Estimated = false;
    UpdateEstimate Estimate;
};

// Asks what an update burn would write; the answer comes later, on the main
// thread, through the function given.
using UpdateEstimator = std::function<void(std::function<void(const UpdateEstimate&)>)>;

class BurnSettingsWindow : public QDialog
{
    Q_OBJECT
public:
    // burnSpeeds: the disc's speeds in kilobytes per second (CFNumbers), or
    // null to keep the designed items "1x" and "max". mediaIsDVD (the
    // designed name) says the disc takes this session only, and forces
    // finalize. speed1x is the disc's 1x in kilobytes per second (CD, DVD
    // or BD), for the speed items. The controls are set up from the
    // settings here (their Open events).
    BurnSettingsWindow(QWidget* parent, CFArrayRef burnSpeeds, bool mediaIsDVD, float speed1x = kDRDeviceBurnSpeedCD1x, UpdateEstimator estimator = {});

    // Shows the single sheet window-modal over parent and waits until it is
    // answered (the event loop keeps running). The sheet is closed and gone
    // when this returns. A call while a sheet is already up answers Continue
    // false; so does a sheet destroyed while waiting (its parent closed).
    [[nodiscard]] static BurnSettingsChoice
    Run(QWidget* parent, const CFArrayRef& burnSpeeds, bool mediaIsDVD, float speed1x = kDRDeviceBurnSpeedCD1x, UpdateEstimator estimator = {});

    // The figure line: "<changed> of <total> are new or changed".
    [[nodiscard]] static QString UpdateFigureText(qint64 changedBytes, qint64 totalBytes);

    // Replaces the items of SpeedPopup by one per entry of the speed list, in
    // list order; does nothing when the list is null.
    void BuildSpeedPopup();
    // The item text for a speed: at CD 1x "n x" with n = trunc(s / 176.4) + 1,
    // at DVD 1x (1385) or BD 1x (4495) n = trunc(s / 1x). A speed that is
    // not a finite number counts as 0.
    [[nodiscard]] static QString SpeedItemText(double kilobytesPerSecond, float speed1x);

    // The values as they stand, Continue included.
    [[nodiscard]] BurnSettingsChoice Choice() const;

    // Escape and the close box answer like "Cancel".
    void reject() override;

    bool Continue = false;

    QLabel* StaticText1 = nullptr;
    PopupMenu* SpeedPopup = nullptr;
    QCheckBox* VerifyBox = nullptr;
    QCheckBox* EjectCheckbox = nullptr;
    QCheckBox* TestBox = nullptr;
    QCheckBox* FinalizeBox = nullptr;
    QCheckBox* UpdateBox = nullptr;
    QLabel* UpdateText = nullptr; // what the update burn writes
    QPushButton* PushButton1 = nullptr; // "Cancel", the cancel button
    QPushButton* OKButton = nullptr; // the default button

private:
    void SpeedPopup_Open();
    void SpeedPopup_Change();
    QCheckBox* makeRememberedBox(const QString& name, const QString& caption, QRect bounds, const QString& key, bool defaultValue);
    void fitWidthToCaption(QCheckBox* box) const;
    void Answer(bool goAhead);
    void UpdateBox_Action();
    void takeEstimate(const UpdateEstimate& estimate);

    CFArrayRef m_burnSpeeds;
    bool m_mediaIsDVD;
    float m_speed1x;
    UpdateEstimator m_estimator;
    bool m_estimated = false;
    int m_estimateRound = 0; // answers of an earlier tick are dropped
    UpdateEstimate m_estimate;
};
