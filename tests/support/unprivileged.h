#pragma once

// Permission cases (a folder that may not be read or written, a device node
// that may not be opened) mean nothing to a process that gets past file
// permissions, as root does. Such a case starts with
//
//     KESTROW_RUN_UNPRIVILEGED();
//
// When this process is an ordinary user, that does nothing and the case goes
// on here. When it is root, the case (its function and data row) runs again
// in a child process of this test executable as the user nobody (setpriv
// --reuid --regid --clear-groups, util-linux), with a HOME, XDG folders and
// TMPDIR of its own that belong to nobody, and its outcome is this case's:
// its output is the failure message. The case skips, saying why, only where
// privileges cannot be dropped: a user who is not root but gets past file
// permissions all the same, no user nobody, no setpriv, or a system that
// refuses the change of user (a user namespace without nobody in it).
//
// Main thread only; blocks (without running the event loop) until the child
// ends, at most two minutes. The child's folders are made and removed by
// this process.

#include <QString>
#include <QTest>

namespace TestSupport
{

// Whether this process gets past file permissions: root, or a user with
// CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH in its effective set.
bool bypassesFilePermissions();

struct UnprivilegedRun {
    enum Outcome {
        Passed,
        Failed,
        Skipped,
        // Privileges could not be dropped; `output` says why.
        Impossible
    };
    Outcome outcome = Impossible;
    // What the child printed, or why it could not run.
    QString output;
};

// Runs the current test function and data row in a child process as nobody.
UnprivilegedRun rerunAsNobody();

} // namespace TestSupport

#define KESTROW_RUN_UNPRIVILEGED()                                                                                                                             \
    do {                                                                                                                                                       \
        if (TestSupport::bypassesFilePermissions()) {                                                                                                          \
            const TestSupport::UnprivilegedRun kestrowRun_ = TestSupport::rerunAsNobody();                                                                     \
            if (kestrowRun_.outcome == TestSupport::UnprivilegedRun::Impossible || kestrowRun_.outcome == TestSupport::UnprivilegedRun::Skipped)               \
                QSKIP(qPrintable(kestrowRun_.output));                                                                                                         \
            QVERIFY2(kestrowRun_.outcome == TestSupport::UnprivilegedRun::Passed, qPrintable(kestrowRun_.output));                                             \
            return;                                                                                                                                            \
        }                                                                                                                                                      \
    } while (false)
