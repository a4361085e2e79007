#pragma once

// CallbackRecorder keeps every notification a device object delivers to it,
// in the order they came; the functions below it read the burn and erase
// status dictionaries those notifications carry.
//
// The test owns the recorder and registers it itself
// (cdr.RegisterForCallback(&recorder)); it must unregister it before the
// recorder goes away, as the device object keeps only the pointer. The
// device object calls CBGotMedia on the main thread from the event loop, so
// the recorder fills up only while the test waits (QTRY_*, qWaitFor) and
// its lists may be read freely in between.

#include "burner/ccallbackinterface.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace TestSupport
{

class CallbackRecorder final : public CCallBackInterface
{
public:
    void CBGotMedia(const QString& name, const CFDictionaryRef& info) override;

    // Forgets what was recorded (onCall stays).
    void clear();
    // The infos of the notifications with this name from index `first` on.
    [[nodiscard]] QVector<CFDictionaryRef> infosOf(const QString& name, qsizetype first = 0) const;
    // The info of the latest notification with this name; null when none came.
    [[nodiscard]] CFDictionaryRef lastInfoOf(const QString& name) const;

    // Notification names and their infos, index for index.
    QStringList names;
    QVector<CFDictionaryRef> infos;
    // Called with each notification once it is recorded.
    std::function<void(const QString& name, const CFDictionaryRef& info)> onCall;
};

// The status's state (kDRStatusStateKey); empty for a null status or none.
QString stateOf(const CFDictionaryRef& status);
// Whether the statuses end in Done or in an error.
bool ended(const QVector<CFDictionaryRef>& statuses);
// Whether any of the statuses is Done.
bool anyDone(const QVector<CFDictionaryRef>& statuses);
// The error dictionary of the last status; null when it carries none.
CFDictionaryRef errorOf(const QVector<CFDictionaryRef>& statuses);
// The last status's error text; empty when there is no error.
QString errorText(const QVector<CFDictionaryRef>& statuses);
// The last status's error code as an unsigned 32-bit pattern (0 when there
// is no error).
quint32 errorCode(const QVector<CFDictionaryRef>& statuses);
// How many statuses carry an error.
int errorCount(const QVector<CFDictionaryRef>& statuses);

} // namespace TestSupport
