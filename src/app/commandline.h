#pragma once

// The command line, read before the application object exists: "--help" and
// "--version" print and end the program without a window and without
// touching the settings; anything else the program does not know ends it with
// a message and exit status 2. Options the Qt platform itself reads
// ("-platform offscreen", "-style Fusion", ...) are left to it.
//
// Needs no QCoreApplication; keeps no state. Its texts are in the
// language of the translators installed, English without any.

#include <QString>
#include <QStringList>

namespace CommandLine
{

// Exit statuses: 0 done (or the program ran and quit normally), 2 a command
// line the program does not understand.
inline constexpr int UsageError = 2;

struct Outcome {
    enum class Action {
        Run, // start the program
        Print, // print `text` on standard output and exit with status 0
        Refuse, // print `text` on standard error and exit with UsageError
    };
    Action action = Action::Run;
    QString text;
};

// The version the program reports ("Kestrow 4.0").
[[nodiscard]] QString versionText();

// What to do for these arguments (the first one is the program's name).
[[nodiscard]] Outcome read(const QStringList& arguments);

} // namespace CommandLine
