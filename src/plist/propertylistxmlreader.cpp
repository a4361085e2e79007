#include "plist/propertylistxmlreader.h"

#include "plist/propertylist.h"
#include "plist/propertylisttext.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{

using namespace PropertyListText;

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
        m_entries = std::move(entries);
        if (m_entries.size() <= IndexFrom)
            return;
        if (index.size() == m_entries.size()) {
            m_index = std::move(index);
            return;
        }
        m_index.reserve(m_entries.size());
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries.at(i).first, i);
    }
};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// What each byte may be in markup: one table lookup instead of a chain of
// comparisons in the loops that walk names and blanks.
enum CharClass : std::uint8_t {
    Space = 1,
    NameStart = 2,
    NameChar = 4,
};

constexpr std::array<std::uint8_t, 256> makeClasses()
{
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= Space;
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        if (start)
            bits |= NameStart | NameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            bits |= NameChar;
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

inline bool is(char c, CharClass what)
{
    return (kClasses[static_cast<unsigned char>(c)] & what) != 0;
}

bool isNameStart(char c)
{
    return is(c, NameStart);
}

bool isNameChar(char c)
{
    return is(c, NameChar);
}

bool isBlank(std::string_view s)
{
    for (const char c : s) {
        if (!is(c, Space))
            return false;
    }
    return true;
}

// Whether every byte is below 0x80, eight at a time.
bool isAscii(std::string_view s)
{
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t bits = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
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
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString quoted(std::string_view s)
{
    constexpr std::size_t shown = 40;
    QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(std::min(s.size(), shown)));
    if (s.size() > shown)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The line ends in [from, to) of text that ends at end. Lines end at LF,
// CRLF or a lone CR: files from old systems use CR alone.
qsizetype lineEnds(const char* from, const char* to, const char* end)
{
    if (std::memchr(from, '\r', static_cast<std::size_t>(to - from)) == nullptr) {
        // Line feeds counted eight bytes at a time: a byte of x is zero
        // where the text has '\n', and each zero byte sets one high bit.
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7FULL;
        qsizetype ends = 0;
        const char* c = from;
        for (; to - c >= 8; c += 8) {
            std::uint64_t word;
            std::memcpy(&word, c, 8);
            const std::uint64_t x = word ^ (ones * '\n');
            const std::uint64_t zero = ~(((x & lows) + lows) | x | lows);
            // One bit per match at the top of its byte: as 0 or 1 per byte,
            // the multiplication adds them up in the top byte.
            ends += static_cast<qsizetype>(((zero >> 7) * ones) >> 56);
        }
        return ends + std::count(c, to, '\n');
    }
    qsizetype ends = 0;
    for (const char* c = from; c < to; ++c) {
        if (*c == '\n' || (*c == '\r' && (c + 1 >= end || c[1] != '\n')))
            ++ends;
    }
    return ends;
}

// The line of `at` in [begin, end).
int lineAt(const char* begin, const char* end, const char* at)
{
    if (at < begin || at > end)
        return 0;
    return static_cast<int>(1 + lineEnds(begin, at, end));
}

// The elements of a property list. The reader keeps the names of open
// elements as these (not as views into the data), so it never looks back
// at the text of an element it has entered.
enum class Element : std::uint8_t {
    Unknown,
    Plist,
    Dict,
    Array,
    Key,
    String,
    Integer,
    Real,
    True,
    False,
    Date,
    Data
};

constexpr std::string_view kElementNames[] = {{}, "plist", "dict", "array", "key", "string", "integer", "real", "true", "false", "date", "data"};

Element elementOf(std::string_view name)
{
    switch (name.size()) {
    case 3:
        return name == "key" ? Element::Key : Element::Unknown;
    case 4:
        if (name == "dict")
            return Element::Dict;
        if (name == "real")
            return Element::Real;
        if (name == "true")
            return Element::True;
        if (name == "date")
            return Element::Date;
        if (name == "data")
            return Element::Data;
        return Element::Unknown;
    case 5:
        if (name == "array")
            return Element::Array;
        if (name == "false")
            return Element::False;
        if (name == "plist")
            return Element::Plist;
        return Element::Unknown;
    case 6:
        return name == "string" ? Element::String : Element::Unknown;
    case 7:
        return name == "integer" ? Element::Integer : Element::Unknown;
    default:
        return Element::Unknown;
    }
}

// --- Shared leaves

// Short texts that recur (dictionary keys, image keys listed again in every
// album, "JPEG", small numbers) made into one object each. An open-addressing
// table with a multiplicative hash of the whole text, eight bytes at a step:
// only short texts come here, so hashing costs a few instructions. The table
// keeps its own copy of each text, so it never reads the data again.
class SharedLeaves
{
public:
    // The object made for (kind, text) before, or nullptr. On nullptr, put()
    // may follow for the same kind and text.
    CFObjectRef* find(char kind, std::string_view text)
    {
        m_hash = hashOf(kind, text);
        m_key = text.size() <= kInline ? inlineWord(text) : m_hash;
        if (m_slots.empty())
            m_slots.resize(kFirstSize);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = static_cast<std::size_t>(m_hash) & mask;
        for (std::size_t probe = 0;; ++probe, at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.object) {
                m_free = probe < kLongestProbe ? &slot : nullptr;
                return nullptr;
            }
            // A short text is compared whole in its slot; a longer one by
            // hash, then with its copy.
            if (slot.key == m_key && slot.size == text.size() && slot.kind == kind
                && (text.size() <= kInline || std::memcmp(m_texts.data() + slot.offset, text.data(), text.size()) == 0))
                return &slot.object;
            if (probe >= kLongestProbe) {
                // A run this long means texts that hash alike: leave this
                // one unshared rather than search further every time.
                m_free = nullptr;
                return nullptr;
            }
        }
    }

    // Keeps object for the text the last find() missed.
    void put(char kind, std::string_view text, const CFObjectRef& object)
    {
        if (!m_free || m_count >= kMostShared)
            return;
        m_free->key = m_key;
        m_free->size = static_cast<std::uint16_t>(text.size());
        m_free->kind = kind;
        m_free->object = object;
        if (text.size() > kInline) {
            m_free->offset = static_cast<std::uint32_t>(m_texts.size());
            m_texts.append(text);
        }
        m_free = nullptr;
        if (++m_count * 2 > m_slots.size())
            grow();
    }

private:
    // key: a short text's bytes (zero-padded), or a longer one's hash.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t offset = 0;
        std::uint16_t size = 0;
        char kind = 0;
        CFObjectRef object;
    };

    static constexpr std::size_t kInline = 8;
    static constexpr std::size_t kFirstSize = 1024;
    static constexpr std::size_t kLongestProbe = 32;
    static constexpr std::size_t kMostShared = 1 << 18;

    static std::uint64_t inlineWord(std::string_view text)
    {
        std::uint64_t word = 0;
        // An empty text may have no bytes at all (a null data pointer).
        if (!text.empty())
            std::memcpy(&word, text.data(), text.size());
        return word;
    }

    static std::uint64_t hashOf(char kind, std::string_view text)
    {
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
        std::uint64_t h = (static_cast<std::uint64_t>(text.size()) << 8 | static_cast<unsigned char>(kind)) * k;
        const char* p = text.data();
        std::size_t n = text.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * k;
            h ^= h >> 32;
        }
        if (n > 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, n);
            h = (h ^ word) * k;
            h ^= h >> 32;
        }
        return h;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.object)
                continue;
            const std::uint64_t hash =
                slot.size <= kInline ? hashOf(slot.kind, std::string_view(reinterpret_cast<const char*>(&slot.key), slot.size)) : slot.key;
            std::size_t at = static_cast<std::size_t>(hash) & mask;
            while (m_slots[at].object)
                at = (at + 1) & mask;
            m_slots[at] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::string m_texts;
    std::size_t m_count = 0;
    std::uint64_t m_hash = 0;
    std::uint64_t m_key = 0;
    Slot* m_free = nullptr;
};

// --- The reader

class Reader
{
public:
    // With release, the reader owns the text: it gives back the pages it
    // has read as it goes, and never looks at them again.
    Reader(const char* begin, const char* end, const PropertyList::KeyFilter* keep, bool release)
        : m_begin(begin)
        , m_p(begin)
        , m_end(end)
        , m_keep(keep && *keep ? keep : nullptr)
        , m_release(release)
        , m_counted(begin)
    {
    }

    CFObjectRef document(QString* error);

private:
    enum class Kind {
        End,
        Text,
        Cdata,
        Start,
        Close,
        Error
    };

    struct Token {
        Kind kind = Kind::End;
        std::string_view text; // Text, Cdata: the raw text; Start, Close: the name
        const char* at = nullptr; // where the markup begins
        bool empty = false; // Start: written <name/>
    };

    // An element the reader has entered: what it is and where it began.
    struct Open {
        Element element;
        const char* at;
        bool empty;
        [[nodiscard]] std::string_view name() const { return kElementNames[static_cast<int>(element)]; }
    };

    Token next(bool topLevel);
    bool skipTo(const char* from, std::string_view end, const char*& after) const;
    bool skipDoctype(const char* from);
    Token syntaxError(const char* at, const char* what);

    // With build false, a value is read and checked as strictly, but no
    // object is made for it: the answer is m_skipped (or nullptr on failure).
    CFObjectRef value(const Token& start, int depth, bool build);
    CFObjectRef plist(const Open& start);
    CFObjectRef array(const Open& start, int depth, bool build);
    CFObjectRef dictionary(const Open& start, int depth, bool build);
    // The text of a leaf element up to its end tag; stable tells whether the
    // view points into the data (and so is the text as written).
    bool text(const Open& start, std::string_view& out, bool& stable);
    bool blankText(const Token& token);
    bool closes(const Token& end, const Open& start);
    // The next element inside a container: skips blank text, fails on other
    // text or a missing end tag, and reports the container's own end.
    enum class Step {
        Child,
        Closed,
        Failed
    };
    Step nextChild(const Open& start, Token& child);

    CFObjectRef string(std::string_view text, bool stable);
    QString key(std::string_view text, bool stable, bool& shared);
    CFObjectRef number(const Open& start, std::string_view text, bool integer, bool build);

    CFObjectRef fail(const char* at, const QString& what);
    int lineOf(const char* at) const;
    void releaseBehind();

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    const PropertyList::KeyFilter* m_keep;
    QString m_error;

    // Giving back the text read. Everything before m_counted may be gone;
    // the line ends in it are m_countedEnds. m_pin, when set, is where a
    // message may yet point: the key or <plist> that has no value yet.
    static constexpr std::ptrdiff_t kReleaseStep = 4 << 20;
    static constexpr std::ptrdiff_t kReleaseMargin = 64 << 10;
    bool m_release;
    const char* m_counted;
    qsizetype m_countedEnds = 0;
    const char* m_pin = nullptr;

    // Text of an element made of several pieces (split by a comment or a
    // CDATA section) or holding references, decoded.
    std::string m_joined;

    // Items and entries of the containers being read, innermost last: each
    // container takes its own off the end when it closes, so the vectors are
    // sized once for the whole read. sharedKey tells whether an entry's key
    // came from the shared texts (equal keys are then the same string).
    struct PendingEntry {
        QString key;
        CFObjectRef value;
        bool sharedKey;
    };
    std::vector<CFObjectRef> m_items;
    std::vector<PendingEntry> m_entries;

    // Keys and string values up to these lengths are shared: every key
    // recurs, and so do short values ("JPEG", image keys in album lists);
    // longer values (paths, identifiers, captions) are nearly always unique,
    // and looking them up would cost time and memory for nothing.
    static constexpr std::size_t longestSharedKey = 64;
    static constexpr std::size_t longestSharedString = 6;
    static constexpr std::size_t longestSharedNumber = 6;
    SharedLeaves m_shared;
    CFObjectRef m_true;
    CFObjectRef m_false;
    // What a value left out reads as: a placeholder no caller keeps.
    const CFObjectRef m_skipped = CFBoolean::create(false);
};

int Reader::lineOf(const char* at) const
{
    if (at < m_counted || at > m_end)
        return lineAt(m_begin, m_end, at);
    return static_cast<int>(1 + m_countedEnds + lineEnds(m_counted, at, m_end));
}

// Gives the pages of text before the margin behind the reading point (and
// before the pin) back to the system, once their line ends are counted.
void Reader::releaseBehind()
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const char* until = m_p - kReleaseMargin;
    if (m_pin && m_pin < until)
        until = m_pin;
    const auto to = reinterpret_cast<std::uintptr_t>(until) & ~(page - 1);
    const auto from = (reinterpret_cast<std::uintptr_t>(m_counted) + page - 1) & ~(page - 1);
    if (to <= from)
        return;
    const char* newCounted = m_begin + (to - reinterpret_cast<std::uintptr_t>(m_begin));
    m_countedEnds += lineEnds(m_counted, newCounted, m_end);
    m_counted = newCounted;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the pages of our own buffer
    madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

CFObjectRef Reader::fail(const char* at, const QString& what)
{
    if (m_error.isEmpty()) {
        const int line = lineOf(at);
        m_error = line > 0 ? QStringLiteral("Line %1: %2").arg(line).arg(what) : what;
    }
    return nullptr;
}

Reader::Token Reader::syntaxError(const char* at, const char* what)
{
    fail(at, QString::fromLatin1(what) + QLatin1Char('.'));
    return {Kind::Error, {}, at, false};
}

// Finds end from `from`; after is set past it.
bool Reader::skipTo(const char* from, std::string_view end, const char*& after) const
{
    const std::string_view rest(from, static_cast<std::size_t>(m_end - from));
    const std::size_t at = rest.find(end);
    if (at == std::string_view::npos)
        return false;
    after = from + at + end.size();
    return true;
}

// A DOCTYPE is skipped whole, internal subset included; nothing it declares
// is used. Declarations (<!...>) nest; quoted strings, comments and
// processing instructions are passed over whole; conditional sections
// (<![ ... ]]>) may nest too.
bool Reader::skipDoctype(const char* from)
{
    const auto startsAt = [this](const char* s, std::string_view what) {
        return m_end - s >= static_cast<std::ptrdiff_t>(what.size()) && std::memcmp(s, what.data(), what.size()) == 0;
    };
    std::size_t depth = 0;
    for (const char* s = from; s < m_end;) {
        if (startsAt(s, "<![")) {
            std::size_t sections = 0;
            s += 3;
            for (;;) {
                if (s >= m_end)
                    return false;
                if (startsAt(s, "<![")) {
                    s += 3;
                    ++sections;
                } else if (startsAt(s, "]]>")) {
                    s += 3;
                    if (sections-- == 0)
                        break;
                } else {
                    ++s;
                }
            }
        } else if (startsAt(s, "<!") && !startsAt(s, "<!-")) {
            s += 2;
            ++depth;
        } else if (startsAt(s, "<!--")) {
            if (!skipTo(s + 4, "-->", s))
                return false;
        } else if (startsAt(s, "<?")) {
            if (!skipTo(s + 2, "?>", s))
                return false;
        } else if (*s == '<') {
            return false;
        } else if (*s == '"' || *s == '\'') {
            const void* close = std::memchr(s + 1, *s, static_cast<std::size_t>(m_end - s - 1));
            if (!close)
                return false;
            s = static_cast<const char*>(close) + 1;
        } else if (*s == '>') {
            if (depth == 0) {
                m_p = s + 1;
                return true;
            }
            --depth;
            ++s;
        } else {
            ++s;
        }
    }
    return false;
}

// The next piece of the document: text, a CDATA section, a start or an end
// tag. Comments and processing instructions are passed over (text on either
// side of one comes as two pieces); a DOCTYPE may stand only outside the
// root element.
Reader::Token Reader::next(bool topLevel)
{
    for (;;) {
        if (m_p >= m_end)
            return {Kind::End, {}, m_end, false};
        const char* at = m_p;
        if (*at != '<') {
            const void* lt = std::memchr(at, '<', static_cast<std::size_t>(m_end - at));
            m_p = lt ? static_cast<const char*>(lt) : m_end;
            return {Kind::Text, std::string_view(at, static_cast<std::size_t>(m_p - at)), at, false};
        }
        const std::string_view rest(at, static_cast<std::size_t>(m_end - at));
        if (rest.size() < 2)
            return syntaxError(at, "Unrecognized tag");
        const char c = at[1];
        if (c == '/') {
            const char* s = at + 2;
            const char* name = s;
            while (s < m_end && isNameChar(*s))
                ++s;
            const std::string_view tagName(name, static_cast<std::size_t>(s - name));
            while (s < m_end && is(*s, Space))
                ++s;
            if (tagName.empty() || !isNameStart(tagName.front()) || s >= m_end || *s != '>')
                return syntaxError(at, "Error parsing end element tag");
            m_p = s + 1;
            return {Kind::Close, tagName, at, false};
        }
        if (c == '?') {
            if (rest.size() < 3 || !isNameStart(at[2]) || !skipTo(at + 2, "?>", m_p))
                return syntaxError(at, "Error parsing document declaration/processing instruction");
            continue;
        }
        if (c == '!') {
            if (rest.starts_with("<!--")) {
                if (!skipTo(at + 4, "-->", m_p))
                    return syntaxError(at, "Error parsing comment");
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                const char* after = nullptr;
                if (!skipTo(at + 9, "]]>", after))
                    return syntaxError(at, "Error parsing CDATA section");
                m_p = after;
                return {Kind::Cdata, std::string_view(at + 9, static_cast<std::size_t>(after - 3 - (at + 9))), at, false};
            }
            if (rest.starts_with("<!DOCTYPE")) {
                if (!topLevel || !skipDoctype(at + 9))
                    return syntaxError(at, "Error parsing document type declaration");
                continue;
            }
            return syntaxError(at, "Unrecognized tag");
        }
        if (!isNameStart(c))
            return syntaxError(at, "Unrecognized tag");

        const char* s = at + 1;
        while (s < m_end && isNameChar(*s))
            ++s;
        const std::string_view name(at + 1, static_cast<std::size_t>(s - at - 1));
        // Attributes are checked for form and otherwise ignored.
        for (;;) {
            const char* blank = s;
            while (s < m_end && is(*s, Space))
                ++s;
            if (s >= m_end)
                return syntaxError(at, "Error parsing start element tag");
            if (*s == '>') {
                m_p = s + 1;
                return {Kind::Start, name, at, false};
            }
            if (*s == '/') {
                if (s + 1 >= m_end || s[1] != '>')
                    return syntaxError(at, "Error parsing start element tag");
                m_p = s + 2;
                return {Kind::Start, name, at, true};
            }
            if (s == blank || !isNameStart(*s))
                return syntaxError(at, "Error parsing start element tag");
            while (s < m_end && isNameChar(*s))
                ++s;
            while (s < m_end && is(*s, Space))
                ++s;
            if (s >= m_end || *s != '=')
                return syntaxError(at, "Error parsing element attribute");
            ++s;
            while (s < m_end && is(*s, Space))
                ++s;
            if (s >= m_end || (*s != '"' && *s != '\''))
                return syntaxError(at, "Error parsing element attribute");
            const void* close = std::memchr(s + 1, *s, static_cast<std::size_t>(m_end - s - 1));
            if (!close)
                return syntaxError(at, "Error parsing element attribute");
            s = static_cast<const char*>(close) + 1;
        }
    }
}

bool Reader::closes(const Token& end, const Open& start)
{
    if (end.text == start.name())
        return true;
    fail(end.at, QStringLiteral("Start-end tags mismatch."));
    return false;
}

// Whether text between elements is blank once its references are read.
bool Reader::blankText(const Token& token)
{
    if (isBlank(token.text))
        return true;
    if (token.kind == Kind::Cdata || token.text.find('&') == std::string_view::npos)
        return false;
    m_joined.clear();
    appendDecoded(m_joined, token.text);
    return isBlank(m_joined);
}

CFObjectRef Reader::document(QString* error)
{
    bool haveRoot = false;
    CFObjectRef result;
    for (;;) {
        const Token token = next(true);
        if (token.kind == Kind::End)
            break;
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
        result = token.text == "plist" ? plist({Element::Plist, token.at, token.empty}) : value(token, 0, true);
        if (!result)
            break;
    }
    if (m_error.isEmpty() && !haveRoot)
        m_error = QStringLiteral("The data holds no property list.");
    if (!m_error.isEmpty()) {
        setError(error, m_error);
        return nullptr;
    }
    return result;
}

Reader::Step Reader::nextChild(const Open& start, Token& child)
{
    for (;;) {
        if (m_release && m_p - m_counted > kReleaseStep)
            releaseBehind();
        // The usual case first: blanks (line end and indentation) up to the
        // next tag, passed over without making a token of them.
        const char* s = m_p;
        while (s < m_end && is(*s, Space))
            ++s;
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
        if (child.kind == Kind::Close)
            return closes(child, start) ? Step::Closed : Step::Failed;
        return Step::Child;
    }
}

CFObjectRef Reader::plist(const Open& start)
{
    CFObjectRef content;
    m_pin = start.at;
    if (!start.empty) {
        for (;;) {
            Token token;
            const Step step = nextChild(start, token);
            if (step == Step::Failed)
                return nullptr;
            if (step == Step::Closed)
                break;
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
        if (lt && static_cast<std::size_t>(m_end - lt) >= name.size() + 3 && lt[1] == '/' && std::memcmp(lt + 2, name.data(), name.size()) == 0
            && lt[2 + name.size()] == '>' && std::memchr(m_p, '&', static_cast<std::size_t>(lt - m_p)) == nullptr) {
            out = std::string_view(m_p, static_cast<std::size_t>(lt - m_p));
            m_p = lt + name.size() + 3;
            return true;
        }
    }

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
            if (pieces == 0 && raw) {
                // One piece of plain text, read in place.
                out = token.text;
            } else {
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
    if (text.size() > longestSharedString)
        return std::make_shared<CFString>(decodeUtf8(text));
    // Decoded text (references, CDATA) is shared by what it reads as.
    (void)stable;
    CFObjectRef* known = m_shared.find('s', text);
    if (known)
        return *known;
    CFObjectRef made = std::make_shared<CFString>(decodeUtf8(text));
    m_shared.put('s', text, made);
    return made;
}

QString Reader::key(std::string_view text, bool stable, bool& shared)
{
    (void)stable;
    shared = text.size() <= longestSharedKey;
    if (!shared)
        return decodeUtf8(text);
    // The key shares its characters with string values of the same text
    // (image keys are listed again in every album).
    CFObjectRef* known = m_shared.find('s', text);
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
    const char kind = integer ? 'i' : 'r';
    const bool share = build && !text.empty() && text.size() <= longestSharedNumber;
    if (share) {
        if (CFObjectRef* known = m_shared.find(kind, text))
            return *known;
    }
    CFObjectRef made;
    if (integer) {
        qint64 n = 0;
        if (!parseInteger(text, n))
            return fail(start.at, QStringLiteral("<integer> holds %1, not a whole number in the 64-bit range.").arg(quoted(text)));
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
        if (depth >= PropertyList::MaxNesting)
            return fail(start.at, QStringLiteral("arrays and dictionaries nest deeper than %1 levels.").arg(PropertyList::MaxNesting));
        return element == Element::Dict ? dictionary(start, depth + 1, build) : array(start, depth + 1, build);
    case Element::Key:
        return fail(start.at, QStringLiteral("<key> stands outside a dictionary."));
    case Element::Unknown:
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

    switch (element) {
    case Element::String:
        return build ? string(content, stable) : m_skipped;
    case Element::Integer:
    case Element::Real:
        return number(start, content, element == Element::Integer, build);
    case Element::True:
    case Element::False: {
        if (!trimmed(content).empty())
            return fail(start.at, QStringLiteral("<%1/> holds text %2.").arg(QLatin1String(start.name()), quoted(content)));
        if (!build)
            return m_skipped;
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
    default: {
        QByteArray bytes;
        if (!parseBase64(content, bytes))
            return fail(start.at, QStringLiteral("<data> holds %1, not base64.").arg(quoted(content)));
        return build ? CFData::create(bytes) : m_skipped;
    }
    }
}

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
    m_items.resize(first);
    return CFArray::create(std::move(items));
}

CFObjectRef Reader::dictionary(const Open& start, int depth, bool build)
{
    const std::size_t first = m_entries.size();
    if (!start.empty) {
        QString pendingKey;
        bool pendingShared = false;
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
                pendingKept = build && (!m_keep || (*m_keep)(depth, QByteArrayView(content.data(), static_cast<qsizetype>(content.size()))));
                if (pendingKept) {
                    pendingKey = key(content, stable, pendingShared);
                } else {
                    // Named only should a message be about its entry.
                    if (stable) {
                        skippedKey = content;
                    } else {
                        skippedCopy.assign(content);
                        skippedKey = skippedCopy;
                    }
                    pendingKey = QString();
                }
                keyAt = token.at;
                m_pin = keyAt;
                continue;
            }
            if (!keyAt)
                return fail(
                    token.at,
                    QStringLiteral("<%1> in a dictionary has no <key>.").arg(QString::fromUtf8(token.text.data(), static_cast<qsizetype>(token.text.size()))));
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
    if (n <= static_cast<std::size_t>(CFDictionary::IndexFrom)) {
        // shared[k]: whether the key of kept entry k is a shared text.
        std::array<bool, CFDictionary::IndexFrom + 1> shared{};
        for (std::size_t i = 0; i < n; ++i) {
            PendingEntry& entry = m_entries[first + i];
            qsizetype earlier = -1;
            for (qsizetype k = 0; k < entries.size(); ++k) {
                const QString& kept = entries.at(k).first;
                if (shared[static_cast<std::size_t>(k)] && entry.sharedKey ? kept.constData() == entry.key.constData() : kept == entry.key) {
                    earlier = k;
                    break;
                }
            }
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
    m_entries.resize(first);
    // A key named twice leaves the room of its second entry unused.
    if (entries.size() < entries.capacity())
        entries.squeeze();
    auto result = std::make_shared<DictionaryBuilder>();
    result->adopt(std::move(entries), std::move(index));
    return result;
}

} // namespace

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
