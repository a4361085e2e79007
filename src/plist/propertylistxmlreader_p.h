#pragma once

// Private to src/plist: the insides of PropertyListXmlReader, shared by its
// source files.
//
//   propertylistxmlreader.cpp         the entry points: the checks of the
//                                     whole text (NUL, its encoding) before
//                                     a Reader is made
//   propertylistxmlreader_scan.cpp    markup: the tokens (text, CDATA, start
//                                     and end tags), DOCTYPE and comments
//                                     passed over, line numbers, messages,
//                                     the pages given back during the read
//   propertylistxmlreader_values.cpp  the objects: the document, containers,
//                                     leaves and the key filter
//   sharedleaves_p.h                  the table of leaves made once per read
//
// Ownership: a Reader reads text it does not own (the caller keeps it alive
// for the call); with release it may give that text's pages back. The
// objects it makes belong to the caller once document() returns.
//
// Thread: a Reader is made, used and dropped in one call on one thread.

#include "plist/cfobject.h"
#include "plist/propertylist.h"
#include "plist/sharedleaves_p.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PropertyListXml
{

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

inline constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

inline bool is(char c, CharClass what)
{
    return (kClasses[static_cast<unsigned char>(c)] & what) != 0;
}

inline bool isNameStart(char c)
{
    return is(c, NameStart);
}

inline bool isNameChar(char c)
{
    return is(c, NameChar);
}

// Puts the text into *error when there is one.
inline void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The line of `at` in [begin, end): 0 when it lies outside.
int lineAt(const char* begin, const char* end, const char* at);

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

inline constexpr std::string_view kElementNames[] = {{}, "plist", "dict", "array", "key", "string", "integer", "real", "true", "false", "date", "data"};

inline Element elementOf(std::string_view name)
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

// One read of one document.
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

} // namespace PropertyListXml
