// CXML's indented tag text: reading a node and its children line by line
// from a stream or a string, and writing a subtree (see cxml.h for the form
// and its escaping).

#include "settings/cxml.h"
#include "settings/cxml_p.h"
#include "settings/xmlmodule.h"

#include <QTextStream>

using CXMLParts::kCarriageReturn;

namespace
{

// Removes only spaces and tabs, so other leading whitespace stays. For example "\t  <a>" becomes
// "<a>", and a line that starts with no blank is returned unchanged.
QString stripLeadingBlanks(QString line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    if (i > 0)
        line.remove(0, i);
    return line;
}

} // namespace

QString CXML::GetIndent()
{
    // Four spaces per level of the shared writer depth, with a negative depth counted as zero. For
    // example, depth 2 gives 8 spaces.
    return QString(qsizetype{4} * qMax(0, XMLModule::XMLIndent()), QLatin1Char(' '));
}

// ---- the text form: reading ----

bool CXML::nextStreamLine(QString& line)
{
    // A node without a stream (a child fed from its parent's buffer) has no stream lines, and this
    // ends its reading.
    if (!inStream)
        return false;
    // Decoded text is read ahead in chunks; a line ends at CR, LF or CRLF.
    // Scanning resumes where the last scan stopped, so a very long line costs
    // time in proportion to its length.
    constexpr qint64 kChunk = 1 << 16;
    for (;;) {
        // A CR that ended the previous chunk may be the first half of a CRLF. The LF, if it comes,
        // is dropped once more text is there. Until then the flag waits for the next chunk.
        if (m_skipLineFeed && m_streamPos < m_streamBuffer.size()) {
            if (m_streamBuffer[m_streamPos] == QLatin1Char('\n'))
                ++m_streamPos;
            m_skipLineFeed = false;
            m_streamScanned = qMax(m_streamScanned, m_streamPos);
        }
        if (!m_skipLineFeed) {
            const QChar* data = m_streamBuffer.constData();
            const qsizetype size = m_streamBuffer.size();
            // Starts past text already searched without finding a line end, so a line that spans
            // many chunks is searched only once.
            for (qsizetype i = qMax(m_streamScanned, m_streamPos); i < size; ++i) {
                const char16_t ch = data[i].unicode();
                if (ch != u'\r' && ch != u'\n')
                    continue;
                line = m_streamBuffer.mid(m_streamPos, i - m_streamPos);
                m_streamPos = i + 1;
                // Text "a\r\nb" gives the line "a" with the position at 3, past both characters. A
                // CR in the buffer's last slot sets the flag instead.
                if (ch == u'\r') {
                    if (i + 1 < size) {
                        if (data[i + 1] == QLatin1Char('\n'))
                            ++m_streamPos;
                    } else {
                        m_skipLineFeed = true;
                    }
                }
                m_streamScanned = m_streamPos;
                return true;
            }
            m_streamScanned = size;
        }
        // A read error also yields no text: it ends the source like the end
        // of the file does, instead of asking again forever.
        const QString chunk = inStream->atEnd() ? QString() : inStream->read(kChunk);
        // At the end of the source, text left without a line end becomes the last line. The flag
        // is cleared so it cannot affect a later load.
        if (chunk.isEmpty()) {
            m_skipLineFeed = false;
            if (m_streamPos < m_streamBuffer.size()) {
                line = m_streamBuffer.mid(m_streamPos);
                m_streamBuffer.clear();
                m_streamPos = m_streamScanned = 0;
                return true;
            }
            return false;
        }
        // Drops text already handed out before appending, and shifts the scan mark by the same
        // amount. For example, position 10 and scan mark 25 become 0 and 15.
        if (m_streamPos > 0) {
            m_streamBuffer.remove(0, m_streamPos);
            m_streamScanned -= m_streamPos;
            m_streamPos = 0;
        }
        m_streamBuffer += chunk;
    }
}

// Takes lines from one of three sources, checked in order: the string being loaded, the lines the
// parent gathered for this child, then the stream. No line means end of file.
QString CXML::GetNextLine()
{
    QString line;
    bool got = false;
    if (LoadingFromString) {
        const QString& eol = XMLModule::XMLeol();
        // An empty line end would match everywhere and never advance.
        const qsizetype at = eol.isEmpty() ? -1 : LoadFromStringBuffer.indexOf(eol, ReadFromStringIndex);
        // Only text that ends in the line end counts. With "\r" as the line end, "a\rb" gives "a",
        // and then reading ends without returning "b".
        if (at >= 0) {
            line = LoadFromStringBuffer.mid(ReadFromStringIndex, at - ReadFromStringIndex);
            ReadFromStringIndex = at + eol.size();
            got = true;
        }
    } else if (CXML* source = parent.get(); source && !source->ValueBuffer.empty()) {
        // Moves lines out of the parent's buffer, so a child reads each gathered line once, and
        // the parent's buffer is empty when the child finishes.
        line = std::move(source->ValueBuffer.front());
        source->ValueBuffer.pop_front();
        got = true;
    } else {
        got = nextStreamLine(line);
    }
    if (!got) {
        EndOfFile = true;
        return {};
    }
    return stripLeadingBlanks(std::move(line));
}

// Reads objects until the source runs out, then forgets the stream and its read-ahead so a later
// load starts clean.
void CXML::load(QTextStream* stream, const CXML* parentNode)
{
    parent = parentNode;
    inStream = stream;
    while (!EndOfFile)
        LoadObject();
    inStream = nullptr;
    m_streamBuffer.clear();
    m_streamPos = m_streamScanned = 0;
    m_skipLineFeed = false;
}

// Skips lines starting with '#' and lines without a '<' followed by a '>'. The tag is the text
// between the first '<' and the next '>'.
void CXML::LoadObject()
{
    QString line;
    qsizetype open = -1;
    qsizetype close = -1;
    for (;;) {
        line = GetNextLine();
        if (EndOfFile)
            return;
        if (line.startsWith(QLatin1Char('#')))
            continue;
        open = line.indexOf(QLatin1Char('<'));
        if (open < 0)
            continue;
        close = line.indexOf(QLatin1Char('>'), open + 1);
        if (close >= 0)
            break;
    }

    const QString tag = line.mid(open + 1, close - open - 1);
    QString rest = line.mid(close + 1);
    const QString closingTag = QLatin1String("</") + tag + QLatin1Char('>');
    ValueBuffer.clear();
    bool isContainer = false;

    // One-line value: "<a>text</a>" leaves "text" after the closing tag is removed.
    if (rest.contains(closingTag)) {
        rest.remove(closingTag);
        ValueBuffer.push_back(std::move(rest));
    } else {
        // An empty remainder is still kept but adds nothing to a joined value. For example, "<a>",
        // "x", "y", "</a>" gather "", "x", "y" and join as "x\ry".
        if (!rest.startsWith(QLatin1Char('#')))
            ValueBuffer.push_back(std::move(rest));
        for (;;) {
            line = GetNextLine();
            if (EndOfFile)
                break;
            if (line.startsWith(QLatin1Char('#')))
                continue;
            if (line.contains(closingTag)) {
                line.remove(closingTag);
                if (!line.isEmpty())
                    ValueBuffer.push_back(std::move(line));
                break;
            }
            // A single line containing '<' inside the block makes the whole block a container.
            if (line.contains(QLatin1Char('<')))
                isContainer = true;
            ValueBuffer.push_back(std::move(line));
        }
    }

    // A block with an empty tag, such as "<>", is read and thrown away.
    if (tag.isEmpty()) {
        ValueBuffer.clear();
        return;
    }
    // Past the depth limit a container's lines stay text: a file nested
    // deeper than any real settings file cannot exhaust the stack.
    if (isContainer && m_depth < MaxDepth) {
        // The child gets no stream, so it reads only this node's gathered lines through its parent
        // link and stops when they run out. Its depth counts toward MaxDepth.
        auto child = std::make_shared<CXML>();
        child->Name = tag;
        child->m_depth = m_depth + 1;
        child->load(nullptr, this);
        Containers.append(std::move(child));
        ValueBuffer.clear();
        return;
    }
    // Gathered lines are joined with the module's line end, so a multi-line value keeps its line
    // breaks in memory.
    const QString& eol = XMLModule::XMLeol();
    QString text;
    for (const QString& bufferLine : ValueBuffer) {
        if (!text.isEmpty())
            text += eol;
        text += bufferLine;
    }
    ValueBuffer.clear();
    Values.insert(tag, text);
}

// ---- the text form: writing ----

void CXML::appendTextForm(QString& out, const QString& lineEnd, bool blankLineAfterChild) const
{
    // The indent is module-wide: a named node raises it for its contents and lowers it after its
    // closing tag, so nesting depth shows as indentation. An unnamed root writes at the current
    // level.
    qint32& indent = XMLModule::XMLIndent();
    const bool named = !Name.isEmpty();
    if (named) {
        out += GetIndent() + QLatin1Char('<') + Name + QLatin1Char('>') + lineEnd;
        ++indent;
    }
    const QString valueIndent = GetIndent();
    const QString lineIndent = valueIndent + QLatin1String("    ");
    const QString& eol = XMLModule::XMLeol();
    for (const auto& [key, text] : Values.entries()) {
        // Empty values are not written, so after a reload they are absent rather than empty.
        if (text.isEmpty())
            continue;
        if (eol.isEmpty() || !text.contains(eol)) {
            out += valueIndent + QLatin1Char('<') + key + QLatin1Char('>') + text + QLatin1String("</") + key + QLatin1Char('>') + lineEnd;
            continue;
        }
        // Each inner line is indented four spaces deeper. Reading strips leading blanks, so this
        // indentation never enters the value. At depth 1, "x\ry" is written as "    <k>", "
        // x\r        y", "    </k>".
        QString body = text;
        body.replace(eol, eol + lineIndent);
        out += valueIndent + QLatin1Char('<') + key + QLatin1Char('>') + lineEnd;
        out += lineIndent + body + lineEnd;
        out += valueIndent + QLatin1String("</") + key + QLatin1Char('>') + lineEnd;
    }
    for (const CXMLRef& child : Containers) {
        if (!child)
            continue;
        child->appendTextForm(out, lineEnd, blankLineAfterChild);
        // The blank line has no '<', so the reader skips it.
        if (blankLineAfterChild)
            out += lineEnd;
    }
    if (named) {
        --indent;
        out += GetIndent() + QLatin1String("</") + Name + QLatin1Char('>') + lineEnd;
    }
}

void CXML::Save(QTextStream& out)
{
    QString text;
    // Builds the whole text with CR line ends and no blank lines between children, then writes it
    // in one call.
    appendTextForm(text, QString(kCarriageReturn), false);
    out << text;
}
