// The objects of an XML property list: PropertyListXmlReader's Reader walks
// the document's elements and makes arrays, dictionaries (with the key
// filter and keys named twice) and leaves. See propertylistxmlreader_p.h.

#include "plist/propertylisttext.h"
#include "plist/propertylistxmlreader_p.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace PropertyListXml
{

using namespace PropertyListText;

namespace
{

// CFDictionary keeps its setters for subclasses; the reader fills immutable
// dictionaries through this one, handing over entries it has already made
// unique.
class DictionaryBuilder final : public CFDictionary
{
public:
    // index: each key's place, or empty; kept only when the dictionary is
    // large enough to have one.
    void adopt(QVector<Entry>&& entries, QHash<QString, qsizetype>&& index)
    {
        // Takes the entries as they come, with no check for repeated keys, so the caller must
        // merge them first; dictionary() does this before calling.
        m_entries = std::move(entries);
        // At IndexFrom entries or fewer, no index is kept and the one passed in is dropped, so
        // lookups have only the entry list.
        if (m_entries.size() <= IndexFrom)
            return;
        // An index with one place per entry is taken over as it is. An index of any other size,
        // for example an empty one, leads to rebuilding it here from the keys in order.
        if (index.size() == m_entries.size()) {
            m_index = std::move(index);
            return;
        }
        m_index.reserve(m_entries.size());
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries.at(i).first, i);
    }
};

// Whether every byte is below 0x80, eight at a time.
bool isAscii(std::string_view s)
{
    // OR-ing every byte into one word leaves a high bit set wherever any byte had it. For example,
    // "é" in UTF-8 (0xC3 0xA9) makes the final mask nonzero. memcpy reads the unaligned words.
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t bits = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    // Tail bytes, fewer than eight, land in the low byte of bits, which the same mask still tests.
    for (; n > 0; ++p, --n)
        bits |= static_cast<unsigned char>(*p);
    return (bits & 0x8080808080808080ULL) == 0;
}

QString decodeUtf8(std::string_view s)
{
    // Most texts of a property list are ASCII: widening them is a plain copy,
    // with no UTF-8 decoding to do.
    if (isAscii(s))
        return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    // Only text with a byte at 0x80 or above pays for real UTF-8 decoding.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString quoted(std::string_view s)
{
    // Messages show at most 40 bytes of the text. For example, a 100-byte value appears as its
    // first 40 bytes followed by "..." inside quotes.
    constexpr std::size_t shown = 40;
    QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(std::min(s.size(), shown)));
    if (s.size() > shown)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Reads top-level tokens up to the end. Blank text between them is allowed, and exactly one root
// element is read. A stray end tag or a second element fails. Since fail() keeps the first
// message, the earliest error is the one reported.
CFObjectRef Reader::document(QString* error)
{
    bool haveRoot = false;
    CFObjectRef result;
    for (;;) {
        const Token token = next(true);
        if (token.kind == Kind::End)
            break;
        // syntaxError has already stored the message, so the loop only stops.
        if (token.kind == Kind::Error)
            break;
        if (token.kind == Kind::Text || token.kind == Kind::Cdata) {
            if (!blankText(token)) {
                fail(token.at, QStringLiteral("text %1 outside the root element.").arg(quoted(token.text)));
                break;
            }
            continue;
        }
        if (token.kind == Kind::Close) {
            fail(token.at, QStringLiteral("Start-end tags mismatch."));
            break;
        }
        if (haveRoot) {
            fail(token.at,
                 QStringLiteral("a second root element <%1> follows the first.")
                     .arg(QString::fromUtf8(token.text.data(), static_cast<qsizetype>(token.text.size()))));
            break;
        }
        haveRoot = true;
        // A root named plist is read as the wrapper. Any other root element is taken as the value
        // itself, built in full.
        result = token.text == "plist" ? plist({Element::Plist, token.at, token.empty}) : value(token, 0, true);
        if (!result)
            break;
    }
    // Input holding only blanks, comments or a DOCTYPE reaches the end with no root and no error,
    // so it gets this message.
    if (m_error.isEmpty() && !haveRoot)
        m_error = QStringLiteral("The data holds no property list.");
    if (!m_error.isEmpty()) {
        setError(error, m_error);
        return nullptr;
    }
    return result;
}

// Moves to the next element inside start. It returns Child with that token in child, Closed once
// the matching end tag is consumed, or Failed with the message already stored. Blank text, even
// text written with references, is passed over.
Reader::Step Reader::nextChild(const Open& start, Token& child)
{
    for (;;) {
        // Pages are given back only after reading has moved more than kReleaseStep past the
        // counted point. This batches the page work and the line counting instead of doing it for
        // every child.
        if (m_release && m_p - m_counted > kReleaseStep)
            releaseBehind();
        // The usual case first: blanks (line end and indentation) up to the
        // next tag, passed over without making a token of them.
        const char* s = m_p;
        while (s < m_end && is(*s, Space))
            ++s;
        // If the blanks run into something other than '<', m_p stays put. next() then returns the
        // whole text, blanks included, and the message quotes it from its start.
        if (s < m_end && *s == '<')
            m_p = s;
        child = next(false);
        if (child.kind == Kind::Error)
            return Step::Failed;
        if (child.kind == Kind::End) {
            fail(m_end, QStringLiteral("<%1> is not closed.").arg(QLatin1String(start.name())));
            return Step::Failed;
        }
        if (child.kind == Kind::Text || child.kind == Kind::Cdata) {
            if (blankText(child))
                continue;
            fail(child.at, QStringLiteral("text %1 inside <%2>.").arg(quoted(child.text), QLatin1String(start.name())));
            return Step::Failed;
        }
        // An end tag with another name fails here with "Start-end tags mismatch.".
        if (child.kind == Kind::Close)
            return closes(child, start) ? Step::Closed : Step::Failed;
        return Step::Child;
    }
}

CFObjectRef Reader::plist(const Open& start)
{
    CFObjectRef content;
    // The pin stops releaseBehind from giving back the page at <plist>, so the "holds no value"
    // message can still find its line. It is lifted as soon as a value starts.
    m_pin = start.at;
    if (!start.empty) {
        for (;;) {
            Token token;
            const Step step = nextChild(start, token);
            if (step == Step::Failed)
                return nullptr;
            if (step == Step::Closed)
                break;
            // A second child is refused before it is read.
            if (content)
                return fail(token.at, QStringLiteral("<plist> holds more than one value."));
            m_pin = nullptr;
            content = value(token, 0, true);
            if (!content)
                return nullptr;
        }
    }
    if (!content)
        return fail(start.at, QStringLiteral("<plist> holds no value."));
    return content;
}

// Reads a leaf element's text up to its end tag. out views either the document itself (stable
// stays true) or m_joined (stable false). The next decode or blankText call overwrites m_joined,
// so a caller that keeps unstable text must copy it first.
bool Reader::text(const Open& start, std::string_view& out, bool& stable)
{
    out = {};
    stable = true;
    if (start.empty)
        return true;

    // The usual case: plain text (no reference, comment or CDATA section)
    // right up to this element's own end tag.
    {
        const std::string_view name = start.name();
        const auto* lt = static_cast<const char*>(std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p)));
        // The fast path needs the first '<' to open exactly "</name>", with no blank before the
        // '>', and no '&' ahead of it. For example, <string>JPEG</string> is taken here, while
        // "a&amp;b" or a comment inside the element goes on to token reading.
        if (lt && static_cast<std::size_t>(m_end - lt) >= name.size() + 3 && lt[1] == '/' && std::memcmp(lt + 2, name.data(), name.size()) == 0
            && lt[2 + name.size()] == '>' && std::memchr(m_p, '&', static_cast<std::size_t>(lt - m_p)) == nullptr) {
            out = std::string_view(m_p, static_cast<std::size_t>(lt - m_p));
            m_p = lt + name.size() + 3;
            return true;
        }
    }

    // pieces counts the text and CDATA tokens read so far. A comment splits text into two pieces.
    int pieces = 0;
    for (;;) {
        const Token token = next(false);
        switch (token.kind) {
        case Kind::Error:
            return false;
        case Kind::End:
            fail(m_end, QStringLiteral("<%1> is not closed.").arg(QLatin1String(start.name())));
            return false;
        case Kind::Start:
            fail(token.at,
                 QStringLiteral("<%1> holds an element <%2> where only text may stand.")
                     .arg(QLatin1String(start.name()), QString::fromUtf8(token.text.data(), static_cast<qsizetype>(token.text.size()))));
            return false;
        case Kind::Close:
            if (!closes(token, start))
                return false;
            return true;
        case Kind::Text:
        case Kind::Cdata: {
            const bool raw = token.kind == Kind::Cdata || token.text.find('&') == std::string_view::npos;
            // Only a first piece with nothing to decode is viewed in place. For example,
            // "abc<!--x-->def" views "abc" first, then copies it into m_joined when "def" arrives,
            // giving "abcdef" with stable false.
            if (pieces == 0 && raw) {
                // One piece of plain text, read in place.
                out = token.text;
            } else {
                // Once the text is joined, later pieces only append. Copying out again would write
                // its text twice.
                if (pieces == 0 || stable) {
                    m_joined.assign(out);
                    stable = false;
                }
                if (token.kind == Kind::Cdata)
                    m_joined.append(token.text);
                else
                    appendDecoded(m_joined, token.text);
                out = m_joined;
            }
            ++pieces;
            break;
        }
        }
    }
}

CFObjectRef Reader::string(std::string_view text, bool stable)
{
    // Texts longer than longestSharedString are always made fresh, without a table lookup.
    if (text.size() > longestSharedString)
        return std::make_shared<CFString>(decodeUtf8(text));
    // Decoded text (references, CDATA) is shared by what it reads as.
    (void)stable;
    // Shorter texts are looked up by their bytes, under kind 's' as keys are, so equal values
    // share one CFString for the whole read.
    CFObjectRef* known = m_shared.find('s', text);
    if (known)
        return *known;
    CFObjectRef made = std::make_shared<CFString>(decodeUtf8(text));
    // put() relies on the find() just before it and may keep nothing, for example when the table
    // is full. The object is returned either way.
    m_shared.put('s', text, made);
    return made;
}

QString Reader::key(std::string_view text, bool stable, bool& shared)
{
    (void)stable;
    // shared reports whether the key's characters come from the table. dictionary() passes it on
    // so that repeated keys can be compared by address.
    shared = text.size() <= longestSharedKey;
    if (!shared)
        return decodeUtf8(text);
    // The key shares its characters with string values of the same text
    // (image keys are listed again in every album).
    CFObjectRef* known = m_shared.find('s', text);
    // Returning the characters of the existing string object lets keys and equal string values
    // share one text.
    if (known)
        return static_cast<const CFString&>(**known).value();
    auto made = std::make_shared<CFString>(decodeUtf8(text));
    m_shared.put('s', text, made);
    // Refused by a full table: then this key is not shared after all.
    if (!m_shared.find('s', text))
        shared = false;
    return made->value();
}

CFObjectRef Reader::number(const Open& start, std::string_view text, bool integer, bool build)
{
    // Kinds 'i' and 'r' keep integer 1 and real 1 apart. Sharing goes by the text as written, so
    // "1" and "01" become two objects.
    const char kind = integer ? 'i' : 'r';
    const bool share = build && !text.empty() && text.size() <= longestSharedNumber;
    if (share) {
        if (CFObjectRef* known = m_shared.find(kind, text))
            return *known;
    }
    CFObjectRef made;
    if (integer) {
        qint64 n = 0;
        // The text is parsed even when build is false, so a filtered-out entry holding a malformed
        // number still fails the read.
        if (!parseInteger(text, n))
            return fail(start.at, QStringLiteral("<integer> holds %1, not a whole number in the 64-bit range.").arg(quoted(text)));
        // m_skipped is non-null, so callers read it as success; null always means failure.
        if (!build)
            return m_skipped;
        made = std::make_shared<CFNumber>(n);
    } else {
        double d = 0;
        if (!parseReal(text, d))
            return fail(start.at, QStringLiteral("<real> holds %1, not a number.").arg(quoted(text)));
        if (!build)
            return m_skipped;
        made = std::make_shared<CFNumber>(d);
    }
    if (share)
        m_shared.put(kind, text, made);
    return made;
}

CFObjectRef Reader::value(const Token& token, int depth, bool build)
{
    const Element element = elementOf(token.text);
    const Open start{element, token.at, token.empty};
    switch (element) {
    case Element::Dict:
    case Element::Array:
        // depth counts the open arrays and dictionaries. A root container is checked at 0 and
        // reads its children at 1. With MaxNesting at N, a container found at depth N is refused.
        if (depth >= PropertyList::MaxNesting)
            return fail(start.at, QStringLiteral("arrays and dictionaries nest deeper than %1 levels.").arg(PropertyList::MaxNesting));
        return element == Element::Dict ? dictionary(start, depth + 1, build) : array(start, depth + 1, build);
    case Element::Key:
        return fail(start.at, QStringLiteral("<key> stands outside a dictionary."));
    case Element::Unknown:
    // A <plist> anywhere but the root is refused like an unknown name.
    case Element::Plist:
        return fail(
            start.at,
            QStringLiteral("<%1> is not a property-list element.").arg(QString::fromUtf8(token.text.data(), static_cast<qsizetype>(token.text.size()))));
    default:
        break;
    }

    std::string_view content;
    bool stable = true;
    if (!text(start, content, stable))
        return nullptr;

    // Leaves are read and checked in full even when build is false; only the object is left
    // unmade.
    switch (element) {
    case Element::String:
        return build ? string(content, stable) : m_skipped;
    case Element::Integer:
    case Element::Real:
        return number(start, content, element == Element::Integer, build);
    case Element::True:
    case Element::False: {
        // Blanks alone are allowed between the tags of <true/> and <false/>.
        if (!trimmed(content).empty())
            return fail(start.at, QStringLiteral("<%1/> holds text %2.").arg(QLatin1String(start.name()), quoted(content)));
        if (!build)
            return m_skipped;
        // One object for true and one for false per read, made on first use.
        CFObjectRef& shared = element == Element::True ? m_true : m_false;
        if (!shared)
            shared = CFBoolean::create(element == Element::True);
        return shared;
    }
    case Element::Date: {
        QDateTime date;
        if (!parseDate(content, date))
            return fail(start.at, QStringLiteral("<date> holds %1, not a date of the form YYYY-MM-DDTHH:MM:SSZ.").arg(quoted(content)));
        return build ? CFDate::create(date) : m_skipped;
    }
    // Every element not handled above is read as base64.
    default: {
        QByteArray bytes;
        if (!parseBase64(content, bytes))
            return fail(start.at, QStringLiteral("<data> holds %1, not base64.").arg(quoted(content)));
        return build ? CFData::create(bytes) : m_skipped;
    }
    }
}

// m_items is a stack shared by nested arrays. first marks where this array's items start. Inner
// arrays push above it and pop back before returning, so at the close tag the items from first on
// belong to this array alone.
CFObjectRef Reader::array(const Open& start, int depth, bool build)
{
    const std::size_t first = m_items.size();
    if (!start.empty) {
        for (;;) {
            Token token;
            const Step step = nextChild(start, token);
            if (step == Step::Failed)
                return nullptr;
            if (step == Step::Closed)
                break;
            // With build false the child is still checked, but only m_skipped comes back, and
            // nothing is stored.
            CFObjectRef item = value(token, depth, build);
            if (!item)
                return nullptr;
            if (build)
                m_items.push_back(std::move(item));
        }
    }
    if (!build)
        return m_skipped;
    QVector<CFObjectRef> items;
    items.reserve(static_cast<qsizetype>(m_items.size() - first));
    for (std::size_t i = first; i < m_items.size(); ++i)
        items.append(std::move(m_items[i]));
    // Truncating to first hands the stack back to the enclosing array at its own height.
    m_items.resize(first);
    return CFArray::create(std::move(items));
}

// Reads alternating <key> and value children. A key must be followed by exactly one value, and a
// value must follow a key. Entries go onto the shared stack m_entries, the same way array() uses
// m_items. Repeated keys are then merged before the dictionary is made.
CFObjectRef Reader::dictionary(const Open& start, int depth, bool build)
{
    const std::size_t first = m_entries.size();
    if (!start.empty) {
        QString pendingKey;
        bool pendingShared = false;
        // When not building, no key is ever kept, so messages name keys from skippedKey.
        bool pendingKept = build;
        // A key left out, kept only for messages: a view of the text while
        // it stands as written (the pin keeps it), a copy when decoded.
        std::string_view skippedKey;
        std::string skippedCopy;
        const char* keyAt = nullptr;
        const auto keyName = [&] {
            return pendingKept ? pendingKey : QString::fromUtf8(skippedKey.data(), static_cast<qsizetype>(skippedKey.size()));
        };
        for (;;) {
            Token token;
            const Step step = nextChild(start, token);
            if (step == Step::Failed)
                return nullptr;
            if (step == Step::Closed)
                break;
            if (token.text == "key") {
                if (keyAt)
                    return fail(keyAt, QStringLiteral("<key>%1</key> has no value.").arg(keyName()));
                std::string_view content;
                bool stable = true;
                if (!text({Element::Key, token.at, token.empty}, content, stable))
                    return nullptr;
                // The filter sees the depth and the key's bytes after any decoding. With no
                // filter, every key is kept while building. The value of a dropped key is still
                // read and checked; it is just not made.
                pendingKept = build && (!m_keep || (*m_keep)(depth, QByteArrayView(content.data(), static_cast<qsizetype>(content.size()))));
                if (pendingKept) {
                    pendingKey = key(content, stable, pendingShared);
                } else {
                    // Named only should a message be about its entry.
                    if (stable) {
                        skippedKey = content;
                    } else {
                        // Decoded text lives in m_joined, which the next text read reuses, so it
                        // is copied to outlive that read.
                        skippedCopy.assign(content);
                        skippedKey = skippedCopy;
                    }
                    pendingKey = QString();
                }
                keyAt = token.at;
                // Pinning at the key keeps its page, and with it the viewed key text and its line,
                // from being released until its value begins.
                m_pin = keyAt;
                continue;
            }
            if (!keyAt)
                return fail(
                    token.at,
                    QStringLiteral("<%1> in a dictionary has no <key>.").arg(QString::fromUtf8(token.text.data(), static_cast<qsizetype>(token.text.size()))));
            // Once a value starts, the key is no longer needed for messages, so the pin is lifted.
            m_pin = nullptr;
            CFObjectRef item = value(token, depth, pendingKept);
            if (!item)
                return nullptr;
            if (pendingKept)
                m_entries.push_back({std::move(pendingKey), std::move(item), pendingShared});
            pendingKey = QString();
            keyAt = nullptr;
        }
        if (keyAt)
            return fail(keyAt, QStringLiteral("<key>%1</key> has no value.").arg(keyName()));
    }

    if (!build)
        return m_skipped;

    // A key named twice keeps the value of its last entry at the place of its
    // first. Shared keys of the same text are one string, so two shared keys
    // differ unless their characters are the same memory; only keys that were
    // not shared need their characters compared.
    const std::size_t n = m_entries.size() - first;
    QVector<CFDictionary::Entry> entries;
    entries.reserve(static_cast<qsizetype>(n));
    QHash<QString, qsizetype> index;
    // Small dictionaries merge repeated keys with a scan over the entries kept so far, which costs
    // less than building a hash.
    if (n <= static_cast<std::size_t>(CFDictionary::IndexFrom)) {
        // shared[k]: whether the key of kept entry k is a shared text.
        std::array<bool, CFDictionary::IndexFrom + 1> shared{};
        for (std::size_t i = 0; i < n; ++i) {
            PendingEntry& entry = m_entries[first + i];
            qsizetype earlier = -1;
            for (qsizetype k = 0; k < entries.size(); ++k) {
                const QString& kept = entries.at(k).first;
                // When both keys are shared, they are compared by the address of their characters.
                // If either was not shared, the characters themselves are compared.
                if (shared[static_cast<std::size_t>(k)] && entry.sharedKey ? kept.constData() == entry.key.constData() : kept == entry.key) {
                    earlier = k;
                    break;
                }
            }
            // For example, keys a, b, a with values 1, 2, 3 give the entries a→3 and b→2, in that
            // order.
            if (earlier < 0) {
                shared[static_cast<std::size_t>(entries.size())] = entry.sharedKey;
                entries.append({std::move(entry.key), std::move(entry.value)});
            } else {
                entries[earlier].second = std::move(entry.value);
            }
        }
    } else {
        // The place of each key is the dictionary's index too.
        index.reserve(static_cast<qsizetype>(n));
        // Larger dictionaries look each key up in a hash. That same index then goes to adopt(),
        // which takes it over instead of building its own.
        for (std::size_t i = first; i < m_entries.size(); ++i) {
            PendingEntry& entry = m_entries[i];
            const auto found = index.constFind(entry.key);
            if (found != index.constEnd()) {
                entries[*found].second = std::move(entry.value);
                continue;
            }
            index.insert(entry.key, entries.size());
            entries.append({std::move(entry.key), std::move(entry.value)});
        }
    }
    // Returning m_entries to first leaves the enclosing dictionary's pending entries as they were.
    m_entries.resize(first);
    // A key named twice leaves the room of its second entry unused.
    if (entries.size() < entries.capacity())
        entries.squeeze();
    // DictionaryBuilder is the only way here to fill a CFDictionary's entries and index directly.
    auto result = std::make_shared<DictionaryBuilder>();
    result->adopt(std::move(entries), std::move(index));
    return result;
}

} // namespace PropertyListXml
