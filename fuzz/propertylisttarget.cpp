// The property-list parser of the object layer.

#include "fuzzcommon.h"
#include "fuzztargets.h"
#include "referencexmlreader.h"

#include "plist/cfobject.h"
#include "plist/propertylist.h"

#include <QSet>

#include <vector>

namespace KestrowFuzz
{

namespace
{

// Visits every object once (a binary list may share objects, so a plain
// walk could take exponential time) and reads each one's value.
void visit(const CFObjectRef& root)
{
    QSet<const CFObject*> seen;
    std::vector<CFObjectRef> pending{root};
    while (!pending.empty()) {
        const CFObjectRef object = std::move(pending.back());
        pending.pop_back();
        if (!object || seen.contains(object.get()))
            continue;
        seen.insert(object.get());
        if (const auto array = cf_cast<CFArray>(object)) {
            for (qsizetype i = 0; i < array->count(); ++i)
                pending.push_back(array->valueAt(i));
        } else if (const auto dictionary = cf_cast<CFDictionary>(object)) {
            for (qsizetype i = 0; i < dictionary->count(); ++i) {
                const auto& [key, value] = dictionary->entryAt(i);
                if (dictionary->value(key) != value)
                    fail("a dictionary answers another value than the one at its key's place", key);
                pending.push_back(value);
            }
        } else if (const auto number = cf_cast<CFNumber>(object)) {
            (void)number->toInt32();
            (void)number->toInt64();
            (void)number->toDouble();
        } else if (const auto date = cf_cast<CFDate>(object)) {
            (void)date->value().toString();
        }
    }
}

// The filter of the filtered read below: entries whose key begins with an
// odd ASCII byte are left out of dictionaries at odd depths, so both kept and
// left out entries meet every kind of value. (Keys beginning with other
// bytes are kept: what such a key reads as need not begin with them.)
bool keepSome(int depth, QByteArrayView key)
{
    if (depth % 2 == 0 || key.isEmpty())
        return true;
    const auto first = static_cast<unsigned char>(key.front());
    return first >= 0x80 || (first & 1) == 0;
}

// What the filtered read must make of what the full read made: the same,
// without the entries keepSome leaves out. depth: of the enclosing
// containers.
CFObjectRef withoutLeftOut(const CFObjectRef& object, int depth)
{
    if (const auto array = cf_cast<CFArray>(object)) {
        QVector<CFObjectRef> items;
        for (qsizetype i = 0; i < array->count(); ++i)
            items.append(withoutLeftOut(array->valueAt(i), depth + 1));
        return CFArray::create(items);
    }
    if (const auto dictionary = cf_cast<CFDictionary>(object)) {
        auto out = CFMutableDictionary::create();
        for (qsizetype i = 0; i < dictionary->count(); ++i) {
            const auto& [key, value] = dictionary->entryAt(i);
            if (keepSome(depth + 1, key.toUtf8()))
                out->setValue(key, withoutLeftOut(value, depth + 1));
        }
        return out;
    }
    return object;
}

// The reader against the reader it replaced: equal objects, or the same
// reason for refusing; and a filtered read accepts and refuses alike.
void compareXmlReaders(const QByteArray& bytes, const CFObjectRef& object, const QString& error)
{
    QString referenceError;
    const CFObjectRef reference = ReferenceXmlReader::read(bytes, &referenceError);
    if (!object != !reference)
        fail("the reader and the reference reader disagree on whether the data parses", object ? referenceError : error);
    if (!object && error != referenceError)
        fail("the reader and the reference reader give other reasons", error + QStringLiteral(" / ") + referenceError);
    if (object && !object->equals(*reference))
        fail("the reader and the reference reader make different objects");

    QString filteredError;
    const CFObjectRef filtered = PropertyList::fromData(bytes, &filteredError, keepSome);
    if (!object != !filtered)
        fail("a filtered read disagrees with the full read on whether the data parses", object ? filteredError : error);
    if (!object && error != filteredError)
        fail("a filtered read gives another reason than the full read", error + QStringLiteral(" / ") + filteredError);
    if (object && !withoutLeftOut(object, 0)->equals(*filtered))
        fail("a filtered read makes other objects than the full read without the entries left out");
}

} // namespace

int propertyList(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    QString error;
    const CFObjectRef object = PropertyList::fromData(bytes, &error);
    if (!bytes.startsWith("bplist"))
        compareXmlReaders(bytes, object, error);
    if (!object) {
        if (error.isEmpty())
            fail("a parse failed without a reason");
        return 0;
    }
    visit(object);

    // What the writer makes of it must read back, and writing that again
    // must be stable (the first write may drop what XML cannot hold).
    const QByteArray written = PropertyList::toXmlData(object);
    if (written.isEmpty())
        return 0;
    const CFObjectRef reread = PropertyList::fromXmlData(written, &error);
    if (!reread)
        fail("our own XML does not read back", error);
    const QByteArray writtenAgain = PropertyList::toXmlData(reread);
    const CFObjectRef rereadAgain = PropertyList::fromXmlData(writtenAgain, &error);
    if (!rereadAgain)
        fail("our own XML does not read back", error);
    if (PropertyList::toXmlData(rereadAgain) != writtenAgain)
        fail("writing a list read from our own XML is not stable", QString::fromUtf8(writtenAgain));
    return 0;
}

} // namespace KestrowFuzz
