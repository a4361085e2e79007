/*
 * Stores every notification in two parallel lists, one for names and one for infos, which the
 * lookups walk by index. Among the status helpers, anyDone and errorCount scan every status. ended
 * and errorOf look only at the last status, and errorText and errorCode go through errorOf.
 */
#include "callbackrecorder.h"

#include "recording/drconstants.h"

#include <algorithm>

namespace TestSupport
{

void CallbackRecorder::CBGotMedia(const QString& name, const CFDictionaryRef& info)
{
    // Both lists grow before onCall runs, so the callback already finds its own notification
    // recorded.
    names.append(name);
    infos.append(info);
    if (onCall)
        onCall(name, info);
}

void CallbackRecorder::clear()
{
    names.clear();
    infos.clear();
}

QVector<CFDictionaryRef> CallbackRecorder::infosOf(const QString& name, qsizetype first) const
{
    QVector<CFDictionaryRef> list;
    // Starting at `first` skips earlier notifications; passing a names.size() saved before an
    // action keeps only what came after it.
    for (qsizetype i = first; i < names.size(); ++i)
        if (names.at(i) == name)
            list.append(infos.at(i));
    return list;
}

CFDictionaryRef CallbackRecorder::lastInfoOf(const QString& name) const
{
    const qsizetype i = names.lastIndexOf(name);
    // lastIndexOf searches from the end, so the most recent match wins; -1 means none, giving
    // null.
    return i >= 0 ? infos.at(i) : nullptr;
}

QString stateOf(const CFDictionaryRef& status)
{
    const CFStringRef s = status ? status->stringValue(kDRStatusStateKey) : nullptr;
    return s ? s->value() : QString();
}

bool ended(const QVector<CFDictionaryRef>& statuses)
{
    // Only the final status decides, and an empty list never counts as ended.
    return !statuses.isEmpty() && (stateOf(statuses.last()) == kDRStatusStateDone || statuses.last()->containsKey(kDRErrorStatusKey));
}

bool anyDone(const QVector<CFDictionaryRef>& statuses)
{
    return std::any_of(statuses.begin(), statuses.end(), [](const CFDictionaryRef& s) {
        return stateOf(s) == kDRStatusStateDone;
    });
}

CFDictionaryRef errorOf(const QVector<CFDictionaryRef>& statuses)
{
    return statuses.isEmpty() ? nullptr : statuses.last()->dictionaryValue(kDRErrorStatusKey);
}

QString errorText(const QVector<CFDictionaryRef>& statuses)
{
    const CFDictionaryRef error = errorOf(statuses);
    const CFStringRef text = error ? error->stringValue(kDRErrorStatusErrorStringKey) : nullptr;
    return text ? text->value() : QString();
}

quint32 errorCode(const QVector<CFDictionaryRef>& statuses)
{
    const CFDictionaryRef error = errorOf(statuses);
    const CFNumberRef code = error ? error->numberValue(kDRErrorStatusErrorKey) : nullptr;
    // The 64-bit number keeps only its low 32 bits, so -1 becomes 0xFFFFFFFF.
    return code ? static_cast<quint32>(code->toInt64()) : 0;
}

int errorCount(const QVector<CFDictionaryRef>& statuses)
{
    return static_cast<int>(std::count_if(statuses.begin(), statuses.end(), [](const CFDictionaryRef& s) {
        return s->containsKey(kDRErrorStatusKey);
    }));
}

} // namespace TestSupport
