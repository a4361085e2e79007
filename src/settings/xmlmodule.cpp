/*
 * Keeps the settings module's process-wide state in function-local statics: the root node, the
 * line end, the text writer's indent and a path that must not be written over. It also wraps
 * CXML's file reading and writing. XMLLoadPreferences reads the file, and when it cannot be read
 * whole it renames the file aside and tells the user. If that rename fails, it records the path,
 * and XMLSave then refuses that path. The escapes swap angle brackets for numeric character
 * references and back.
 */
#include "settings/xmlmodule.h"

#include "base/usermessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace XMLModule
{

CXMLRef& XMLRoot()
{
    // Created on first use and shared by every caller through the returned reference.
    static CXMLRef root = std::make_shared<CXML>();
    return root;
}

QString& XMLeol()
{
    static QString eol(QChar(13));
    return eol;
}

qint32& XMLIndent()
{
    static qint32 indent = 0;
    return indent;
}

CXMLRef XMLLoad(const QString& path)
{
    auto root = std::make_shared<CXML>();
    // The read's outcome is not checked here; a root comes back either way.
    root->loadFromFile(path, nullptr);
    return root;
}

namespace
{
// A settings file that could not be read and could not be kept aside either:
// writing over it would destroy the only copy.
QString& keptInPlace()
{
    static QString path;
    return path;
}

bool moveAside(const QString& from, const QString& to)
{
    // QFile::rename does not replace an existing file, so an old target is removed first. The move
    // fails if that removal fails.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::rename(from, to);
}
} // namespace

QString DamagedPath(const QString& path)
{
    return path + QLatin1String(".damaged");
}

CXMLRef XMLLoadPreferences(const QString& path)
{
    auto root = std::make_shared<CXML>();
    QString problem;
    const CXML::FileRead read = root->readFile(path, nullptr, &problem);
    // A missing file or a file read whole needs nothing kept aside.
    if (read == CXML::FileRead::Missing || read == CXML::FileRead::Whole)
        return root;

    const QString damaged = DamagedPath(path);
    const QString keptName = QFileInfo(damaged).fileName();
    const bool kept = moveAside(path, damaged);
    // The absolute form lets XMLSave recognise the path however a later caller spells it.
    if (!kept)
        keptInPlace() = QFileInfo(path).absoluteFilePath();
    const QString started = read == CXML::FileRead::Incomplete ? QCoreApplication::translate("XMLModule", "Kestrow starts with the settings it could read.")
                                                               : QCoreApplication::translate("XMLModule", "Kestrow starts with its default settings.");
    const QString where = kept
        ? QCoreApplication::translate("XMLModule", "The file has been kept as \u201c%1\u201d. ").arg(keptName)
        : QCoreApplication::translate(
              "XMLModule",
              "The file could not be kept as \u201c%1\u201d, so it is left as it is and the settings of this session will not be saved. ")
              .arg(keptName);
    UserMessage::show(problem + QLatin1String("\n\n") + where + started);
    return root;
}

bool XMLSave(const QString& path, const CXMLRef& tree)
{
    if (!tree)
        return false;
    // An empty record means no path is blocked.
    if (!keptInPlace().isEmpty() && QFileInfo(path).absoluteFilePath() == keptInPlace())
        return false;
    return tree->SaveToFile(path);
}

QString XMLEscape(const QString& text)
{
    QString result = text;
    // The replacements contain no '>', so the second step never alters the first step's output.
    result.replace(QLatin1Char('<'), QLatin1String("&#60;"));
    result.replace(QLatin1Char('>'), QLatin1String("&#62;"));
    return result;
}

QString XMLUnEscape(const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("&#60;"), QLatin1String("<"));
    result.replace(QLatin1String("&#62;"), QLatin1String(">"));
    return result;
}

} // namespace XMLModule
