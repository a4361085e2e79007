// Markup of an XML property list: the tokens PropertyListXmlReader's Reader
// reads, the parts of a document it passes over, where a message points, and
// the pages of text given back during a read. See propertylistxmlreader_p.h.

#include "plist/propertylisttext.h"
#include "plist/propertylistxmlreader_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace PropertyListXml
{

using namespace PropertyListText;

namespace
{

bool isBlank(std::string_view s)
{
    for (const char c : s) {
        if (!is(c, Space))
            return false;
    }
    return true;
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

} // namespace

// The line of `at` in [begin, end).
int lineAt(const char* begin, const char* end, const char* at)
{
    if (at < begin || at > end)
        return 0;
    return static_cast<int>(1 + lineEnds(begin, at, end));
}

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

} // namespace PropertyListXml
