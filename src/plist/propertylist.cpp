// The property-list entry points (which reader a file needs) and the XML
// writer; the readers live in propertylist_binary.cpp and
// propertylistxmlreader*.cpp.

#include "plist/propertylist.h"

#include "plist/propertylistxmlreader.h"

#include <QDate>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{

// Writes the reason only when the caller gave somewhere to put it; a null pointer means the caller
// wants just the empty result.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// --- XML writer

class XmlWriter
{
public:
    // The whole document; false (and error()) when the object cannot be written.
    bool writeDocument(const CFObject& object);
    // Holds the full document only after writeDocument answered true; after a failure it holds the
    // text written up to the failure, which toXmlData discards.
    const QByteArray& data() const { return m_out; }
    const QString& error() const { return m_error; }

private:
    // Appends one value at depth tabs of indentation; false leaves a reason in m_error and
    // abandons the whole document.
    bool write(const CFObject& object, int depth);
    void indent(int depth) { m_out.append(depth, '\t'); }
    void element(const char* name, QByteArrayView text, int depth);
    void escaped(const QString& text);
    // Checks nesting and cycles before a container opens and marks it as open; the container's own
    // case in write() takes it off the path after the closing tag.
    bool enter(const CFObject& container, int depth);

    QByteArray m_out;
    QString m_error;
    // The containers being written, outermost first: one met again is a cycle.
    QSet<const CFObject*> m_path;
};

bool XmlWriter::writeDocument(const CFObject& object)
{
    m_out.reserve(4096);
    // The top value is written at depth 0, so it sits unindented inside <plist>.
    m_out.append(PropertyList::XmlDeclaration).append('\n').append(PropertyList::XmlDoctype).append('\n').append("<plist version=\"1.0\">\n");
    if (!write(object, 0))
        return false;
    m_out.append("</plist>\n");
    return true;
}

// Escapes markup and writes CR as a reference so that no reader's line-end
// handling can turn it into LF; drops what XML 1.0 cannot hold at all.
void XmlWriter::escaped(const QString& text)
{
    // A character is plain when it can be copied as it is: tab and LF among the controls,
    // everything from 0x20 except the three markup characters and U+FFFE and U+FFFF; CR is not
    // plain, so any text holding one takes the slower path.
    const auto plain = [](char16_t c) {
        return c >= 0x20 ? (c != u'&' && c != u'<' && c != u'>' && c != 0xFFFE && c != 0xFFFF) : (c == u'\t' || c == u'\n');
    };
    // When every character is plain, the text goes out as UTF-8 directly, without building an
    // escaped copy.
    if (std::all_of(text.cbegin(), text.cend(), [&](QChar c) {
            return plain(c.unicode());
        })) {
        m_out.append(text.toUtf8());
        return;
    }
    // The escaped text is built as a QString and converted to UTF-8 once at the end.
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            // What is left here and not plain is dropped: "a\x01b" becomes "ab", while "a\rb"
            // became "a&#13;b" above.
            if (plain(c.unicode()))
                out += c;
        }
    }
    m_out.append(out.toUtf8());
}

void XmlWriter::element(const char* name, QByteArrayView text, int depth)
{
    indent(depth);
    // The text is appended without escaping; callers pass only digits, base-ten reals,
    // fixed-format dates and the nan and infinity words.
    m_out.append('<').append(name).append('>').append(text).append("</").append(name).append(">\n");
}

bool XmlWriter::enter(const CFObject& container, int depth)
{
    // The outermost container is entered at depth 0, so 512 nested levels pass and the 513th, at
    // depth 512, is refused.
    if (depth >= PropertyList::MaxNesting) {
        m_error = QStringLiteral("Arrays and dictionaries nest deeper than %1 levels.").arg(PropertyList::MaxNesting);
        return false;
    }
    // Only open containers are on the path, so one container reached twice through different
    // parents is written twice rather than taken for a cycle.
    if (m_path.contains(&container)) {
        m_error = QStringLiteral("An array or dictionary contains itself.");
        return false;
    }
    m_path.insert(&container);
    return true;
}

bool XmlWriter::write(const CFObject& object, int depth)
{
    switch (object.typeID()) {
    case CFTypeID::String:
        indent(depth);
        m_out.append("<string>");
        escaped(static_cast<const CFString&>(object).value());
        m_out.append("</string>\n");
        return true;
    case CFTypeID::Number: {
        const auto& number = static_cast<const CFNumber&>(object);
        if (number.isInteger()) {
            element("integer", QByteArray::number(number.toInt64()), depth);
            return true;
        }
        const double v = number.toDouble();
        QByteArray text;
        // Shortest form means 0.1 is written "0.1", not as the seventeen digits a fixed precision
        // would give.
        if (std::isnan(v))
            text = "nan";
        else if (std::isinf(v))
            text = v > 0 ? "+infinity" : "-infinity";
        else
            text = QString::number(v, 'g', QLocale::FloatingPointShortest).toLatin1();
        element("real", text, depth);
        return true;
    }
    case CFTypeID::Boolean:
        indent(depth);
        m_out.append(static_cast<const CFBoolean&>(object).value() ? "<true/>\n" : "<false/>\n");
        return true;
    case CFTypeID::Date: {
        const QDateTime utc = static_cast<const CFDate&>(object).value().toUTC();
        // The four-digit year in the pattern below cannot hold years outside 1 to 9999, so such
        // dates are refused; milliseconds are dropped by the pattern.
        if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999) {
            m_error = QStringLiteral("A date cannot be written: %1.").arg(utc.isValid() ? utc.toString(Qt::ISODate) : QStringLiteral("invalid"));
            return false;
        }
        element("date", utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toLatin1(), depth);
        return true;
    }
    case CFTypeID::Data: {
        const QByteArray base64 = static_cast<const CFData&>(object).bytes().toBase64();
        indent(depth);
        if (base64.isEmpty()) {
            m_out.append("<data></data>\n");
            return true;
        }
        // Base64 in short lines indented like the element, the layout other
        // property-list writers use.
        m_out.append("<data>\n");
        // Lines of 68 base64 characters: 150 bytes of data give 200 characters, written as lines
        // of 68, 68 and 64.
        for (qsizetype at = 0; at < base64.size(); at += 68) {
            indent(depth);
            m_out.append(QByteArrayView(base64).sliced(at, std::min<qsizetype>(68, base64.size() - at))).append('\n');
        }
        indent(depth);
        m_out.append("</data>\n");
        return true;
    }
    case CFTypeID::Array: {
        const auto& array = static_cast<const CFArray&>(object);
        if (!enter(object, depth))
            return false;
        indent(depth);
        // The opening tag waits for the first non-null item, so an array of nothing but nullptr
        // entries is written as <array/>.
        bool empty = true;
        for (qsizetype i = 0; i < array.count(); ++i) {
            const CFObjectRef item = array.valueAt(i);
            if (!item)
                continue;
            if (empty)
                m_out.append("<array>\n");
            empty = false;
            if (!write(*item, depth + 1))
                return false;
        }
        if (empty) {
            m_out.append("<array/>\n");
        } else {
            indent(depth);
            m_out.append("</array>\n");
        }
        // Leaving the path lets the same container be written again under a later parent.
        m_path.remove(&object);
        return true;
    }
    case CFTypeID::Dictionary: {
        const auto& dictionary = static_cast<const CFDictionary&>(object);
        if (!enter(object, depth))
            return false;
        indent(depth);
        bool empty = true;
        for (qsizetype i = 0; i < dictionary.count(); ++i) {
            // Entries are walked by position, so keys come out in the dictionary's insertion
            // order.
            const auto& [key, item] = dictionary.entryAt(i);
            if (!item)
                continue;
            if (empty)
                m_out.append("<dict>\n");
            empty = false;
            // The key takes the value's indentation, one level inside the <dict> tag.
            indent(depth + 1);
            m_out.append("<key>");
            escaped(key);
            m_out.append("</key>\n");
            if (!write(*item, depth + 1))
                return false;
        }
        if (empty) {
            m_out.append("<dict/>\n");
        } else {
            indent(depth);
            m_out.append("</dict>\n");
        }
        m_path.remove(&object);
        return true;
    }
    }
    // Reached only when typeID() answers a value outside the enumeration.
    m_error = QStringLiteral("An object of an unknown kind cannot be written.");
    return false;
}

} // namespace

namespace PropertyList
{

CFObjectRef fromData(const QByteArray& data, QString* error)
{
    // Any data beginning "bplist" goes to the binary reader, which names a version other than 00
    // in its reason instead of letting the XML reader fail on it.
    if (data.startsWith("bplist"))
        return fromBinaryData(data, error);
    return fromXmlData(data, error);
}

CFObjectRef fromData(const QByteArray& data, QString* error, const KeyFilter& keep)
{
    if (data.startsWith("bplist"))
        return fromBinaryData(data, error);
    return PropertyListXmlReader::read(data, error, &keep);
}

CFObjectRef fromConsumedData(QByteArray&& data, QString* error, const KeyFilter& keep)
{
    // Binary data is read in place from data and is not consumed.
    if (data.startsWith("bplist"))
        return fromBinaryData(data, error);
    return PropertyListXmlReader::readConsuming(std::move(data), error, &keep);
}

CFObjectRef fromXmlData(const QByteArray& data, QString* error)
{
    return PropertyListXmlReader::read(data, error);
}

QByteArray toXmlData(const CFObjectRef& object, QString* error)
{
    if (!object) {
        setError(error, QStringLiteral("There is no object to write."));
        return {};
    }
    XmlWriter writer;
    if (!writer.writeDocument(*object)) {
        setError(error, writer.error());
        return {};
    }
    // QByteArray is implicitly shared, so handing back the buffer does not copy its bytes.
    return writer.data();
}

} // namespace PropertyList
