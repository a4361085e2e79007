/*
 * Builds the burn status sheet's details line from raw byte and speed figures. Each figure is
 * checked with known(), and only the parts that can be formed are collected and joined with a
 * spaced middle dot. The dictionary overload only extracts the three numbers. A missing key or a
 * null dictionary turns into -1, so that part drops out.
 */
#include "mainwindow/burndetails.h"

#include "base/formatbytes.h"
#include "recording/drconstants.h"

#include <QCoreApplication>

#include <cmath>

namespace BurnDetails
{

namespace
{

bool known(double x)
{
    // Negative values mark an unknown, so the -1 from number() fails here, as do NaN and infinity.
    return std::isfinite(x) && x >= 0;
}

QString duration(qint64 seconds)
{
    // For example, 3725 seconds gives h=1, m=2, s=5, shown as 1:02:05. 65 seconds gives 1:05, with
    // the minutes left unpadded.
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

double number(const CFDictionaryRef& status, const QString& key)
{
    const CFNumberRef n = status ? status->numberValue(key) : nullptr;
    return n ? n->toDouble() : -1;
}

} // namespace

QString Text(double bytesWritten, double bytesTotal, double speedKBps, float speed1x)
{
    QStringList parts;
    // The written figure is clamped to the total for display, so an overshoot of 710 MB against
    // 700 MB still reads "700 MB of 700 MB".
    if (known(bytesWritten) && known(bytesTotal) && bytesTotal > 0)
        parts << QCoreApplication::translate("BurnDetails", "%1 of %2")
                     .arg(Globals::formatBytes(std::min(bytesWritten, bytesTotal)), Globals::formatBytes(bytesTotal));
    else if (known(bytesWritten))
        parts << QCoreApplication::translate("BurnDetails", "%1 written").arg(Globals::formatBytes(bytesWritten));
    if (known(speedKBps)) {
        // A zero or negative 1x speed falls back to the CD constant, which also keeps the division
        // below from dividing by zero.
        const double oneX = speed1x > 0 ? double(speed1x) : double(kDRDeviceBurnSpeedCD1x);
        parts << QString::number(speedKBps / oneX, 'f', 1) + u'x';
        if (speedKBps > 0 && known(bytesWritten) && known(bytesTotal) && bytesTotal > 0) {
            // Negative remainders become 0. For example, 1,000,000 bytes left at 1385 kB/s is
            // about 0.72 s, which rounds up to 1 and shows as 0:01.
            const double left = std::max(0.0, bytesTotal - bytesWritten);
            // Whole seconds, rounded up, so the line reaches 0:00 only at the end.
            parts << QCoreApplication::translate("BurnDetails", "%1 left").arg(duration(static_cast<qint64>(std::ceil(left / (speedKBps * 1000)))));
        }
    }
    return parts.join(QStringLiteral("  \u00b7  "));
}

QString Text(const CFDictionaryRef& status, float speed1x)
{
    return Text(number(status, kKestrowStatusBytesWrittenKey),
                number(status, kKestrowStatusBytesTotalKey),
                number(status, kKestrowStatusCurrentSpeedKey),
                speed1x);
}

} // namespace BurnDetails
