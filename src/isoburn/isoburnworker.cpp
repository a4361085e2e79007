#include "isoburn/isoburnworker.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace IsoburnWorker
{

namespace
{
struct Worker {
    QThread thread;
    QObject context; // lives on the worker thread; tasks are queued calls on it
};

QMutex workerMutex;
Worker* theWorker = nullptr;
// Set once the application object has gone: tasks then run at once on the
// caller's thread, the only one left (device objects released at exit).
bool stopped = false;
std::atomic<int> statusDelay{0};
std::atomic<int> readDelay{0};

void stopWorker()
{
    Worker* w = nullptr;
    {
        QMutexLocker lock(&workerMutex);
        w = theWorker;
    }
    if (!w)
        return;
    // Every task queued so far runs first (releasing drives), then the
    // thread ends.
    QMetaObject::invokeMethod(
        &w->context,
        [w] {
            w->thread.quit();
        },
        Qt::QueuedConnection);
    w->thread.wait();
    {
        QMutexLocker lock(&workerMutex);
        theWorker = nullptr;
        stopped = true;
    }
    // The context's thread has ended: it may be deleted from here. A task
    // posted after the quit is dropped with it, outside the lock, so that
    // what it held may post again (and run at once).
    delete w;
}

Worker& worker()
{
    QMutexLocker lock(&workerMutex);
    if (!theWorker) {
        stopped = false;
        theWorker = new Worker;
        theWorker->thread.setObjectName(QStringLiteral("kestrow burner"));
        theWorker->context.moveToThread(&theWorker->thread);
        theWorker->thread.start();
        if (QCoreApplication::instance())
            qAddPostRoutine(stopWorker);
    }
    return *theWorker;
}
} // namespace

void post(std::function<void()> task)
{
    {
        QMutexLocker lock(&workerMutex);
        if (stopped) {
            lock.unlock();
            task();
            return;
        }
    }
    Worker& w = worker();
    QMetaObject::invokeMethod(&w.context, std::move(task), Qt::QueuedConnection);
}

void toMain(QObject* context, std::function<void()> task)
{
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

void deleteOnOwnThread(QObject* object)
{
    if (!object)
        return;
    if (object->thread() == QThread::currentThread() || !object->thread()->isRunning())
        delete object;
    else
        object->deleteLater();
}

bool isWorkerThread()
{
    QMutexLocker lock(&workerMutex);
    return theWorker && QThread::currentThread() == &theWorker->thread;
}

void waitForIdle()
{
    QSemaphore done;
    post([&done] {
        done.release();
    });
    done.acquire();
}

void setSlowDeviceDelays(int statusReadMs, int readPer8MiBMs)
{
    statusDelay = statusReadMs;
    readDelay = readPer8MiBMs;
}

int statusReadDelayMs()
{
    return statusDelay;
}

int readDelayMsPer8MiB()
{
    return readDelay;
}

} // namespace IsoburnWorker
