#pragma once

// Private to src/isoburn and src/discread: the one thread on which the
// libisoburn service makes every libburn and libisofs call (drive scan and
// grab, status and table of contents, image import, tree building, the
// write's start and end, the read-back, erase, eject). The main thread only
// posts tasks here and gets the results back as queued calls, so the window
// never waits for a drive.
//
// Tasks run one at a time, in the order posted, so calls into the libraries
// never overlap. A task must not touch a main-thread object; it hands its
// result to the main thread with toMain(). The thread starts on first use
// and is stopped when the application object goes away.

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace IsoburnWorker
{

// Runs task on the worker thread.
void post(std::function<void()> task);

// Runs task on the thread of context (a main-thread object: the main thread)
// through its event loop, unless context is destroyed first.
void toMain(QObject* context, std::function<void()> task);

// Deletes a QObject on the thread it lives on: at once when called there,
// else through that thread's event loop (deleteLater).
void deleteOnOwnThread(QObject* object);

// A shared main-thread object that worker tasks may hold: whichever thread
// lets go of it last, it is deleted on the main thread.
template<class T, class... Args>
std::shared_ptr<T> makeShared(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
        deleteOnOwnThread(object);
    });
}

// Whether the caller runs on the worker thread.
[[nodiscard]] bool isWorkerThread();

// Blocks the caller until every task posted before has run. For tests and
// benchmarks; never called by the program's main thread while it runs.
void waitForIdle();

// For tests: extra time in milliseconds that every read of the disc status
// and every 8 MiB of the read-back check take, as on a slow drive. 0 (the
// default) in the program.
void setSlowDeviceDelays(int statusReadMs, int readPer8MiBMs);
[[nodiscard]] int statusReadDelayMs();
[[nodiscard]] int readDelayMsPer8MiB();

} // namespace IsoburnWorker
