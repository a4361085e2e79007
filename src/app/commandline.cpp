/*
 * Decides, before any application object exists, whether the program should run, print a text or
 * refuse its command line. The Qt platform's own options are removed first, and the rest go to a
 * QCommandLineParser that knows only help and version. Help wins over version when both are given.
 * Any leftover word or unknown option becomes a refusal whose text names the program and points to
 * its help. Nothing is kept between calls, so read can be called again once translators are
 * installed.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace CommandLine
{

namespace
{

// Options that QGuiApplication and QApplication take from the command line
// themselves (see their constructors' documentation), with one dash or two:
// those followed by a value, and flags.
const QStringList kQtValueOptions = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("name"),
    QStringLiteral("geometry"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("title"),
    QStringLiteral("visual"),
    QStringLiteral("qmljsdebugger"),
};
const QStringList kQtFlags = {
    QStringLiteral("reverse"),
    QStringLiteral("widgetcount"),
    QStringLiteral("nograb"),
    QStringLiteral("dograb"),
    QStringLiteral("sync"),
};

// The arguments without the ones the Qt platform reads.
QStringList withoutQtOptions(const QStringList& arguments)
{
    // Index 0 is the program's name and is always kept. Words without a leading dash, and a bare
    // "--", pass through untouched.
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            kept.append(argument);
            continue;
        }
        // The name is taken without its one or two dashes and without any "=value", so "-style",
        // "--style" and "--style=Fusion" all look up "style".
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        // A Qt value option is dropped along with its value: "-style Fusion" loses both words,
        // while "--style=Fusion" loses only itself. When the option is the last word, the skipped
        // index lies past the end and the loop simply ends.
        if (kQtValueOptions.contains(name)) {
            if (!valueAttached)
                ++i; // its value
            continue;
        }
        // A flag given a value, such as "-reverse=1", is not Qt's form, so it is kept and the
        // parser then refuses it as unknown.
        if (kQtFlags.contains(name) && !valueAttached)
            continue;
        kept.append(argument);
    }
    return kept;
}

} // namespace

QString versionText()
{
    // KESTROW_VERSION must expand to a string literal, because it is joined to "Kestrow " at
    // compile time.
    return QStringLiteral("Kestrow " KESTROW_VERSION);
}

Outcome read(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine", "Kestrow writes files and folders to recordable discs, one session at a time."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QCoreApplication::translate("CommandLine", "Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QCoreApplication::translate("CommandLine", "Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);

    // Only the last path segment names the program in messages, so "/usr/bin/kestrow" reads
    // "kestrow". An empty argument list falls back to that same name.
    const QString program = arguments.isEmpty() ? QStringLiteral("kestrow") : arguments.first().section(QLatin1Char('/'), -1);
    const auto refuse = [&program](const QString& why) {
        return Outcome{Outcome::Action::Refuse,
                       program + QLatin1String(": ") + why + QLatin1Char('\n')
                           + QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.").arg(program) + QLatin1Char('\n')};
    };
    // parse, unlike process, neither prints nor exits. An unknown option makes it return false
    // with an errorText, which becomes the refusal.
    if (!parser.parse(withoutQtOptions(arguments)))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QCoreApplication::translate("CommandLine", "unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        // Written here rather than by QCommandLineParser::helpText(), which
        // needs an application object.
        return Outcome{Outcome::Action::Print,
                       QCoreApplication::translate("CommandLine", "Usage: %1 [options]").arg(program) + QLatin1Char('\n') + parser.applicationDescription()
                           + QLatin1String("\n\n") + QCoreApplication::translate("CommandLine", "Options:") + QLatin1String("\n  -h, --help     ")
                           + help.description() + QLatin1String("\n  -v, --version  ") + version.description() + QLatin1String("\n\n")
                           + QCoreApplication::translate("CommandLine",
                                                         "Settings are kept in ~/.config/Kestrow Preferences, running numbers of volume\n"
                                                         "names in ~/.config/Kestrow Database, and the disc of the disc-image burner in\n"
                                                         "~/Documents/Kestrow Disc Image.iso. See kestrow(1).\n")};
    }
    // Reached only when help is not set, so "-h -v" prints the help.
    if (parser.isSet(version))
        return Outcome{Outcome::Action::Print, versionText() + QLatin1Char('\n')};
    // A default Outcome is Action::Run with empty text.
    return {};
}

} // namespace CommandLine
