#pragma once

// The program's texts in the desktop's language. English is the source
// language: with an English, C or unknown language no translator is
// installed and every text is shown as written in the code.

#include <QLocale>

class QCoreApplication;

namespace Translation
{

// The first of the system's user-interface languages (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, in Qt's order) that Kestrow has a translation for;
// QLocale::C when that comes after English or there is none.
[[nodiscard]] QLocale chosenLanguage(const QStringList& uiLanguages);

// Installs Kestrow's translation and Qt's own (standard buttons, file
// dialogs) for the system's languages in the application object, parented to
// it. Call before any window, menu or message is built: a text made before
// stays in English. Answers the language installed, QLocale::C for none.
QLocale install(QCoreApplication* app);

} // namespace Translation
