/*
 * Simulates a file-manager drop on a widget by sending three events straight to it, then reports
 * which one it refused. The same QMimeData, holding the paths as local-file URLs, travels with all
 * three, so the widget sees the same data on enter, move and drop.
 */
#include "filedrop.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace TestSupport
{

bool dropFiles(QWidget* target, const QStringList& paths, QString& why)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    // Names the first refused event in order, so a refused enter is reported even when the move
    // and drop were accepted after it.
    const QString which = !enter.isAccepted() ? QStringLiteral("drag enter") : !move.isAccepted() ? QStringLiteral("drag move") : QStringLiteral("drop");
    if (enter.isAccepted() && move.isAccepted() && dropped.isAccepted())
        return true;
    why = QStringLiteral("the %1 of %2 was not accepted").arg(which, paths.join(QStringLiteral(", ")));
    return false;
}

} // namespace TestSupport
