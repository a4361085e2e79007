#include "plist/propertylistxmlreader.h"

#include "plist/propertylist.h"
#include "plist/propertylisttext.h"
#include "plist/propertylistxmlreader_p.h"

#include <cstring>

using namespace PropertyListText;
using PropertyListXml::lineAt;
using PropertyListXml::Reader;
using PropertyListXml::setError;

CFObjectRef PropertyListXmlReader::read(const QByteArray& data, QString* error, const PropertyList::KeyFilter* keep)
{
    return readText(asEightBit(data), error, keep, false);
}

CFObjectRef PropertyListXmlReader::readConsuming(QByteArray&& data, QString* error, const PropertyList::KeyFilter* keep)
{
    QByteArray text = asEightBit(data);
    data = QByteArray();
    // Only text no one else holds may be given back as it is read.
    const bool release = text.isDetached();
    return readText(std::move(text), error, keep, release);
}

CFObjectRef PropertyListXmlReader::readText(QByteArray text, QString* error, const PropertyList::KeyFilter* keep, bool release)
{
    // A NUL has no place in XML text, and &#0; refers to it; both are refused
    // rather than read as the end of a value. The scan does not tell markup
    // from CDATA: "&#0;" written inside a CDATA section is refused too, which
    // no property-list writer produces.
    const char* nul = static_cast<const char*>(std::memchr(text.constData(), 0, static_cast<std::size_t>(text.size())));
    if (nul) {
        setError(error, QStringLiteral("The data holds a NUL byte at offset %1.").arg(nul - text.constData()));
        return nullptr;
    }
    // Every '&' is found by memchr: a search for the two-byte "&#" would
    // walk the whole text with a rolling hash, several times slower.
    const char* const textBegin = text.constData();
    const char* const textEnd = textBegin + text.size();
    for (const char* amp = textBegin; (amp = static_cast<const char*>(std::memchr(amp, '&', static_cast<std::size_t>(textEnd - amp)))) != nullptr; ++amp) {
        if (amp + 1 >= textEnd || amp[1] != '#')
            continue;
        const qsizetype at = amp - textBegin;
        qsizetype i = at + 2;
        const bool hex = i < text.size() && (text.at(i) == 'x' || text.at(i) == 'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        while (i < text.size() && text.at(i) == '0')
            ++i;
        if (i > digits && i < text.size() && text.at(i) == ';') {
            const char* begin = text.constData();
            setError(error, QStringLiteral("Line %1: a character reference to NUL is not allowed in XML.").arg(lineAt(begin, begin + text.size(), begin + at)));
            return nullptr;
        }
    }

    // Read in place: a copy of an album file would cost as much again as
    // the file. A UTF-8 byte order mark is passed over.
    qsizetype start = 0;
    if (text.startsWith("\xEF\xBB\xBF"))
        start = 3;
    else if (declaresLatin1(text))
        text = QString::fromLatin1(text).toUtf8();

    // Text made here (Latin-1 widened) is the reader's own to give back.
    release = release || text.isDetached();
    const char* begin = release ? text.data() : text.constData();
    Reader reader(begin + start, begin + text.size(), keep, release);
    return reader.document(error);
}
