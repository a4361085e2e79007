/*
 * Stands in for the burn list's window: each host call that sets the scanning flag, redraws the
 * disc picture, marks the list changed or presses the burn button is appended to calls as a fixed
 * string in call order, while the volume name and scanning flag sit in plain fields a test can
 * preset or read back.
 */
#pragma once

// A BurnListHost that records what the burn list asks of its window.

#include "burnlist/burnlisthost.h"

#include <QStringList>

class RecordingHost : public BurnListHost
{
public:
    bool ScanningFolder() const override { return scanning; }
    void SetScanningFolder(bool value) override
    {
        scanning = value;
        calls << (value ? QStringLiteral("scanning on") : QStringLiteral("scanning off"));
    }
    void RedrawDiscPicture() override { calls << QStringLiteral("redraw"); }
    QString VolumeName() const override { return volumeName; }
    void SetVolumeName(const QString& name) override { volumeName = name; }
    void BurnListChanged() override { calls << QStringLiteral("changed"); }
    void DoBurnButton() override { calls << QStringLiteral("burn button"); }

    bool scanning = false;
    QString volumeName = QStringLiteral("Untitled Volume");
    // Both values of the scanning flag are logged, so a test can tell a flag set twice from one
    // set once.
    QStringList calls;
};
