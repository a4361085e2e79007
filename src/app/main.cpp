#include "app/capplication.h"
#include "app/commandline.h"
#include "base/translation.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Read before the application object exists: --help and --version need
    // no display and must not touch the settings.
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    CommandLine::Outcome outcome = CommandLine::read(arguments);
    if (outcome.action != CommandLine::Outcome::Action::Run) {
        // Printed in the desktop's language: a bare core application (no
        // display) carries the translators while the texts are made again.
        QCoreApplication core(argc, argv);
        if (Translation::install(&core).language() != QLocale::C)
            outcome = CommandLine::read(arguments);
    }
    if (outcome.action == CommandLine::Outcome::Action::Print) {
        std::fputs(outcome.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (outcome.action == CommandLine::Outcome::Action::Refuse) {
        std::fputs(outcome.text.toLocal8Bit().constData(), stderr);
        return CommandLine::UsageError;
    }

    CApplication app(argc, argv);
    app.Open();
    return app.exec();
}
