// CXML's strings and files: which form the first characters or bytes show,
// reading a settings file (and refusing bytes that are not one), and the
// atomic save that leaves the old file as it was on any failure.

#include "settings/cxml.h"

#include "base/usermessage.h"
#include "plist/propertylist.h"
#include "settings/xmlmodule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstring>

namespace
{

// Whether file bytes that are not a property list are noise rather than the
// text form: a NUL byte anywhere, or at least a third of the bytes invalid
// UTF-8 or control characters other than tab, line feed and carriage return.
// A text file written in a legacy 8-bit encoding has such bytes only in a few
// of its values; random bytes have them in about six of ten.
bool isBinaryNoise(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (std::memchr(data, 0, size_t(size)))
        return true;
    qsizetype suspect = 0;
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                ++suspect;
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 if none.
        qsizetype length = 0;
        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef)
            length = 3;
        else if (c >= 0xf0 && c <= 0xf4)
            length = 4;
        for (qsizetype k = 1; k < length; ++k) {
            if (i + k >= size || (data[i + k] & 0xc0) != 0x80) {
                length = 0;
                break;
            }
        }
        if (length == 0) {
            ++suspect;
            ++i;
        } else {
            i += length;
        }
    }
    return suspect * 3 >= size && size > 0;
}

} // namespace

// ---- strings and files ----

QString CXML::SaveToString()
{
    if (IsPlist) {
        SaveToPlist();
        return QString::fromUtf8(PropertyList::toXmlData(RootPlistDictionary));
    }
    QString text;
    appendTextForm(text, XMLModule::XMLeol(), true);
    return text;
}

void CXML::loadFromString(const QString& text)
{
    if (!text.startsWith(QLatin1String(PropertyList::XmlDeclaration))) {
        IsPlist = false;
        LoadingFromString = true;
        LoadFromStringBuffer = text;
        LoadFromStringOffset = 0;
        LoadFromStringLength = text.size();
        while (!EndOfFile)
            LoadObject();
        return;
    }
    IsPlist = true;
    const CFDataRef data = CFData::create(text.toUtf8());
    if (!data) {
        UserMessage::show(QCoreApplication::translate("CXML", "Error: LoadFromString: unable to turn inBuffer into a CFBinaryObject"));
        return;
    }
    const CFObjectRef root = PropertyList::fromXmlData(data->bytes());
    const auto dictionary = cf_cast<CFDictionary>(root);
    if (!dictionary) {
        UserMessage::show(QCoreApplication::translate("CXML", "Error: LoadFromString: unable to parse inBuffer into valid XML"));
        return;
    }
    // A freshly parsed tree belongs to nobody else: no copy needed when it is mutable already.
    RootPlistDictionary = cf_cast<CFMutableDictionary>(root);
    if (!RootPlistDictionary)
        RootPlistDictionary = dictionary->mutableCopy();
    ParsePlist();
}

void CXML::loadFromFile(const QString& path, const CXML* parentNode)
{
    QString problem;
    if (readFile(path, parentNode, &problem) == FileRead::Unparsable)
        UserMessage::show(problem);
}

CXML::FileRead CXML::readFile(const QString& path, const CXML* parentNode, QString* problem)
{
    const auto fail = [problem](FileRead outcome, const QString& text) {
        if (problem)
            *problem = text;
        return outcome;
    };
    QFile file(path);
    const QString fileName = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        // A file we may not read still holds someone's settings; a folder or
        // nothing at that path is simply no settings file.
        if (QFileInfo(path).isFile())
            return fail(FileRead::Unreadable, QCoreApplication::translate("CXML", "Unable to open the settings file: %1").arg(fileName));
        return FileRead::Missing;
    }
    QByteArray bytes = file.readAll();
    const bool readOk = file.error() == QFileDevice::NoError;
    file.close();

    const QByteArray declaration(PropertyList::XmlDeclaration);
    const bool xmlList = bytes.startsWith(declaration);
    const bool binaryList = bytes.startsWith("bplist");
    if (!xmlList && !binaryList) {
        IsPlist = false;
        if (!readOk || isBinaryNoise(bytes))
            return fail(FileRead::Unparsable, QCoreApplication::translate("CXML", "Unable to parse the settings file: %1").arg(fileName));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QTextStream stream(&buffer);
        load(&stream, parentNode);
        return FileRead::Whole;
    }

    IsPlist = true;
    const CFDataRef data = readOk ? CFData::create(bytes) : nullptr;
    bytes.clear();
    if (!data)
        return fail(FileRead::Unparsable, QCoreApplication::translate("CXML", "Unable to load the plist file %1").arg(fileName));
    // A binary list (any tool may write one) holds the same tree as the XML form.
    const CFObjectRef root = xmlList ? PropertyList::fromXmlData(data->bytes()) : PropertyList::fromBinaryData(data->bytes());
    const auto dictionary = cf_cast<CFDictionary>(root);
    if (!dictionary)
        return fail(FileRead::Unparsable, QCoreApplication::translate("CXML", "Unable to parse the plist file: %1").arg(fileName));
    RootPlistDictionary.reset();
    if (!parseDictionary(*dictionary))
        return fail(FileRead::Incomplete, QCoreApplication::translate("CXML", "Some settings of the file %1 are nested too deeply to be read.").arg(fileName));
    return FileRead::Whole;
}

namespace
{
CXML::SaveInterruptHook saveInterruptHook = nullptr;

// Writes data to the save file; with a hook set, in two halves with the hook
// in between (the first half flushed, so that it is on disk when the hook runs).
bool writeSaveData(QSaveFile& file, const QByteArray& data)
{
    if (!saveInterruptHook)
        return file.write(data) == data.size();
    const qsizetype half = data.size() / 2;
    if (file.write(data.constData(), half) != half || !file.flush())
        return false;
    saveInterruptHook(file.fileName());
    return file.write(data.constData() + half, data.size() - half) == data.size() - half;
}
} // namespace

void CXML::setSaveInterruptHook(SaveInterruptHook hook)
{
    saveInterruptHook = hook;
}

bool CXML::SaveToFile(const QString& path)
{
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target only once everything is written, so a failed or interrupted
    // save never leaves a truncated settings file behind. In a folder that
    // cannot be written, only the file itself can be: then it is rewritten in
    // place, with everything composed before it is opened, so that only a
    // failing write (a full disk) can leave it cut short.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (IsPlist) {
        const QString failure = QCoreApplication::translate("CXML", "Unable to create XML output file");
        SaveToPlist();
        const QByteArray data = PropertyList::toXmlData(RootPlistDictionary);
        if (data.isEmpty() || !file.open(QIODevice::WriteOnly)) {
            UserMessage::show(failure);
            return false;
        }
        if (!writeSaveData(file, data) || !file.commit()) {
            file.cancelWriting();
            UserMessage::show(failure);
            return false;
        }
        return true;
    }
    const QString failure = QCoreApplication::translate("CXML", "UNable to create text XML output file");
    QByteArray data;
    {
        QTextStream stream(&data, QIODevice::WriteOnly);
        XMLModule::XMLIndent() = 0;
        Save(stream);
        stream.flush();
    }
    if (!file.open(QIODevice::WriteOnly)) {
        UserMessage::show(failure);
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        file.cancelWriting();
        UserMessage::show(failure);
        return false;
    }
    return true;
}
