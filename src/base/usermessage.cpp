/*
 * Keeps one process-wide message handler. It is replaced by setHandler and called by show, and the
 * text goes to qWarning while the handler is empty.
 */
#include "base/usermessage.h"

#include <QDebug>

namespace UserMessage
{

namespace
{
Handler& currentHandler()
{
    // A default-constructed std::function is empty, so no handler is installed until setHandler is
    // called.
    static Handler handler;
    return handler;
}
} // namespace

void show(const QString& text)
{
    if (const Handler& handler = currentHandler())
        handler(text);
    else
        qWarning().noquote() << text;
}

Handler setHandler(Handler handler)
{
    // The old handler is moved out before the new one is assigned, so the caller gets it back
    // intact, including an empty one.
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace UserMessage
