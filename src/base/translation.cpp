#include "base/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translation
{

namespace
{

// The translations are compiled into the program (resource prefix /i18n).
const QString kFolder = QStringLiteral(":/i18n");
const QString kName = QStringLiteral("kestrow");

bool hasTranslation(const QLocale& locale)
{
    QTranslator probe;
    return probe.load(locale, kName, QStringLiteral("_"), kFolder);
}

} // namespace

QLocale chosenLanguage(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        const QLocale locale(name);
        // English is what the code says; a language preferred over the
        // ones translated wins even when it has no file.
        if (locale.language() == QLocale::English || locale.language() == QLocale::C)
            return QLocale::c();
        if (hasTranslation(locale))
            return locale;
    }
    return QLocale::c();
}

QLocale install(QCoreApplication* app)
{
    const QLocale locale = chosenLanguage(QLocale::system().uiLanguages());
    if (locale.language() == QLocale::C)
        return locale;
    auto* own = new QTranslator(app);
    if (!own->load(locale, kName, QStringLiteral("_"), kFolder)) {
        delete own;
        return QLocale::c();
    }
    // Qt's texts first, so that Kestrow's own win where both have one.
    auto* qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    QCoreApplication::installTranslator(own);
    return locale;
}

} // namespace Translation
