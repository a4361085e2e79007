// The binary property-list reader behind PropertyList::fromBinaryData (see
// propertylist.h for what it accepts and makes): the trailer, the offset
// table, and the objects it points to, with every count and offset checked
// against the data before it is used.

#include "plist/propertylist.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// CFDictionary keeps its setters for subclasses; the readers fill immutable
// dictionaries through this one.
class DictionaryBuilder final : public CFDictionary
{
public:
    using CFDictionary::reserveEntries;
    using CFDictionary::setEntry;
};

// Writes the reason only when the caller gave somewhere to put it.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// --- Binary reader

class BinaryReader
{
public:
    // The reader keeps a raw pointer into data, so the QByteArray must outlive it; fromBinaryData
    // keeps both within one call.
    explicit BinaryReader(const QByteArray& data)
        : m_data(reinterpret_cast<const uchar*>(data.constData()))
        , m_size(static_cast<quint64>(data.size()))
    {
    }

    CFObjectRef read(QString* error);

private:
    // Resolves an object number through the offset table, charging the budget and checking the
    // leaf cache and the cycle path before decoding.
    CFObjectRef object(quint64 index, int depth);
    // Decodes the object whose marker byte sits at offset; depth is the nesting of any container
    // found there.
    CFObjectRef readObject(quint64 index, quint64 offset, int depth);
    // Gives the count held in a marker's low nibble, or in the integer object after the marker
    // when the nibble is 0xF, and where the content begins.
    bool length(quint64 at, uint nibble, quint64& count, quint64& contentStart);
    bool fits(quint64 at, quint64 count, quint64 unit);
    // Reads size bytes big-endian with no bounds check of its own, so callers first prove the
    // range with fits().
    quint64 unsignedAt(quint64 at, uint size) const;
    // Keeps only the first reason, so the innermost failure is the one reported; outer levels
    // return nullptr without overwriting it.
    CFObjectRef fail(const QString& what);

    const uchar* m_data;
    quint64 m_size;
    quint64 m_end = 0; // where the trailer begins: objects lie before it
    // Bytes per offset-table entry, 1 to 8 once read() has checked the trailer.
    uint m_offsetSize = 0;
    // Bytes per object reference inside arrays and dictionaries, also 1 to 8.
    uint m_refSize = 0;
    // Number of objects the trailer claims; it sizes m_onPath and m_leaves.
    quint64 m_count = 0;
    quint64 m_offsetTable = 0;
    // Object visits left before the read gives up; each call of object() costs one.
    quint64 m_budget = 0;
    // 1 for each object whose reading is under way, indexed by object number; meeting one again
    // means it contains itself.
    QVector<quint8> m_onPath;
    // Leaf objects already made, by object number; containers are never stored, so each reference
    // to one builds it anew.
    QVector<CFObjectRef> m_leaves;
    QString m_error;
};

CFObjectRef BinaryReader::fail(const QString& what)
{
    if (m_error.isEmpty())
        m_error = what;
    return nullptr;
}

quint64 BinaryReader::unsignedAt(quint64 at, uint size) const
{
    // Example: bytes 01 02 with size 2 give 0x0102, that is 258.
    quint64 value = 0;
    for (uint i = 0; i < size; ++i)
        value = (value << 8) | m_data[at + i];
    return value;
}

// Whether count items of unit bytes each, starting at at, lie before the
// trailer; written so that no product or sum can overflow.
bool BinaryReader::fits(quint64 at, quint64 count, quint64 unit)
{
    // Compares count with the room divided by unit instead of multiplying: with at 100, m_end 1000
    // and unit 4, counts up to 225 fit, and a huge count cannot wrap the product.
    if (at > m_end || (unit != 0 && count > (m_end - at) / unit))
        return false;
    return true;
}

CFObjectRef BinaryReader::read(QString* error)
{
    constexpr quint64 headerSize = 8;
    constexpr quint64 trailerSize = 32;
    if (m_size < headerSize || std::memcmp(m_data, "bplist00", headerSize) != 0) {
        setError(error,
                 m_size >= 8 && std::memcmp(m_data, "bplist", 6) == 0 ? QStringLiteral("The binary property list is of an unknown version.")
                                                                      : QStringLiteral("The data is not a binary property list."));
        return nullptr;
    }
    // Eight header bytes, 32 trailer bytes and at least one byte for an object: anything under 41
    // bytes holds nothing.
    if (m_size < headerSize + trailerSize + 1) {
        setError(error, QStringLiteral("The binary property list is too short to hold anything."));
        return nullptr;
    }
    // Trailer bytes 6 and 7 give the offset and reference widths, then three big-endian 64-bit
    // fields: object count, top object and offset-table position.
    m_end = m_size - trailerSize;
    const quint64 trailer = m_end;
    m_offsetSize = m_data[trailer + 6];
    m_refSize = m_data[trailer + 7];
    m_count = unsignedAt(trailer + 8, 8);
    const quint64 top = unsignedAt(trailer + 16, 8);
    m_offsetTable = unsignedAt(trailer + 24, 8);

    QString problem;
    // The checks run in order so each may rely on those before it: fits() below needs an offset
    // width of 1 to 8 to stay within range.
    if (m_offsetSize < 1 || m_offsetSize > 8)
        problem = QStringLiteral("its offsets are %1 bytes wide").arg(m_offsetSize);
    else if (m_refSize < 1 || m_refSize > 8)
        problem = QStringLiteral("its object references are %1 bytes wide").arg(m_refSize);
    else if (m_count == 0 || m_count > m_end - headerSize)
        problem = QStringLiteral("it claims %1 objects").arg(m_count);
    else if (top >= m_count)
        problem = QStringLiteral("its top object %1 is not among its %2 objects").arg(top).arg(m_count);
    else if (m_offsetTable < headerSize || !fits(m_offsetTable, m_count, m_offsetSize))
        problem = QStringLiteral("its offset table lies outside the file");
    else if (m_offsetTable - headerSize < m_count)
        problem = QStringLiteral("its %1 objects cannot all lie before its offset table").arg(m_count);
    if (!problem.isEmpty()) {
        setError(error, QStringLiteral("The binary property list is damaged: %1.").arg(problem));
        return nullptr;
    }

    // Every reference is followed once per place it is used; a table whose
    // objects share containers over and over (a chain of arrays each holding
    // the next twice) would otherwise unfold into billions of objects.
    m_budget = 4 * m_count + 100000;
    m_onPath.fill(0, static_cast<qsizetype>(m_count));
    m_leaves.resize(static_cast<qsizetype>(m_count));

    // The top object is read at depth 0.
    CFObjectRef result = object(top, 0);
    // A null top object comes back as nullptr with no reason set, so one is supplied here.
    if (!result && m_error.isEmpty())
        m_error = QStringLiteral("the top object is a null object");
    if (!result) {
        setError(error, QStringLiteral("The binary property list is damaged: %1.").arg(m_error));
        return nullptr;
    }
    return result;
}

bool BinaryReader::length(quint64 at, uint nibble, quint64& count, quint64& contentStart)
{
    // A nibble under 0xF is the count itself: marker 0x53 is an ASCII string of 3 bytes starting
    // just after the marker.
    if (nibble != 0xF) {
        count = nibble;
        contentStart = at + 1;
        return true;
    }
    // A longer count follows the marker as an integer object.
    const quint64 intAt = at + 1;
    if (!fits(intAt, 1, 1)) {
        fail(QStringLiteral("object at offset %1 is cut off").arg(at));
        return false;
    }
    const uint marker = m_data[intAt];
    // The integer's nibble gives its width as a power of two: 0x11 means 2 bytes; 0x14 means 16
    // and is refused above 8.
    const uint size = 1u << (marker & 0xF);
    if ((marker & 0xF0) != 0x10 || size > 8 || !fits(intAt + 1, 1, size)) {
        fail(QStringLiteral("object at offset %1 has a malformed length").arg(at));
        return false;
    }
    // The count is not bounded here; callers check it against the data with fits() before using
    // it.
    count = unsignedAt(intAt + 1, size);
    contentStart = intAt + 1 + size;
    return true;
}

CFObjectRef BinaryReader::object(quint64 index, int depth)
{
    if (index >= m_count)
        return fail(QStringLiteral("a reference points to object %1 of %2").arg(index).arg(m_count));
    // Every visit is charged, cached leaves included, so widely shared objects still exhaust the
    // budget.
    if (m_budget == 0)
        return fail(QStringLiteral("its objects are shared so often that they unfold beyond %1 objects").arg(4 * m_count + 100000));
    --m_budget;
    const auto at = static_cast<qsizetype>(index);
    // Cached leaves are returned before the cycle check: a leaf refers to nothing and cannot be
    // part of a cycle.
    if (m_leaves.at(at))
        return m_leaves.at(at);
    if (m_onPath.at(at))
        return fail(QStringLiteral("object %1 contains itself").arg(index));
    // read() proved the whole offset table lies before the trailer, so any index below m_count
    // reads inside it.
    const quint64 offset = unsignedAt(m_offsetTable + index * m_offsetSize, m_offsetSize);
    if (offset < 8 || offset >= m_end)
        return fail(QStringLiteral("object %1 lies outside the file").arg(index));
    // The mark stays only while this object is being read, so an object shared by several
    // containers is allowed and only a true cycle fails.
    m_onPath[at] = 1;
    CFObjectRef result = readObject(index, offset, depth);
    m_onPath[at] = 0;
    return result;
}

CFObjectRef BinaryReader::readObject(quint64 index, quint64 offset, int depth)
{
    const uint marker = m_data[offset];
    // The high nibble names the kind; the low nibble gives a size or a count.
    const uint kind = marker >> 4;
    const uint nibble = marker & 0xF;
    const auto cut = [&] {
        return fail(QStringLiteral("object %1 is cut off").arg(index));
    };
    // Caches a leaf under its object number so later references return the same object.
    const auto remember = [&](CFObjectRef leaf) {
        m_leaves[static_cast<qsizetype>(index)] = leaf;
        return leaf;
    };

    switch (kind) {
    case 0x0:
        if (marker == 0x00) {
            // A null inside a container becomes a nullptr entry; the caller
            // tells it from a failure by m_error staying empty.
            return nullptr;
        }
        // 0x08 is false, 0x09 is true.
        if (marker == 0x08 || marker == 0x09)
            return remember(CFBoolean::create(marker == 0x09));
        return fail(QStringLiteral("object %1 has the unknown marker 0x%2").arg(index).arg(marker, 2, 16, QLatin1Char('0')));
    case 0x1: {
        // Nibbles 0 to 4 mean 1, 2, 4, 8 or 16 bytes.
        if (nibble > 4)
            return fail(QStringLiteral("integer object %1 is %2 bytes long").arg(index).arg(1ull << nibble));
        const uint size = 1u << nibble;
        if (!fits(offset + 1, 1, size))
            return cut();
        if (size == 16) {
            // 128 bits: only what fits in 64 signed bits is representable.
            const quint64 high = unsignedAt(offset + 1, 8);
            const quint64 low = unsignedAt(offset + 9, 8);
            // A 128-bit value fits when the high word is zero and the low word's top bit is clear,
            // or the high word is all ones and that bit is set: high 0 with low 5 gives 5, both
            // words all ones give -1.
            const bool fitsSigned = (high == 0 && low <= quint64(std::numeric_limits<qint64>::max())) || (high == ~quint64(0) && (low >> 63) == 1);
            if (!fitsSigned)
                return fail(QStringLiteral("integer object %1 does not fit in 64 bits").arg(index));
            return remember(CFNumber::create(static_cast<qint64>(low)));
        }
        // 1, 2 and 4 bytes are unsigned, 8 bytes two's complement.
        return remember(CFNumber::create(static_cast<qint64>(unsignedAt(offset + 1, size))));
    }
    case 0x2: {
        // Nibble 2 means a 4-byte float and 3 an 8-byte double; the min() only keeps the shift in
        // the message small.
        if (nibble != 2 && nibble != 3)
            return fail(QStringLiteral("real object %1 is %2 bytes long").arg(index).arg(1ull << std::min(nibble, 15u)));
        const uint size = 1u << nibble;
        if (!fits(offset + 1, 1, size))
            return cut();
        const quint64 bits = unsignedAt(offset + 1, size);
        if (size == 4) {
            float f;
            const auto narrow = static_cast<quint32>(bits);
            // The bits were assembled big-endian by unsignedAt, so copying them into the float
            // reads the right value whatever the host byte order.
            std::memcpy(&f, &narrow, sizeof f);
            return remember(CFNumber::create(static_cast<double>(f)));
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return remember(CFNumber::create(d));
    }
    case 0x3: {
        if (marker != 0x33 || !fits(offset + 1, 1, 8))
            return marker != 0x33 ? fail(QStringLiteral("date object %1 is malformed").arg(index)) : cut();
        const quint64 bits = unsignedAt(offset + 1, 8);
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        // Seconds since 2001-01-01 00:00:00 UTC; keep within what QDateTime
        // holds (about +-292 million years) with a wide margin.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
            return fail(QStringLiteral("date object %1 is out of range").arg(index));
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // Rounded to the millisecond: 86400.5 seconds gives 2001-01-02 00:00:00.500 UTC.
        return remember(CFDate::create(reference.addMSecs(static_cast<qint64>(std::llround(seconds * 1000)))));
    }
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7: {
        quint64 count, start;
        if (!length(offset, nibble, count, start))
            return nullptr;
        // For kind 0x6 the count is in two-byte UTF-16 units; for the other three it is in bytes.
        const quint64 unit = kind == 0x6 ? 2 : 1;
        if (!fits(start, count, unit))
            return cut();
        const auto* bytes = reinterpret_cast<const char*>(m_data + start);
        const auto n = static_cast<qsizetype>(count);
        if (kind == 0x4)
            return remember(CFData::create(QByteArray(bytes, n)));
        // Kind 0x5 is read as Latin-1, kind 0x7 as UTF-8.
        if (kind == 0x5)
            return remember(CFString::create(QString::fromLatin1(bytes, n)));
        if (kind == 0x7)
            return remember(CFString::create(QString::fromUtf8(bytes, n)));
        // Each big-endian two-byte unit becomes one QChar, copied as it stands.
        QString text(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            text[i] = QChar(static_cast<char16_t>(unsignedAt(start + 2 * static_cast<quint64>(i), 2)));
        return remember(CFString::create(text));
    }
    case 0x8: {
        // A UID (keyed archives): read as the integer it holds.
        const uint size = nibble + 1;
        if (size > 8)
            return fail(QStringLiteral("UID object %1 is %2 bytes long").arg(index).arg(size));
        if (!fits(offset + 1, 1, size))
            return cut();
        const quint64 uid = unsignedAt(offset + 1, size);
        // A UID above the largest qint64 has no place in a CFNumber and is refused.
        if (uid > quint64(std::numeric_limits<qint64>::max()))
            return fail(QStringLiteral("UID object %1 does not fit in 64 bits").arg(index));
        return remember(CFNumber::create(static_cast<qint64>(uid)));
    }
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD: {
        // The outermost container is read at depth 0, so 512 nested levels pass.
        if (depth >= PropertyList::MaxNesting)
            return fail(QStringLiteral("arrays and dictionaries nest deeper than %1 levels").arg(PropertyList::MaxNesting));
        quint64 count, start;
        if (!length(offset, nibble, count, start))
            return nullptr;
        // A dictionary holds count key references followed by count value references, hence twice
        // the room.
        const quint64 refs = kind == 0xD ? 2 : 1;
        if (!fits(start, count, refs * m_refSize))
            return cut();
        const auto refAt = [&](quint64 i) {
            return unsignedAt(start + i * m_refSize, m_refSize);
        };
        if (kind != 0xD) {
            // Sets (0xC) and ordered sets (0xB) read as arrays.
            QVector<CFObjectRef> items;
            items.reserve(static_cast<qsizetype>(count));
            for (quint64 i = 0; i < count; ++i) {
                CFObjectRef item = object(refAt(i), depth + 1);
                // nullptr with no reason set is a null object and is kept as a nullptr entry.
                if (!item && !m_error.isEmpty())
                    return nullptr;
                items.append(std::move(item));
            }
            // Arrays are not cached in m_leaves, so each reference to the same array object builds
            // a separate array.
            return CFArray::create(std::move(items));
        }
        // The result is a plain dictionary, not a CFMutableDictionary, so cf_cast to the mutable
        // kind fails on it.
        auto result = std::make_shared<DictionaryBuilder>();
        result->reserveEntries(static_cast<qsizetype>(count));
        for (quint64 i = 0; i < count; ++i) {
            // Key i sits at reference i and its value at reference count + i: with 2 entries the
            // references run k0, k1, v0, v1.
            const CFStringRef key = cf_cast<CFString>(object(refAt(i), depth + 1));
            if (!key)
                return m_error.isEmpty() ? fail(QStringLiteral("dictionary %1 has a key that is not a string").arg(index)) : nullptr;
            CFObjectRef item = object(refAt(count + i), depth + 1);
            if (!item && !m_error.isEmpty())
                return nullptr;
            // A key met again replaces the earlier value at the place where the key first
            // appeared.
            result->setEntry(key->value(), std::move(item));
        }
        return result;
    }
    default:
        // Kinds 0x9, 0xE and 0xF are not decoded.
        return fail(QStringLiteral("object %1 has the unknown marker 0x%2").arg(index).arg(marker, 2, 16, QLatin1Char('0')));
    }
}

} // namespace

namespace PropertyList
{

CFObjectRef fromBinaryData(const QByteArray& data, QString* error)
{
    // A fresh reader per call, so nothing carries over between reads.
    BinaryReader reader(data);
    return reader.read(error);
}
} // namespace PropertyList
