// Property lists: the XML reader and writer, the binary reader, and their
// agreement with Python's plistlib.

#include "plist/propertylist.h"
#include "referencexmlreader.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

// Lets QTest data columns and QFETCH carry CFObjectRef values, as the roundTrip, writerRefuses and
// readerAccepts rows do.
Q_DECLARE_METATYPE(CFObjectRef)

namespace
{

// These small builders let a data row spell out an object tree inline. str, integer, real and
// boolean only pick the matching create call.
CFObjectRef str(const QString& text)
{
    return CFString::create(text);
}
CFObjectRef integer(qint64 v)
{
    return CFNumber::create(v);
}
// Taking a double forces the double overload of CFNumber::create, even for whole values such as
// real(3.0), so they stay distinct from integer(3).
CFObjectRef real(double v)
{
    return CFNumber::create(v);
}
CFObjectRef boolean(bool v)
{
    return CFBoolean::create(v);
}
// The fields are read as UTC. That is why date(2024, 2, 29, 23, 5, 9) is written as
// 2024-02-29T23:05:09Z in writesExactLayout.
CFObjectRef date(int y, int mo, int d, int h, int mi, int s)
{
    return CFDate::create(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}
CFObjectRef array(QVector<CFObjectRef> items = {})
{
    return CFArray::create(std::move(items));
}

// Entries are set in the order listed. Several tests compare keys() lists, so the order of entries
// in a row is part of what the row expects.
CFObjectRef dict(std::initializer_list<std::pair<QString, CFObjectRef>> entries)
{
    auto d = CFMutableDictionary::create();
    for (const auto& [key, value] : entries)
        d->setValue(key, value);
    return d;
}

// Wraps an empty array levels - 1 times: nested(1) is [] and nested(3) is [[[]]]. A levels value
// below 1 still gives one empty array.
CFObjectRef nested(int levels)
{
    CFObjectRef inner = array();
    for (int i = 1; i < levels; ++i)
        inner = array({inner});
    return inner;
}

QByteArray plist(const QByteArray& body)
{
    return QByteArray(PropertyList::XmlDeclaration) + "\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Null on either side never counts as the same, so a failed read cannot pass as equal to an
// expected object.
bool same(const CFObjectRef& a, const CFObjectRef& b)
{
    return a && b && a->equals(*b);
}

// A binary property list made by hand, one object per entry, references and
// offsets as wide as asked; the trailer fields can be overridden to damage it.
struct Bplist {
    // Encoded objects, laid out one after another after the header. Object i is entry i, and
    // references inside an entry are indices into this list.
    QVector<QByteArray> objects;
    // Index of the root object. It is written to the trailer unchecked, so it can point past the
    // list.
    quint64 top = 0;
    // Width in bytes of each entry in the offset table.
    int offsetSize = 1;
    // Written only to the trailer. The entries must already encode their references at this width;
    // refs() writes one byte per reference.
    int refSize = 1;
    // When set, each of these overrides replaces the value build() would derive. When empty, the
    // true count, table position and first offset are written.
    std::optional<quint64> count;
    std::optional<quint64> offsetTable;
    std::optional<quint64> firstOffset;

    // Writes the low size bytes of v, most significant first, and drops any higher bits. 0x1234 at
    // size 2 gives 12 34, and size 0 writes nothing.
    static void putUnsigned(QByteArray& out, quint64 v, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    // Produces "bplist00", the objects, the offset table, and then a 32-byte trailer. The trailer
    // is six zero bytes, the offset and reference widths, and three 8-byte fields: object count,
    // root index and table position.
    QByteArray build() const
    {
        QByteArray out("bplist00");
        QVector<quint64> offsets;
        for (const QByteArray& o : objects) {
            // Each offset is recorded before its object is appended, so object 0 starts at byte 8,
            // right after the header.
            offsets.append(static_cast<quint64>(out.size()));
            out += o;
        }
        // The override is applied after all true offsets are known. Only the table entry is wrong;
        // the objects stay where they are.
        if (firstOffset && !offsets.isEmpty())
            offsets[0] = *firstOffset;
        // The table begins right after the last object.
        const auto table = static_cast<quint64>(out.size());
        for (const quint64 o : offsets)
            putUnsigned(out, o, offsetSize);
        // 6 + 1 + 1 + 8 + 8 + 8 adds up to the 32 bytes of the trailer.
        out.append(6, '\0');
        out.append(static_cast<char>(offsetSize));
        out.append(static_cast<char>(refSize));
        putUnsigned(out, count.value_or(static_cast<quint64>(objects.size())), 8);
        putUnsigned(out, top, 8);
        putUnsigned(out, offsetTable.value_or(table), 8);
        return out;
    }
};

// The kind goes in the high nibble of the marker byte. Lengths below 15 fit in the low nibble.
// Longer ones set the nibble to 0xF and follow as a two-byte integer object with marker 0x11, so
// an ASCII string of length 20 starts 5F 11 00 14. Lengths of 65,536 or more lose their high bits.
QByteArray withLength(int kind, qsizetype n)
{
    QByteArray out;
    if (n < 15) {
        out.append(static_cast<char>((kind << 4) | static_cast<int>(n)));
    } else {
        out.append(static_cast<char>((kind << 4) | 0xF));
        out.append('\x11');
        Bplist::putUnsigned(out, static_cast<quint64>(n), 2);
    }
    return out;
}

// Kind 5 with the byte count as the length, followed by the bytes unchanged.
QByteArray ascii(const QByteArray& s)
{
    return withLength(0x5, s.size()) + s;
}

// Each target is a single byte, so this fits only reference width 1 and indices below 256.
// Dictionaries pass perEntry 2: the list holds all key indices and then all value indices, and the
// length is the entry count. So {1, 2} is one entry with key 1 and value 2.
QByteArray refs(int kind, const QVector<int>& targets, int perEntry = 1)
{
    QByteArray out = withLength(kind, targets.size() / perEntry);
    for (const int t : targets)
        out.append(static_cast<char>(t));
    return out;
}

// Each int is narrowed to a char, so values above 255 lose their high bits. The deep row in
// binaryRefuses_data rewrites such bytes afterwards.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Runs a Python snippet; skips the calling test when python3 is missing.
struct PythonRun {
    // False only when python3 cannot be found; that is what makes callers skip.
    bool ran = false;
    // Stays -1 unless the process ends with a normal exit.
    int exitCode = -1;
    // Standard output and standard error together.
    QByteArray output;
};

PythonRun runPython(const QString& script, const QStringList& args)
{
    PythonRun run;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return run;
    QProcess process;
    // Merging the channels puts a Python traceback into output, which callers print when the exit
    // code is not 0.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // "-c" runs the script from the string, and args follow as sys.argv[1], sys.argv[2] and so on.
    process.start(python, QStringList{QStringLiteral("-c"), script} + args);
    // A run that takes longer than 30 s is killed. ran still becomes true, so the caller judges
    // the exit code instead of skipping.
    if (!process.waitForFinished(30000))
        process.kill();
    run.ran = true;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

} // namespace

class TestPropertyList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesExactLayout();
    void roundTrip_data();
    void roundTrip();
    void nonFiniteReals();
    void writerDropsCharactersXmlCannotHold();
    void writerSkipsNullEntries();
    void writerRefuses_data();
    void writerRefuses();
    void nestingLimitIsTheSameBothWays();

    void readerAccepts_data();
    void readerAccepts();
    void readerRefuses_data();
    void readerRefuses();
    void sharedTextsKeepTheirKind();
    void everyTruncationFails();
    void xmlDamageNeverCrashes();
    void damagedXmlReadsAsTheReferenceReaderReadsIt();
    void filteredReadLeavesOutOnlyWhatItIsTold();
    void consumedReadReadsAsTheFullRead_data();
    void consumedReadReadsAsTheFullRead();

    void binaryAccepts_data();
    void binaryAccepts();
    void binaryRefuses_data();
    void binaryRefuses();
    void binaryDamageNeverCrashes();
    void fromDataPicksTheFormat();

    void pythonReadsWhatWeWrite();
    void weReadWhatPythonWrites_data();
    void weReadWhatPythonWrites();
    void readsGeneratedAlbumFiles_data();
    void readsGeneratedAlbumFiles();
};

// The expected text fixes the writer's output byte for byte: one tab per nesting level, keys in
// insertion order, & < > as entities, CR as &#13; with LF kept raw, empty containers as
// self-closing tags, base64 on its own line at the tag's indent, and dates in UTC ending in Z.
void TestPropertyList::writesExactLayout()
{
    auto root = CFMutableDictionary::create();
    root->setString(QStringLiteral("Name"), QStringLiteral("A&B <x>\r\n"));
    root->setNumber(QStringLiteral("Count"), -5);
    root->setReal(QStringLiteral("Speed"), 0.1);
    root->setValue(QStringLiteral("List"), array({boolean(true), dict({}), array()}));
    root->setValue(QStringLiteral("Bytes"), CFData::create("abc"));
    root->setValue(QStringLiteral("When"), date(2024, 2, 29, 23, 5, 9));

    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>Name</key>\n"
        "\t<string>A&amp;B &lt;x&gt;&#13;\n</string>\n"
        "\t<key>Count</key>\n"
        "\t<integer>-5</integer>\n"
        "\t<key>Speed</key>\n"
        "\t<real>0.1</real>\n"
        "\t<key>List</key>\n"
        "\t<array>\n"
        "\t\t<true/>\n"
        "\t\t<dict/>\n"
        "\t\t<array/>\n"
        "\t</array>\n"
        "\t<key>Bytes</key>\n"
        "\t<data>\n"
        "\tYWJj\n"
        "\t</data>\n"
        "\t<key>When</key>\n"
        "\t<date>2024-02-29T23:05:09Z</date>\n"
        "</dict>\n"
        "</plist>\n";
    const QByteArray written = PropertyList::toXmlData(root);
    QCOMPARE(written, expected);
    // The declaration constant must be exactly the first 38 bytes. <?xml version="1.0"
    // encoding="UTF-8"?> is 38 characters, and the length check below makes left(38) cover all of
    // it.
    QCOMPARE(written.left(38), QByteArray(PropertyList::XmlDeclaration));
    QCOMPARE(qstrlen(PropertyList::XmlDeclaration), 38u);
}

// Each row is one object that must write without error and read back equal. The rows cover text
// the writer must escape or keep, the limits of each scalar kind, and the nesting limit.
void TestPropertyList::roundTrip_data()
{
    QTest::addColumn<CFObjectRef>("object");

    // All 256 byte values, so base64 writing and reading are checked on every byte.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));

    // The writer turns CR into &#13;, so CR comes back as CR and CRLF stays two characters, not
    // one line end.
    QTest::newRow("carriage returns") << str(QStringLiteral("one\rtwo\r\nthree\n"));
    QTest::newRow("markup characters") << str(QStringLiteral("a & b < c > d &amp; &#13;"));
    // "]]>" closes a CDATA section, so both it and a CDATA opener must come back as plain text.
    QTest::newRow("cdata end") << str(QStringLiteral("]]> and <![CDATA[x]]>"));
    // Includes a character outside the Basic Multilingual Plane, held as a surrogate pair in
    // QString, and a no-break space that must not be treated as a blank.
    QTest::newRow("unicode") << str(QStringLiteral("Zoë · 東京 · \U0001F4BF · \u00A0"));
    QTest::newRow("empty string") << str(QString());
    // Leading and trailing blanks belong to the string. The reader trims blanks around numbers and
    // dates but must not trim string text.
    QTest::newRow("blanks kept") << str(QStringLiteral("  \t leading and trailing \n "));
    QTest::newRow("only blanks") << str(QStringLiteral(" \t\n "));
    // Both ends of the qint64 range.
    QTest::newRow("integers") << array({integer(0), integer(-1), integer(std::numeric_limits<qint64>::max()), integer(std::numeric_limits<qint64>::min())});
    // Covers a value whose text needs full precision (1/3), the smallest subnormal, the largest
    // double, a large value, a whole value that must stay a real, and negative zero.
    QTest::newRow("reals") << array(
        {real(0.1), real(1.0 / 3), real(-2.5e-300), real(5e-324), real(std::numeric_limits<double>::max()), real(1e21), real(3.0), real(-0.0)});
    QTest::newRow("booleans") << array({boolean(true), boolean(false)});
    // The first and last years a four-digit year can hold, and a time before 1970.
    QTest::newRow("dates") << array({date(2001, 1, 1, 0, 0, 0), date(1969, 12, 31, 23, 59, 59), date(9999, 12, 31, 23, 59, 59), date(1, 1, 1, 0, 0, 0)});
    // Empty data, every byte value, and a longer block of one repeated byte.
    QTest::newRow("data") << array({CFData::create(QByteArray()), CFData::create(allBytes), CFData::create(QByteArray(1000, '\xFF'))});
    // Empty containers at several depths, and an empty key holding an empty string.
    QTest::newRow("nested empties") << dict(
        {{QStringLiteral("a"), array()}, {QStringLiteral("d"), dict({})}, {QStringLiteral("aa"), array({array(), dict({})})}, {QString(), str(QString())}});
    // Keys go through the same escaping as string values.
    QTest::newRow("escaped keys") << dict({{QStringLiteral("<&>\r"), integer(1)}, {QStringLiteral("]]>"), integer(2)}});
    // A root that is not a container.
    QTest::newRow("bare string") << str(QStringLiteral("root"));
    // Exactly MaxNesting levels, the deepest the writer accepts; writerRefuses shows that one more
    // level fails.
    QTest::newRow("deep") << nested(PropertyList::MaxNesting);
}

void TestPropertyList::roundTrip()
{
    QFETCH(CFObjectRef, object);
    QString error;
    const QByteArray written = PropertyList::toXmlData(object, &error);
    QVERIFY2(!written.isEmpty(), qPrintable(error));
    // Every document starts with the declaration, the DOCTYPE and the plist start tag, each on its
    // own line.
    QVERIFY(written.startsWith(QByteArray(QByteArray(PropertyList::XmlDeclaration) + "\n" + PropertyList::XmlDoctype + "\n<plist version=\"1.0\">\n")));
    const CFObjectRef back = PropertyList::fromXmlData(written, &error);
    QVERIFY2(back, qPrintable(error));
    // Only the first 2000 bytes of the document go into the failure message, which keeps the deep
    // row's output short.
    QVERIFY2(back->equals(*object), written.left(2000).constData());
}

void TestPropertyList::nonFiniteReals()
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and both infinities have no plain decimal form, so the writer spells them out as words,
    // checked below.
    const QByteArray written = PropertyList::toXmlData(array({real(std::nan("")), real(inf), real(-inf)}));
    QVERIFY(written.contains("<real>nan</real>"));
    QVERIFY(written.contains("<real>+infinity</real>"));
    QVERIFY(written.contains("<real>-infinity</real>"));
    const CFArrayRef back = cf_cast<CFArray>(PropertyList::fromXmlData(written));
    QVERIFY(back);
    // NaN equals nothing, not even itself, so it is checked with std::isnan instead of by
    // comparison.
    QVERIFY(std::isnan(cf_cast<CFNumber>(back->valueAt(0))->toDouble()));
    QCOMPARE(cf_cast<CFNumber>(back->valueAt(1))->toDouble(), inf);
    QCOMPARE(cf_cast<CFNumber>(back->valueAt(2))->toDouble(), -inf);
    // The value read back from "+infinity" must be a real, not an integer.
    QVERIFY(!cf_cast<CFNumber>(back->valueAt(1))->isInteger());
}

// XML 1.0 allows only tab, LF and CR among the characters below 0x20, and excludes U+FFFE and
// U+FFFF. The writer leaves such characters out instead of failing, in keys as well as in values.
void TestPropertyList::writerDropsCharactersXmlCannotHold()
{
    QString controls = QStringLiteral(
        "a\x01"
        "b\x0B"
        "c\x1F"
        "d");
    controls += QChar(0xFFFE);
    controls += QStringLiteral("e");
    controls += QChar(0xFFFF);
    controls += QChar(u'\0');
    controls += QStringLiteral("\tf\r\n");
    // Once the control character is gone, the key "k\x02ey" reads back as "key".
    const CFObjectRef object = dict({{QStringLiteral("k\x02"
                                                     "ey"),
                                      str(controls)}});
    const QByteArray written = PropertyList::toXmlData(object);
    QVERIFY(!written.isEmpty());
    QString error;
    const CFDictionaryRef back = cf_cast<CFDictionary>(PropertyList::fromXmlData(written, &error));
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->keys(), QVector<QString>{QStringLiteral("key")});
    // Of the control characters, only tab, CR and LF survive.
    QCOMPARE(back->stringValue(QStringLiteral("key"))->value(), QStringLiteral("abcde\tf\r\n"));
}

void TestPropertyList::writerSkipsNullEntries()
{
    auto d = CFMutableDictionary::create();
    // A null value is left out together with its key.
    d->setValue(QStringLiteral("gone"), nullptr);
    d->setNumber(QStringLiteral("kept"), 1);
    // Null entries in an array are skipped, so this array reads back with one element.
    const CFObjectRef object = array({nullptr, d, nullptr});
    const CFArrayRef back = cf_cast<CFArray>(PropertyList::fromXmlData(PropertyList::toXmlData(object)));
    QVERIFY(back);
    QCOMPARE(back->count(), 1);
    QVERIFY(same(back->valueAt(0), dict({{QStringLiteral("kept"), integer(1)}})));
    // An array that holds only null is written as an empty array.
    QVERIFY(same(PropertyList::fromXmlData(PropertyList::toXmlData(array({nullptr}))), array()));
}

// Each row is an object that toXmlData must refuse, with a message.
void TestPropertyList::writerRefuses_data()
{
    QTest::addColumn<CFObjectRef>("object");

    // An array whose only entry is the array itself.
    auto selfArray = CFMutableArray::create();
    selfArray->append(selfArray);
    // outer holds middle under "loop", and middle holds outer: a cycle through two containers.
    auto outer = CFMutableDictionary::create();
    auto middle = CFMutableArray::create();
    middle->append(outer);
    outer->setValue(QStringLiteral("loop"), middle);

    // A null root.
    QTest::newRow("null") << CFObjectRef();
    QTest::newRow("array holding itself") << CFObjectRef(selfArray);
    QTest::newRow("dictionary holding itself through an array") << CFObjectRef(outer);
    QTest::newRow("too deep") << nested(PropertyList::MaxNesting + 1);
    // A default QDateTime is invalid and has no text form.
    QTest::newRow("invalid date") << CFObjectRef(CFDate::create(QDateTime()));
    // Year 10000 needs five digits, one year past the 9999 the dates row in roundTrip_data writes.
    QTest::newRow("year 10000") << date(10000, 1, 1, 0, 0, 0);
}

void TestPropertyList::writerRefuses()
{
    QFETCH(CFObjectRef, object);
    QString error;
    // The refusal is an empty result together with a non-empty message.
    QVERIFY(PropertyList::toXmlData(object, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    // For the two loop rows, removing the entry that closes the cycle leaves containers that no
    // longer hold themselves.
    if (auto a = cf_cast<CFMutableArray>(object))
        a->removeAt(0);
    if (auto d = cf_cast<CFMutableDictionary>(object))
        d->removeValue(QStringLiteral("loop"));
}

void TestPropertyList::nestingLimitIsTheSameBothWays()
{
    // MaxNesting array start tags followed by as many end tags: the deepest document the reader
    // accepts, the same depth the writer can produce.
    QByteArray deepest = QByteArray("<array>").repeated(PropertyList::MaxNesting) + QByteArray("</array>").repeated(PropertyList::MaxNesting);
    QVERIFY(same(PropertyList::fromXmlData(plist(deepest)), nested(PropertyList::MaxNesting)));
    QString error;
    // One level more is refused, and the message names the limit, 512.
    const QByteArray tooDeep = QByteArray("<array>").repeated(PropertyList::MaxNesting + 1) + QByteArray("</array>").repeated(PropertyList::MaxNesting + 1);
    QVERIFY(!PropertyList::fromXmlData(plist(tooDeep), &error));
    QVERIFY2(error.contains(QStringLiteral("deeper than 512")), qPrintable(error));
}

// Each row is input the reader must accept and the object it must make. Several rows go beyond
// anything the writer produces.
void TestPropertyList::readerAccepts_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<CFObjectRef>("expected");

    // A value can be the root without the plist wrapper.
    QTest::newRow("without plist wrapper") << QByteArray("<string>x</string>") << str(QStringLiteral("x"));
    // The internal subset is skipped, so a declared entity is never expanded and its reference
    // stays literal text.
    QTest::newRow("doctype skipped, entity never expanded")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e \"boom\">]>\n<plist><string>&e;</string></plist>") << str(QStringLiteral("&e;"));
    // Text on both sides of a comment is joined into one string, and CDATA content is taken raw,
    // markup characters included.
    QTest::newRow("text split by comment and CDATA") << plist("<string>a<!-- c -->b<![CDATA[<&>]]>c</string>") << str(QStringLiteral("ab<&>c"));
    // Raw CR and CRLF are not turned into LF, unlike the usual XML rule for line ends.
    QTest::newRow("raw CR and CRLF kept") << plist("<string>a\r\nb\rc\n</string>") << str(QStringLiteral("a\r\nb\rc\n"));
    QTest::newRow("CR reference") << plist("<string>a&#13;b&#xD;</string>") << str(QStringLiteral("a\rb\r"));
    QTest::newRow("blanks kept") << plist("<string>  x \n</string>") << str(QStringLiteral("  x \n"));
    QTest::newRow("blanks only") << plist("<string> \t </string>") << str(QStringLiteral(" \t "));
    // A raw control character is accepted when reading, even though the writer drops such
    // characters.
    QTest::newRow("raw control character") << plist(
        "<string>a\x01"
        "b</string>")
                                           << str(QStringLiteral("a\x01"
                                                                 "b"));
    QTest::newRow("control character reference") << plist("<string>&#1;</string>") << str(QStringLiteral("\x01"));
    // A byte that is not valid UTF-8 becomes U+FFFD instead of failing the read.
    QTest::newRow("invalid UTF-8 reads as U+FFFD") << plist(
        "<string>a\xFF"
        "b</string>")
                                                   << str(QStringLiteral("a\uFFFD"
                                                                         "b"));
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF<string>\xC3\xA9</string>") << str(QStringLiteral("é"));
    // UTF-16 little-endian after its byte order mark. The explicit length 38 (2 mark bytes plus 18
    // characters of 2 bytes each) keeps the embedded NUL bytes.
    QTest::newRow("UTF-16 with byte order mark") << QByteArray("\xFF\xFE<\0s\0t\0r\0i\0n\0g\0>\0\xE9\0<\0/\0s\0t\0r\0i\0n\0g\0>\0", 38)
                                                 << str(QStringLiteral("é"));
    // The declared encoding is honoured: the byte 0xE9 reads as é in ISO-8859-1.
    QTest::newRow("latin-1 declared") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><string>\xE9</string>") << str(QStringLiteral("é"));
    // Blanks around an integer are trimmed, a leading + is allowed, and leading zeros are still
    // decimal, so 007 is 7.
    QTest::newRow("integers with blanks and signs") << plist(
        "<array><integer> +42 </integer><integer>-9223372036854775808</integer><integer>007</integer></array>")
                                                    << array({integer(42), integer(std::numeric_limits<qint64>::min()), integer(7)});
    // An exponent, a missing leading digit and a + sign are all allowed, and both spellings of
    // infinity read. 1e999 is too large for a double and reads as infinity instead of being
    // refused.
    QTest::newRow("reals") << plist("<array><real>1e3</real><real>-.5</real><real>+2</real><real>-inf</real><real>+infinity</real><real>1e999</real></array>")
                           << array({real(1000),
                                     real(-0.5),
                                     real(2),
                                     real(-std::numeric_limits<double>::infinity()),
                                     real(std::numeric_limits<double>::infinity()),
                                     real(std::numeric_limits<double>::infinity())});
    // Blanks around a date are trimmed as well.
    QTest::newRow("date") << plist("<date> 2024-02-29T12:34:56Z </date>") << date(2024, 2, 29, 12, 34, 56);
    // Blanks and line ends inside base64 are skipped.
    QTest::newRow("data with line breaks") << plist("<data>\n\tYW\n\tJj\r\n</data>") << CFObjectRef(CFData::create("abc"));
    QTest::newRow("empty data") << plist("<data></data>") << CFObjectRef(CFData::create(QByteArray()));
    // The value comes from the last occurrence and the position from the first, so a comes before
    // b and holds 3.
    QTest::newRow("duplicate key: last value at first place")
        << plist("<dict><key>a</key><integer>1</integer><key>b</key><true/><key>a</key><integer>3</integer></dict>")
        << dict({{QStringLiteral("a"), integer(3)}, {QStringLiteral("b"), boolean(true)}});
    // A container with only a newline inside is still empty, and <string/> is the empty string.
    QTest::newRow("empty containers") << plist("<array><dict/><array></array><dict>\n</dict><string/></array>")
                                      << array({dict({}), array(), dict({}), str(QString())});
    QTest::newRow("empty key") << plist("<dict><key/><string>v</string></dict>") << dict({{QString(), str(QStringLiteral("v"))}});
    // Attributes on plist and on value elements are read past and ignored.
    QTest::newRow("attributes ignored") << QByteArray("<plist version=\"1.0\" x=\"y\"><true z=\"1\"/></plist>") << boolean(true);
    QTest::newRow("comments and processing instructions")
        << QByteArray("<!-- a --><?pi x?><plist><!-- b --><false/><!-- c --></plist><!-- d -->\n") << boolean(false);
    // The internal subset is scanned closely enough to skip a > inside a quoted entity value, an
    // IGNORE section, a processing instruction and a comment holding quotes.
    QTest::newRow("internal subset with quotes, comments, sections") << QByteArray(
        "<!DOCTYPE plist [<!ENTITY % p \"x>y\"><![IGNORE[ <!ELEMENT a (b)> ]]><?pi ?><!-- \"' --><!ATTLIST plist v CDATA \"1\">]><plist><true/></plist>")
                                                                     << boolean(true);
    // References the reader cannot resolve are kept exactly as written: an unknown entity, "&#x;"
    // without digits, "&#12a;" with a bad digit, and "&amp" without its semicolon.
    QTest::newRow("unknown entity and malformed references kept")
        << plist("<string>&nbsp; &#x; &#12a; &amp</string>") << str(QStringLiteral("&nbsp; &#x; &#12a; &amp"));
    // References to a surrogate, to a code point beyond 0x10FFFF, and to a number too large to
    // hold all read as U+FFFD.
    QTest::newRow("reference to no character reads as U+FFFD") << plist("<string>a&#xD800;b&#x110000;c&#99999999999;</string>")
                                                               << str(QStringLiteral("a\uFFFD"
                                                                                     "b\uFFFD"
                                                                                     "c\uFFFD"));
    {
        // Larger than the size below which dictionaries have no index.
        QByteArray body("<dict>");
        auto expected = CFMutableDictionary::create();
        for (int i = 0; i < 40; ++i) {
            body += "<key>k" + QByteArray::number(i) + "</key><integer>" + QByteArray::number(i) + "</integer>";
            // The expected k5 gets -5 at its first place, because the body repeats k5 at the very
            // end.
            expected->setNumber(QStringLiteral("k%1").arg(i), i == 5 ? -5 : i);
        }
        // The repeated k5 must keep its place after k4 while taking the last value, in a
        // dictionary of 40 keys.
        body += "<key>k5</key><integer>-5</integer></dict>";
        QTest::newRow("large dictionary, duplicate key: last value at first place") << plist(body) << CFObjectRef(expected);
    }
}

void TestPropertyList::readerAccepts()
{
    QFETCH(QByteArray, input);
    QFETCH(CFObjectRef, expected);
    QString error;
    const CFObjectRef object = PropertyList::fromXmlData(input, &error);
    QVERIFY2(object, qPrintable(error));
    QVERIFY(object->equals(*expected));
    // Key order is compared separately from equals for rows whose root is a dictionary.
    if (auto d = cf_cast<CFDictionary>(object))
        QCOMPARE(d->keys(), cf_cast<CFDictionary>(expected)->keys());
    // The top-level object the reader returns is not mutable.
    QVERIFY(!cf_cast<CFMutableDictionary>(object));
}

// Each row is input the reader must refuse, with a piece the message must contain. An empty piece
// is contained in any text, so rows with an empty piece only require some message.
void TestPropertyList::readerRefuses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("errorPart");

    // The seed is fixed, so the random bytes are the same on every run.
    QByteArray garbage(4096, Qt::Uninitialized);
    QRandomGenerator random(20240229);
    for (char& c : garbage)
        c = static_cast<char>(random.bounded(256));
    // The garbage opens with '<', like a tag.
    garbage[0] = '<';

    QTest::newRow("empty") << QByteArray() << QStringLiteral("no property list");
    QTest::newRow("blanks") << QByteArray(" \n\t") << QStringLiteral("no property list");
    // plist() adds the 38-byte declaration and then 22 bytes up to the > of <plist version="1.0">,
    // so left(60) ends just after that start tag, with nothing inside.
    QTest::newRow("truncated") << plist("<dict><key>a</key><string>b</string></dict>").left(60) << QStringLiteral("Line");
    QTest::newRow("binary garbage") << garbage << QString();
    // The explicit length 20 keeps the raw NUL byte, which would otherwise end the C string.
    QTest::newRow("NUL byte") << plist(QByteArray("<string>a\0b</string>", 20)) << QStringLiteral("NUL byte");
    // Other control characters read (see the row "control character reference"), but NUL is
    // refused, whether raw or as a decimal or hex reference.
    QTest::newRow("NUL reference") << plist("<string>a&#0;b</string>") << QStringLiteral("NUL");
    QTest::newRow("NUL hex reference") << plist("<string>a&#x000;b</string>") << QStringLiteral("NUL");
    // The message quotes the text that failed.
    QTest::newRow("integer 12abc") << plist("<integer>12abc</integer>") << QStringLiteral("\"12abc\"");
    QTest::newRow("integer empty") << plist("<integer/>") << QStringLiteral("<integer>");
    QTest::newRow("integer with fraction") << plist("<integer>1.5</integer>") << QStringLiteral("<integer>");
    // One past the largest qint64.
    QTest::newRow("integer too large") << plist("<integer>9223372036854775808</integer>") << QStringLiteral("<integer>");
    QTest::newRow("integer two signs") << plist("<integer>+-1</integer>") << QStringLiteral("<integer>");
    QTest::newRow("real not a number") << plist("<real>abc</real>") << QStringLiteral("<real>");
    QTest::newRow("real two points") << plist("<real>1.2.3</real>") << QStringLiteral("<real>");
    QTest::newRow("real empty") << plist("<real></real>") << QStringLiteral("<real>");
    // Hexadecimal text is not accepted as a real.
    QTest::newRow("real hexadecimal") << plist("<real>0x10</real>") << QStringLiteral("<real>");
    // Dates must name a real calendar day in the form YYYY-MM-DDTHH:MM:SSZ, with the T, the Z, and
    // hours from 00 to 23.
    QTest::newRow("date month 13") << plist("<date>2024-13-01T00:00:00Z</date>") << QStringLiteral("<date>");
    QTest::newRow("date 30 February") << plist("<date>2023-02-30T00:00:00Z</date>") << QStringLiteral("<date>");
    QTest::newRow("date word") << plist("<date>yesterday</date>") << QStringLiteral("<date>");
    QTest::newRow("date without Z") << plist("<date>2024-01-01T00:00:00</date>") << QStringLiteral("<date>");
    QTest::newRow("date with space") << plist("<date>2024-01-01 00:00:00Z</date>") << QStringLiteral("<date>");
    QTest::newRow("date hour 24") << plist("<date>2024-01-01T24:00:00Z</date>") << QStringLiteral("<date>");
    QTest::newRow("data not base64") << plist("<data>!!!!</data>") << QStringLiteral("<data>");
    // In a dictionary, each key must be followed by a value before the next key or the end of the
    // dictionary.
    QTest::newRow("key without value") << plist("<dict><key>a</key></dict>") << QStringLiteral("<key>a</key> has no value");
    QTest::newRow("key after key") << plist("<dict><key>a</key><key>b</key><true/></dict>") << QStringLiteral("<key>a</key> has no value");
    QTest::newRow("value without key") << plist("<dict><string>v</string></dict>") << QStringLiteral("has no <key>");
    QTest::newRow("key in array") << plist("<array><key>a</key></array>") << QStringLiteral("outside a dictionary");
    // The plist element holds exactly one value.
    QTest::newRow("two values in plist") << plist("<string>a</string><string>b</string>") << QStringLiteral("more than one value");
    // The document has a single root element.
    QTest::newRow("two root elements") << QByteArray("<string>a</string><string>b</string>") << QStringLiteral("second root");
    // Outside string-like values, nothing but blanks may stand next to elements.
    QTest::newRow("text after root") << plist("<true/>") + "junk" << QStringLiteral("outside the root");
    QTest::newRow("text before root") << QByteArray("junk<plist><true/></plist>") << QStringLiteral("outside the root");
    QTest::newRow("text in plist") << QByteArray("<plist>x<true/></plist>") << QStringLiteral("inside <plist>");
    QTest::newRow("text in dict") << plist("<dict>x<key>a</key><true/></dict>") << QStringLiteral("inside <dict>");
    QTest::newRow("text in array") << plist("<array><true/>x</array>") << QStringLiteral("inside <array>");
    // true and false must be empty.
    QTest::newRow("text in true") << plist("<true>yes</true>") << QStringLiteral("<true/>");
    QTest::newRow("element in string") << plist("<string>a<b/>c</string>") << QStringLiteral("only text");
    QTest::newRow("unknown element") << plist("<nil/>") << QStringLiteral("<nil> is not");
    QTest::newRow("empty plist") << QByteArray("<plist></plist>") << QStringLiteral("holds no value");
    QTest::newRow("mismatched tags") << plist("<array><string>a</array></string>") << QStringLiteral("Line 3");
    QTest::newRow("line counted with CR line ends") << QByteArray("<?xml version=\"1.0\"?>\r<plist>\r\r\n<integer>x</integer>\r</plist>")
                                                    << QStringLiteral("Line 4: <integer>");
    // The depth limit stops the read with its own message, long before the 100,000 end tags.
    QTest::newRow("100000 nested arrays") << plist(QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000))
                                          << QStringLiteral("deeper than");
    QTest::newRow("100000 unclosed arrays") << plist(QByteArray("<array>").repeated(100000)) << QString();
    // The binary signature is not XML to this reader, which does not switch to the binary format
    // itself.
    QTest::newRow("bplist text given to the XML reader") << QByteArray("bplist00") << QString();
    QTest::newRow("unclosed internal subset") << QByteArray("<!DOCTYPE plist [<!ENTITY e \"x\">\n<plist><true/></plist>")
                                              << QStringLiteral("Line 1: Error parsing document type");
    // A DOCTYPE after the root has opened is refused, on the line where it stands.
    QTest::newRow("doctype inside plist") << QByteArray("<plist>\n<!DOCTYPE plist><true/></plist>") << QStringLiteral("Line 2: Error parsing document type");
    QTest::newRow("unclosed comment") << plist("<true/><!-- x") << QStringLiteral("comment");
    QTest::newRow("unclosed CDATA") << plist("<string><![CDATA[x</string>") << QStringLiteral("CDATA");
    QTest::newRow("attribute without quotes") << QByteArray("<plist version=1.0><true/></plist>") << QStringLiteral("attribute");
    QTest::newRow("end tag first") << QByteArray("</plist>") << QStringLiteral("Line 1: Start-end tags mismatch");
    QTest::newRow("unclosed string") << QByteArray("<plist><string>abc") << QStringLiteral("<string> is not closed");
    QTest::newRow("space after <") << plist("< true/>") << QStringLiteral("Unrecognized tag");
}

void TestPropertyList::readerRefuses()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, errorPart);
    QString error;
    // A refusal is a null object together with a non-empty message; every row needs both.
    QVERIFY(!PropertyList::fromXmlData(input, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

// The reader makes one object per short text and shares it: an <integer>
// and a <real> of the same digits, and a <string> of them, stay three kinds.
void TestPropertyList::sharedTextsKeepTheirKind()
{
    // Each text appears twice, so the second occurrence can reuse what the first one made.
    const CFArrayRef items = cf_cast<CFArray>(
        PropertyList::fromXmlData(plist("<array><integer>1</integer><real>1</real><string>1</string><integer>1</integer><real>1</real><string>1</string>"
                                        "<dict><key>1</key><string>1</string></dict><true/><false/><true/></array>")));
    QVERIFY(items);
    QCOMPARE(items->count(), 10);
    // i takes the values 0 and 3, the starts of the two integer, real and string triples.
    for (int i = 0; i < 6; i += 3) {
        QVERIFY(cf_cast<CFNumber>(items->valueAt(i)) && cf_cast<CFNumber>(items->valueAt(i))->isInteger());
        QVERIFY(cf_cast<CFNumber>(items->valueAt(i + 1)) && !cf_cast<CFNumber>(items->valueAt(i + 1))->isInteger());
        QCOMPARE(cf_cast<CFString>(items->valueAt(i + 2))->value(), QStringLiteral("1"));
    }
    // The key "1" and the value "1" in the nested dictionary are the same text as well.
    const CFDictionaryRef dict = cf_cast<CFDictionary>(items->valueAt(6));
    QCOMPARE(dict->keys(), QVector<QString>{QStringLiteral("1")});
    QCOMPARE(dict->stringValue(QStringLiteral("1"))->value(), QStringLiteral("1"));
    // true, false, true: the second true must not pick up the false read just before it.
    QVERIFY(cf_cast<CFBoolean>(items->valueAt(7))->value());
    QVERIFY(!cf_cast<CFBoolean>(items->valueAt(8))->value());
    QVERIFY(cf_cast<CFBoolean>(items->valueAt(9))->value());
}

void TestPropertyList::everyTruncationFails()
{
    const QByteArray whole = PropertyList::toXmlData(dict({{QStringLiteral("a"), array({str(QStringLiteral("x&y")), integer(12), date(2020, 1, 2, 3, 4, 5)})},
                                                           {QStringLiteral("b"), CFData::create("bytes")},
                                                           {QStringLiteral("c"), real(1.5)}}));
    // end is where </plist> starts. Every prefix shorter than end + 8, the length that includes
    // the whole 8-byte end tag, must fail, the empty prefix included.
    const qsizetype end = whole.lastIndexOf("</plist>");
    for (qsizetype n = 0; n < end + 8; ++n) {
        QString error;
        const CFObjectRef object = PropertyList::fromXmlData(whole.left(n), &error);
        QVERIFY2(!object, qPrintable(QString::number(n)));
        QVERIFY(!error.isEmpty());
    }
    // The prefix that stops right after </plist> reads, so the trailing newline is not needed.
    QVERIFY(PropertyList::fromXmlData(whole.left(end + 8)));
}

// Every byte of a small file replaced by each character that matters to the
// reader: it answers an object or an error, never both, never neither.
void TestPropertyList::xmlDamageNeverCrashes()
{
    const QByteArray good = PropertyList::toXmlData(dict({{QStringLiteral("s"), str(QStringLiteral("a&b\r"))},
                                                          {QStringLiteral("i"), integer(-12)},
                                                          {QStringLiteral("r"), real(2.5)},
                                                          {QStringLiteral("d"), date(2020, 1, 2, 3, 4, 5)},
                                                          {QStringLiteral("b"), CFObjectRef(CFData::create("xyz"))},
                                                          {QStringLiteral("a"), array({boolean(true), boolean(false), dict({})})}}));
    // The literal begins with a NUL, so its length comes from sizeof minus the terminator.
    // Building from the pointer alone would stop at the first byte.
    static const char chars[] = "\0<>/&;#\r\n \xFF\x01xk]!";
    const QByteArray replacements(chars, sizeof chars - 1);
    int parsed = 0;
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (const char c : replacements) {
            QByteArray damaged = good;
            damaged[at] = c;
            QString error;
            const CFObjectRef object = PropertyList::fromXmlData(damaged, &error);
            // Whatever the damage, exactly one of object and message is set.
            QCOMPARE(object == nullptr, !error.isEmpty());
            parsed += object ? 1 : 0;
        }
    }
    // At least one damaged copy must still read, so the loop cannot pass just because everything
    // is refused.
    QVERIFY(parsed > 0);
}

namespace
{

// A document with every construct the reader has a path for: a DOCTYPE with
// an internal subset, comments, processing instructions, CDATA, references,
// attributes, keys named twice (in a small and in an indexed dictionary),
// short texts that are shared and long ones that are not, each kind of
// value, CR and CRLF line ends.
QByteArray everyConstruct()
{
    // i % 18 repeats k0 and k1 at i = 18 and 19, so the indexed dictionary ends with k0 = 18 and
    // k1 = 19, each at its first place.
    QByteArray big;
    for (int i = 0; i < 20; ++i)
        big += "<key>k" + QByteArray::number(i % 18) + "</key><integer>" + QByteArray::number(i) + "</integer>";
    // The remaining text mixes CRLF, LF and a lone CR between lines. It names a key twice at the
    // top level, repeats short strings and reals, and adds a non-ASCII key with attributes in both
    // quote styles.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<!DOCTYPE plist [ <!ENTITY e \"x\"> <!-- c --> ]>\n"
                      "<plist version=\"1.0\"><dict>\r\n"
                      "\t<key>s</key><string>a&amp;b&#x41;&#66;&e;<!-- c --><![CDATA[<&>]]></string>\n"
                      "\t<key>a</key><integer>1</integer><key>b</key><true/><key>a</key><integer> -3 </integer>\n"
                      "\t<key>long text, never shared: /Users/someone/Pictures/Library/Originals/2004/IMG_0001.JPG</key>\r"
                      "<string>/Users/someone/Pictures/Library/Originals/2004/IMG_0001.JPG</string>\n"
                      "\t<key>list</key><array><string>1</string><string>1</string><real>0.75</real><real>0.75</real><integer>1</integer>"
                      "<date>2004-05-01T10:00:00Z</date><data>eHl6</data><false/><dict/><array/><string/><?pi x?></array>\n"
                      "\t<key>big</key><dict>")
        + big
        + "</dict>\n"
          "\t<key a=\"1\" b='2'>Caf\xC3\xA9</key><string>\xC3\xA9t\xC3\xA9</string>\n"
          "</dict></plist>\n";
}

void compareWithReference(const QByteArray& data, const char* what)
{
    QString error, referenceError;
    const CFObjectRef object = PropertyList::fromXmlData(data, &error);
    const CFObjectRef reference = ReferenceXmlReader::read(data, &referenceError);
    // Both readers read, or both refuse.
    QVERIFY2(!object == !reference, what);
    // When both read, the objects must be equal. When both refuse, the messages must match word
    // for word.
    if (object)
        QVERIFY2(object->equals(*reference), what);
    else
        QCOMPARE(error, referenceError);
}

} // namespace

// The reader against the reader it replaced, on a document damaged at every
// byte (each character that matters to either, and the byte left out) and
// cut at every length: the same objects, or the same reason to refuse.
void TestPropertyList::damagedXmlReadsAsTheReferenceReaderReadsIt()
{
    const QByteArray good = everyConstruct();
    compareWithReference(good, "undamaged");
    // The undamaged document must read; otherwise every comparison could pass with both readers
    // refusing.
    QVERIFY(PropertyList::fromXmlData(good));
    // Besides the markup characters, these include quotes, =, ?, !, brackets and - that open or
    // close declarations, a digit for references, and two bytes that break UTF-8 where they stand.
    static const char chars[] = "\0<>/&;#\r\n \t\"'=?![]-xk0\x80\xFF";
    const QByteArray replacements(chars, sizeof chars - 1);
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (const char c : replacements) {
            QByteArray damaged = good;
            damaged[at] = c;
            compareWithReference(damaged, qPrintable(QStringLiteral("byte %1 replaced by %2").arg(at).arg(static_cast<int>(c))));
            // Stops at the first failure instead of reporting thousands of them.
            if (QTest::currentTestFailed())
                return;
        }
        QByteArray shorter = good;
        // Removing one byte shifts everything after it by one.
        shorter.remove(at, 1);
        compareWithReference(shorter, qPrintable(QStringLiteral("byte %1 left out").arg(at)));
        // At at = 0, left(at) is the empty document.
        compareWithReference(good.left(at), qPrintable(QStringLiteral("cut at %1").arg(at)));
        if (QTest::currentTestFailed())
            return;
    }
}

// A filtered read accepts and refuses what the full read does, for the same
// reasons, and makes the same objects without the entries it leaves out.
void TestPropertyList::filteredReadLeavesOutOnlyWhatItIsTold()
{
    // Leaves out "a" at the top and every even "k" in the nested dictionary.
    const PropertyList::KeyFilter keep = [](int depth, QByteArrayView key) {
        // Depth 1 is the top dictionary.
        if (depth == 1)
            return key != "a";
        // The key's last digit decides: k16 ends in 6 and is left out, k17 ends in 7 and is kept.
        // Deeper keys that do not start with k are kept.
        return !(key.startsWith("k") && (key.at(key.size() - 1) - '0') % 2 == 0);
    };
    const QByteArray good = everyConstruct();
    QString error;
    const CFDictionaryRef full = cf_cast<CFDictionary>(PropertyList::fromXmlData(good, &error));
    QVERIFY2(full, qPrintable(error));
    // Given a filter, fromData applies it while reading the XML.
    const CFDictionaryRef filtered = cf_cast<CFDictionary>(PropertyList::fromData(good, &error, keep));
    QVERIFY2(filtered, qPrintable(error));
    QVERIFY(!filtered->containsKey(QStringLiteral("a")));
    // "a" appears twice in the document but is one key, so the filtered top dictionary has exactly
    // one key fewer.
    QCOMPARE(filtered->count(), full->count() - 1);
    const CFDictionaryRef big = filtered->dictionaryValue(QStringLiteral("big"));
    QVERIFY(big);
    // In order of first appearance: the odd keys from k1 to k17.
    QCOMPARE(big->keys(),
             (QVector<QString>{QStringLiteral("k1"),
                               QStringLiteral("k3"),
                               QStringLiteral("k5"),
                               QStringLiteral("k7"),
                               QStringLiteral("k9"),
                               QStringLiteral("k11"),
                               QStringLiteral("k13"),
                               QStringLiteral("k15"),
                               QStringLiteral("k17")}));
    QCOMPARE(big->numberValue(QStringLiteral("k1"))->toInt64(), 19); // the last of the two "k1"
    // Every other entry, nested contents included, must be the same as in the full read.
    for (const QString& key : full->keys()) {
        if (key != QStringLiteral("a") && key != QStringLiteral("big"))
            QVERIFY2(full->value(key)->equals(*filtered->value(key)), qPrintable(key));
    }

    // Damage in a value left out is refused as in a full read.
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray damaged = good;
        damaged[at] = '<';
        QString fullError, filteredError;
        const bool fullReads = PropertyList::fromXmlData(damaged, &fullError) != nullptr;
        const bool filteredReads = PropertyList::fromData(damaged, &filteredError, keep) != nullptr;
        QCOMPARE(filteredReads, fullReads);
        QCOMPARE(filteredError, fullError);
    }
    // A bad value under a left-out key is still read far enough to be refused, with the full
    // read's message.
    QVERIFY(!PropertyList::fromData(QByteArray("<dict><key>a</key><integer>x</integer></dict>"), &error, keep));
    QCOMPARE(error, QStringLiteral("Line 1: <integer> holds \"x\", not a whole number in the 64-bit range."));
}

void TestPropertyList::consumedReadReadsAsTheFullRead_data()
{
    // Each row is far longer than the steps in which a consumed read gives
    // its text back, so the line of every message lies past given-back text.
    QTest::addColumn<QByteArray>("input");
    QByteArray items;
    // 120,000 lines that cycle through CRLF, CR and LF, so a miscount of any kind of line end
    // shifts every later line number.
    for (int i = 0; i < 120000; ++i)
        items += "\t<string>item " + QByteArray::number(i) + (i % 3 == 0 ? "</string>\r\n" : i % 3 == 1 ? "</string>\r" : "</string>\n");
    // 6 << 20 is 6,291,456 line ends.
    const QByteArray blanks = QByteArray("\n").repeated(6 << 20);
    // Comments with blanks between: pieces the reader passes one by one.
    const QByteArray comment = QByteArray("<!--" + QByteArray("\r\n").repeated(1 << 19) + "--> ").repeated(12);
    QTest::newRow("long list, every line end") << plist("<array>\n" + items + "</array>");
    // The refused value sits on the last of the long run of lines.
    QTest::newRow("bad value at the end") << plist("<array>\n" + items + "<integer>x</integer></array>");
    // The missing value is found only after twelve MiB of comments.
    QTest::newRow("key without value after a long comment") << plist("<array>" + items + "<dict><key>k</key>" + comment + "</dict></array>");
    QTest::newRow("plist without value") << QByteArray("<plist>" + blanks + "</plist>");
    QTest::newRow("text after the root") << plist("<array>" + items + "</array>") + blanks + "x";
}

// A read that takes the data over gives the text it has passed back as it
// goes; it makes the same objects and the same messages, with the same line
// numbers, as a read of data it leaves alone.
void TestPropertyList::consumedReadReadsAsTheFullRead()
{
    QFETCH(QByteArray, input);
    QString error, consumedError;
    const CFObjectRef object = PropertyList::fromXmlData(input, &error);
    // taken starts as a shared copy of input. detach gives it a buffer of its own, so whatever the
    // consumed read does to it leaves input untouched.
    QByteArray taken = input;
    taken.detach();
    const CFObjectRef consumed = PropertyList::fromConsumedData(std::move(taken), &consumedError);
    // Same outcome and same message, line numbers included.
    QCOMPARE(consumed == nullptr, object == nullptr);
    QCOMPARE(consumedError, error);
    if (object)
        QVERIFY(consumed->equals(*object));
}

void TestPropertyList::binaryAccepts_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<CFObjectRef>("expected");

    Bplist nulKey;
    // The key is a three-byte ASCII string with a NUL in the middle, kept whole. 0x10 7 is a
    // one-byte integer 7.
    nulKey.objects = {refs(0xD, {1, 2}, 2), ascii(QByteArray("a\0b", 3)), bytes({0x10, 7})};
    QTest::newRow("NUL inside a key") << nulKey.build() << dict({{QString::fromLatin1("a\0b", 3), integer(7)}});

    Bplist ints;
    // Integers of 1, 2 and 4 bytes read as unsigned, so all-ones gives 255, 65,535 and
    // 4,294,967,295. 8 bytes read as signed, giving -2. 16-byte integers are accepted when the
    // value fits in 64 bits, as 256 and -1 do.
    ints.objects = {refs(0xA, {1, 2, 3, 4, 5, 6}),
                    bytes({0x10, 0xFF}),
                    bytes({0x11, 0xFF, 0xFF}),
                    bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF}),
                    bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
                    bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
                    bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})};
    QTest::newRow("integers of every width") << ints.build()
                                             << array({integer(255), integer(65535), integer(4294967295), integer(-2), integer(256), integer(-1)});

    Bplist reals;
    // Marker 0x22 is a 4-byte float, 0x23 an 8-byte double, and 0x33 a date stored as seconds from
    // 2001-01-01 UTC.
    reals.objects = {refs(0xA, {1, 2, 3}),
                     bytes({0x22, 0x3F, 0xC0, 0, 0}),
                     bytes({0x23, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}),
                     bytes({0x33, 0x41, 0xC1, 0xDE, 0x0D, 0x00, 0x00, 0x00, 0x00})};
    QTest::newRow("float, double, date") << reals.build()
                                         << array({real(1.5),
                                                   real(3.141592653589793),
                                                   CFObjectRef(CFDate::create(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(599529984)))});

    Bplist texts;
    // 20 bytes need the long length form. 0x64 is four UTF-16 units: é, a surrogate pair and CR.
    // 0x43 is 3 bytes of data, and 0x50 is an empty ASCII string.
    texts.objects = {refs(0xA, {1, 2, 3, 4}),
                     ascii(QByteArray(20, 'x')),
                     bytes({0x64, 0x00, 0xE9, 0xD8, 0x3D, 0xDC, 0xBF, 0x00, 0x0D}),
                     bytes({0x43, 1, 2, 3}),
                     bytes({0x50})};
    QTest::newRow("strings and data")
        << texts.build() << array({str(QString(20, u'x')), str(QStringLiteral("é\U0001F4BF\r")), CFObjectRef(CFData::create("\x01\x02\x03")), str(QString())});

    Bplist misc;
    // 0x09 and 0x08 are true and false, and the two-byte UID reads as the integer 256. The set
    // read as an array holding true, and the null marker stays a null entry in the array.
    misc.objects = {refs(0xA, {1, 2, 3, 4, 5}), bytes({0x09}), bytes({0x08}), bytes({0x81, 0x01, 0x00}), refs(0xC, {1}), bytes({0x00})};
    QTest::newRow("booleans, UID, set, null") << misc.build() << array({boolean(true), boolean(false), integer(256), array({boolean(true)}), nullptr});

    Bplist sharedWide;
    // Two-byte references: the array names object 1 three times, and the dictionary's key and
    // value are objects 2 and 3, so one dictionary fills all three places. Offsets are 4 bytes
    // wide.
    sharedWide.objects = {bytes({0xA3, 0, 1, 0, 1, 0, 1}), bytes({0xD1, 0, 2, 0, 3}), ascii("k"), ascii("v")};
    sharedWide.offsetSize = 4;
    sharedWide.refSize = 2;
    const CFObjectRef kv = dict({{QStringLiteral("k"), str(QStringLiteral("v"))}});
    QTest::newRow("shared container, wide references") << sharedWide.build() << array({kv, kv, kv});

    Bplist duplicate;
    // Both entries use key object 1, so the dictionary ends with one key and the later value, 2.
    duplicate.objects = {refs(0xD, {1, 1, 2, 3}, 2), ascii("k"), bytes({0x10, 1}), bytes({0x10, 2})};
    QTest::newRow("duplicate key: last wins") << duplicate.build() << dict({{QStringLiteral("k"), integer(2)}});

    // 20 references exceed the 14 that the marker nibble can hold, so the length follows as an
    // integer.
    QVector<int> many;
    for (int i = 0; i < 20; ++i)
        many.append(1);
    Bplist longArray;
    longArray.objects = {refs(0xA, many), bytes({0x09})};
    QVector<CFObjectRef> trues(20, CFBoolean::create(true));
    QTest::newRow("length in a following integer") << longArray.build() << array(trues);
}

void TestPropertyList::binaryAccepts()
{
    QFETCH(QByteArray, input);
    QFETCH(CFObjectRef, expected);
    QString error;
    // fromData must recognise bplist00 and hand the data to the binary reader.
    const CFObjectRef object = PropertyList::fromData(input, &error);
    QVERIFY2(object, qPrintable(error));
    QVERIFY(object->equals(*expected));
}

void TestPropertyList::binaryRefuses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("errorPart");

    // The baseline must read, so each row built from it fails only through the one field it
    // changes. It is 56 bytes: the 8-byte header, objects of 3, 4 and 6 bytes ending at byte 21, 3
    // offset bytes and the 32-byte trailer.
    Bplist valid;
    valid.objects = {refs(0xD, {1, 2}, 2), ascii("key"), ascii("value")};
    const QByteArray good = valid.build();
    QVERIFY(PropertyList::fromBinaryData(good));

    Bplist selfArray;
    // Object 0 refers to itself.
    selfArray.objects = {refs(0xA, {0})};
    QTest::newRow("array holding itself") << selfArray.build() << QStringLiteral("contains itself");

    Bplist indirect;
    // The array holds the dictionary, whose value is the array again.
    indirect.objects = {refs(0xA, {1}), refs(0xD, {2, 0}, 2), ascii("k")};
    QTest::newRow("dictionary holding its array") << indirect.build() << QStringLiteral("contains itself");

    Bplist unfolding;
    // Each array refers twice to the next one, so 64 levels would unfold into 2^64 leaves. The
    // read must stop with a message instead of expanding them.
    for (int i = 0; i < 64; ++i)
        unfolding.objects.append(refs(0xA, {i + 1, i + 1}));
    unfolding.objects.append(ascii("leaf"));
    QTest::newRow("sharing that unfolds to 2^64 objects") << unfolding.build() << QStringLiteral("unfold");

    Bplist deep;
    for (int i = 0; i < 600; ++i)
        deep.objects.append(bytes({0xA1, 0, i + 1}));
    deep.objects.append(bytes({0xA0}));
    // Indices reach 600, beyond one byte. The objects take 8 + 600 × 3 + 1 = 1,809 bytes, too far
    // for one-byte offsets.
    deep.refSize = 2;
    deep.offsetSize = 2;
    // bytes() narrowed i + 1 to a single byte, which wraps past 255, so the two bytes after each
    // marker are rewritten as a big-endian 16-bit index.
    for (int i = 0; i < 600; ++i) {
        deep.objects[i][1] = static_cast<char>((i + 1) >> 8);
        deep.objects[i][2] = static_cast<char>((i + 1) & 0xFF);
    }
    // 600 levels go past the depth limit.
    QTest::newRow("600 nested arrays") << deep.build() << QStringLiteral("deeper than");

    Bplist b;
    b = valid;
    // With width 0, putUnsigned writes nothing, so the offset table is empty as well.
    b.offsetSize = 0;
    QTest::newRow("offset size 0") << b.build() << QStringLiteral("offsets are 0 bytes");
    b = valid;
    b.refSize = 9;
    QTest::newRow("reference size 9") << b.build() << QStringLiteral("references are 9 bytes");
    b = valid;
    // 2^40 objects cannot fit in a 56-byte file.
    b.count = 1ull << 40;
    QTest::newRow("object count beyond the file") << b.build() << QStringLiteral("claims");
    b = valid;
    b.count = 0;
    QTest::newRow("no objects") << b.build() << QStringLiteral("claims 0");
    b = valid;
    // The objects are numbered 0 to 2, so index 3 names none of them.
    b.top = 3;
    QTest::newRow("top object missing") << b.build() << QStringLiteral("top object");
    b = valid;
    // Close to 2^64, so adding the table's length to it would wrap around.
    b.offsetTable = ~0ull - 5;
    QTest::newRow("offset table past the end") << b.build() << QStringLiteral("offset table");
    b = valid;
    // At byte 8 the table would overlap the three objects that must lie before it.
    b.offsetTable = 8;
    QTest::newRow("offset table before its objects") << b.build() << QStringLiteral("cannot all lie before");
    b = valid;
    // 200 is past the end of the 56-byte file.
    b.firstOffset = 200;
    QTest::newRow("object offset past the end") << b.build() << QStringLiteral("outside the file");
    b = valid;
    // Offset 2 lies inside the 8-byte header.
    b.firstOffset = 2;
    QTest::newRow("object offset inside the header") << b.build() << QStringLiteral("outside the file");

    Bplist longString;
    // 0x5F takes its length from the following 8-byte integer, here the largest signed 64-bit
    // value, far past the end of the file.
    longString.objects = {bytes({0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})};
    QTest::newRow("string longer than the file") << longString.build() << QStringLiteral("cut off");
    Bplist longUtf16;
    // A UTF-16 count with the top bit set. Doubling it to get bytes overflows 64 bits, and that
    // must still be caught as cut off.
    longUtf16.objects = {bytes({0x6F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 1, 0, 'a'})};
    QTest::newRow("UTF-16 length that overflows") << longUtf16.build() << QStringLiteral("cut off");
    Bplist bigArray;
    // A four-byte count of 268,435,456 references in a file a few dozen bytes long.
    bigArray.objects = {bytes({0xAF, 0x12, 0x10, 0, 0, 0, 0})};
    QTest::newRow("array count beyond the file") << bigArray.build() << QStringLiteral("cut off");
    Bplist badLength;
    // The length must be an integer object, but 0x23 marks a real.
    badLength.objects = {bytes({0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 1})};
    QTest::newRow("length not an integer") << badLength.build() << QStringLiteral("malformed length");
    Bplist badRef;
    // Index 9 in a file with a single object.
    badRef.objects = {refs(0xA, {9})};
    QTest::newRow("reference to a missing object") << badRef.build() << QStringLiteral("points to object 9");
    Bplist numberKey;
    numberKey.objects = {refs(0xD, {1, 1}, 2), bytes({0x10, 1})};
    QTest::newRow("key not a string") << numberKey.build() << QStringLiteral("not a string");
    Bplist nullKey;
    nullKey.objects = {refs(0xD, {1, 1}, 2), bytes({0x00})};
    QTest::newRow("null key") << nullKey.build() << QStringLiteral("not a string");
    Bplist hugeInt;
    // The high 64 bits of the 128-bit value are not zero.
    hugeInt.objects = {bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})};
    QTest::newRow("128-bit integer beyond 64 bits") << hugeInt.build() << QStringLiteral("does not fit");
    Bplist unsigned64;
    // The low half holds 2^63, which fits in unsigned 64 bits but not in qint64.
    unsigned64.objects = {bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0})};
    QTest::newRow("unsigned 64-bit beyond the signed range") << unsigned64.build() << QStringLiteral("does not fit");
    Bplist wideInt;
    // 0x15 asks for 2^5 = 32 bytes.
    wideInt.objects = {bytes({0x15, 0})};
    QTest::newRow("integer of 32 bytes") << wideInt.build() << QStringLiteral("32 bytes");
    Bplist oddReal;
    // 0x20 asks for a real of 2^0 = 1 byte.
    oddReal.objects = {bytes({0x20, 0})};
    QTest::newRow("real of 1 byte") << oddReal.build() << QStringLiteral("real object");
    Bplist nanDate;
    // A date whose double is NaN.
    nanDate.objects = {bytes({0x33, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0})};
    QTest::newRow("date nan") << nanDate.build() << QStringLiteral("date object");
    Bplist fill;
    // 0x0F is the fill byte, not an object.
    fill.objects = {bytes({0x0F})};
    QTest::newRow("fill byte as object") << fill.build() << QStringLiteral("unknown marker");
    Bplist unknown;
    unknown.objects = {bytes({0x90})};
    QTest::newRow("unknown marker") << unknown.build() << QStringLiteral("unknown marker");
    Bplist nullTop;
    // The root may not be null, even though a null entry inside an array reads.
    nullTop.objects = {bytes({0x00})};
    QTest::newRow("null top object") << nullTop.build() << QStringLiteral("null");

    // Only the trailer's last byte is missing; any message will do.
    QTest::newRow("truncated trailer") << good.left(good.size() - 1) << QString();
    QTest::newRow("header only") << QByteArray("bplist00") << QStringLiteral("too short");
    QTest::newRow("not a binary property list") << QByteArray(64, 'x') << QStringLiteral("not a binary property list");
    // The same file with the version changed to 01.
    QTest::newRow("other version") << QByteArray("bplist01") + good.mid(8) << QStringLiteral("unknown version");
    // 200 random bytes after the signature, from a fixed seed.
    QByteArray garbage = "bplist00" + QByteArray(200, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qsizetype i = 8; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(random.bounded(256));
    QTest::newRow("garbage after the magic") << garbage << QString();
}

void TestPropertyList::binaryRefuses()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, errorPart);
    QString error;
    // fromBinaryData is called directly, so rows without the signature reach the binary reader's
    // own checks.
    QVERIFY(!PropertyList::fromBinaryData(input, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

// Every single-byte change and every truncation of a small file that uses
// every object kind: the reader answers something or nothing, never crashes
// (run under AddressSanitizer to see reads past the end).
void TestPropertyList::binaryDamageNeverCrashes()
{
    Bplist sample;
    // Twelve objects covering every kind. A dictionary maps ASCII, UTF-16 and ASCII keys to an
    // array, data and a date. The array holds an 8-byte integer, a double, true, a string in the
    // long length form although 3 would fit the nibble, and a set.
    sample.objects = {refs(0xD, {1, 2, 3, 4, 5, 6}, 2),
                      ascii("a"),
                      bytes({0x61, 0, 'b'}),
                      ascii("c"),
                      refs(0xA, {7, 8, 9, 10, 11}),
                      bytes({0x43, 1, 2, 3}),
                      bytes({0x33, 0, 0, 0, 0, 0, 0, 0, 0}),
                      bytes({0x13, 0, 0, 0, 0, 0, 0, 0, 5}),
                      bytes({0x23, 0, 0, 0, 0, 0, 0, 0, 0}),
                      bytes({0x09}),
                      bytes({0x5F, 0x10, 0x03, 'x', 'y', 'z'}),
                      refs(0xC, {1})};
    const QByteArray good = sample.build();
    QVERIFY(PropertyList::fromBinaryData(good));

    int parsed = 0;
    // From byte 8 on, past the signature, every byte takes all 256 values, one read for each.
    for (qsizetype at = 8; at < good.size(); ++at) {
        for (int v = 0; v < 256; ++v) {
            QByteArray damaged = good;
            damaged[at] = static_cast<char>(v);
            QString error;
            const CFObjectRef object = PropertyList::fromBinaryData(damaged, &error);
            // Each read gives an object or a message, never both and never neither.
            QCOMPARE(object == nullptr, !error.isEmpty());
            parsed += object ? 1 : 0;
        }
    }
    QVERIFY(parsed > 0);
    // Every prefix is refused, the empty one included, since the trailer sits at the very end.
    for (qsizetype n = 0; n < good.size(); ++n)
        QVERIFY(!PropertyList::fromBinaryData(good.left(n)));
}

void TestPropertyList::fromDataPicksTheFormat()
{
    Bplist binary;
    binary.objects = {ascii("from binary")};
    // The signature selects the binary reader; anything else goes to the XML reader.
    QVERIFY(same(PropertyList::fromData(binary.build()), str(QStringLiteral("from binary"))));
    QVERIFY(same(PropertyList::fromData(plist("<string>from XML</string>")), str(QStringLiteral("from XML"))));
    QString error;
    // "bplist" alone must be refused with a message, whichever reader gets it.
    QVERIFY(!PropertyList::fromData(QByteArray("bplist"), &error));
    QVERIFY(!error.isEmpty());
}

// plistlib reads what we write (the script checks the carriage returns
// itself) and writes it back in both of its formats; what it writes must
// read back as what we wrote.
void TestPropertyList::pythonReadsWhatWeWrite()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The writer drops \x01, \x1F and U+FFFF, so plistlib must see just "ctl".
    QString controls = QStringLiteral("ctl\x01\x1F");
    controls += QChar(0xFFFF);
    auto nestedDict = CFMutableDictionary::create();
    nestedDict->setValue(QStringLiteral("empty dict"), dict({}));
    nestedDict->setValue(QStringLiteral("empty array"), array());
    const CFObjectRef sample = dict({
        {QStringLiteral("cr"), str(QStringLiteral("a\r\nb\rc"))},
        {QStringLiteral("markup"), str(QStringLiteral("<&> ]]> &amp;"))},
        {QStringLiteral("unicode"), str(QStringLiteral("Zoë 東京 \U0001F4BF"))},
        {QStringLiteral("empty"), str(QString())},
        {QStringLiteral("blanks"), str(QStringLiteral("  x\t\n"))},
        {QStringLiteral("controls"), str(controls)},
        {QStringLiteral("int"), array({integer(0), integer(std::numeric_limits<qint64>::min()), integer(std::numeric_limits<qint64>::max())})},
        {QStringLiteral("real"), array({real(0.1), real(-1e300), real(5e-324), real(std::numeric_limits<double>::infinity())})},
        {QStringLiteral("bool"), array({boolean(true), boolean(false)})},
        {QStringLiteral("date"), date(1999, 12, 31, 23, 59, 59)},
        {QStringLiteral("data"), CFObjectRef(CFData::create(QByteArray(300, '\x80')))},
        {QStringLiteral("nested"), nestedDict},
        {QStringLiteral("<key&>\r"), boolean(true)},
    });
    const QString ours = dir.filePath(QStringLiteral("ours.plist"));
    QFile file(ours);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PropertyList::toXmlData(sample));
    file.close();

    // The script prints what it read and exits with 3 if the CR text, the escaped key or the
    // dropped controls differ. sort_keys=False keeps the order plistlib read, so key order can be
    // compared.
    const QString script = QStringLiteral(
        "import plistlib, sys\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    value = plistlib.load(f)\n"
        "if value['cr'] != 'a\\r\\nb\\rc' or value['<key&>\\r'] is not True or value['controls'] != 'ctl':\n"
        "    print(repr(value)); sys.exit(3)\n"
        "for fmt, path in ((plistlib.FMT_XML, sys.argv[2]), (plistlib.FMT_BINARY, sys.argv[3])):\n"
        "    with open(path, 'wb') as f:\n"
        "        plistlib.dump(value, f, fmt=fmt, sort_keys=False)\n");
    const QString xmlBack = dir.filePath(QStringLiteral("python.xml"));
    const QString binaryBack = dir.filePath(QStringLiteral("python.bplist"));
    // Our file, then the paths for plistlib's XML and binary output, as sys.argv[1] to [3].
    const PythonRun run = runPython(script, {ours, xmlBack, binaryBack});
    if (!run.ran)
        QSKIP("python3 is not installed");
    QVERIFY2(run.exitCode == 0, run.output.constData());

    // The expected object is our own round trip, so the dropped controls are already gone from it.
    const CFObjectRef expected = PropertyList::fromXmlData(PropertyList::toXmlData(sample));
    QVERIFY(expected);
    for (const QString& path : {binaryBack, xmlBack}) {
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QString error;
        const CFDictionaryRef object = cf_cast<CFDictionary>(PropertyList::fromData(back.readAll(), &error));
        QVERIFY2(object, qPrintable(error));
        if (path == xmlBack) {
            // plistlib's own XML writer turns every CR into LF.
            QCOMPARE(object->stringValue(QStringLiteral("cr"))->value(), QStringLiteral("a\nb\nc"));
            QVERIFY(object->containsKey(QStringLiteral("<key&>\n")));
            // Only the count is compared here, since the CR in both the string and the key differs
            // from ours.
            QCOMPARE(object->count(), cf_cast<CFDictionary>(expected)->count());
        } else {
            // Through plistlib's binary form nothing changes, key order included.
            QVERIFY(object->equals(*expected));
            QCOMPARE(object->keys(), cf_cast<CFDictionary>(expected)->keys());
        }
    }
}

void TestPropertyList::weReadWhatPythonWrites_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("FMT_XML") << QStringLiteral("FMT_XML");
    QTest::newRow("FMT_BINARY") << QStringLiteral("FMT_BINARY");
}

void TestPropertyList::weReadWhatPythonWrites()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("python.plist"));
    // sys.argv[2] names the plistlib format constant. 'shared' puts one dict object in two places,
    // and 'many' needs the long length form. The NUL key is added only for binary output, since
    // XML cannot hold it.
    const QString script = QStringLiteral(
        "import plistlib, sys, datetime\n"
        "fmt = getattr(plistlib, sys.argv[2])\n"
        "shared = {'k': 'v'}\n"
        "value = {\n"
        "    'lines': 'a\\r\\nb\\rc\\n',\n"
        "    'long': 'x' * 100,\n"
        "    'unicode': 'Zo\\u00eb \\U0001F4BF',\n"
        "    'empty': '',\n"
        "    'ints': [0, -1, 255, 65535, 2**31, 2**63 - 1, -2**63],\n"
        "    'reals': [0.5, -1e300, 0.1],\n"
        "    'bools': [True, False],\n"
        "    'date': datetime.datetime(2024, 2, 29, 23, 59, 58),\n"
        "    'data': bytes(range(256)),\n"
        "    'nested': {'a': [], 'd': {}, 'deep': [[[{'x': 1}]]]},\n"
        "    'many': list(range(40)),\n"
        "    'shared': [shared, shared],\n"
        "}\n"
        "if fmt == plistlib.FMT_BINARY:\n"
        "    value['a\\x00b'] = 'nul in key'\n"
        "with open(sys.argv[1], 'wb') as f:\n"
        "    plistlib.dump(value, f, fmt=fmt, sort_keys=False)\n");
    const PythonRun run = runPython(script, {path, format});
    if (!run.ran)
        QSKIP("python3 is not installed");
    QVERIFY2(run.exitCode == 0, run.output.constData());

    const bool binary = format == QStringLiteral("FMT_BINARY");
    QVector<CFObjectRef> many;
    for (int i = 0; i < 40; ++i)
        many.append(integer(i));
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));
    auto expected = CFMutableDictionary::create();
    // The XML file holds LF wherever plistlib had CR; the binary file keeps the CRs.
    expected->setString(QStringLiteral("lines"), binary ? QStringLiteral("a\r\nb\rc\n") : QStringLiteral("a\nb\nc\n"));
    expected->setString(QStringLiteral("long"), QString(100, u'x'));
    expected->setString(QStringLiteral("unicode"), QStringLiteral("Zoë \U0001F4BF"));
    expected->setString(QStringLiteral("empty"), QString());
    expected->setValue(QStringLiteral("ints"),
                       array({integer(0),
                              integer(-1),
                              integer(255),
                              integer(65535),
                              integer(qint64(1) << 31),
                              integer(std::numeric_limits<qint64>::max()),
                              integer(std::numeric_limits<qint64>::min())}));
    expected->setValue(QStringLiteral("reals"), array({real(0.5), real(-1e300), real(0.1)}));
    expected->setValue(QStringLiteral("bools"), array({boolean(true), boolean(false)}));
    expected->setValue(QStringLiteral("date"), date(2024, 2, 29, 23, 59, 58));
    expected->setValue(QStringLiteral("data"), CFData::create(allBytes));
    expected->setValue(QStringLiteral("nested"),
                       dict({{QStringLiteral("a"), array()},
                             {QStringLiteral("d"), dict({})},
                             {QStringLiteral("deep"), array({array({array({dict({{QStringLiteral("x"), integer(1)}})})})})}}));
    expected->setValue(QStringLiteral("many"), array(many));
    const CFObjectRef kv = dict({{QStringLiteral("k"), str(QStringLiteral("v"))}});
    expected->setValue(QStringLiteral("shared"), array({kv, kv}));
    if (binary)
        expected->setString(QString::fromLatin1("a\0b", 3), QStringLiteral("nul in key"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The file's signature must match the format asked for, so the right reader is exercised.
    QCOMPARE(data.startsWith("bplist00"), binary);
    QString error;
    const CFDictionaryRef object = cf_cast<CFDictionary>(PropertyList::fromData(data, &error));
    QVERIFY2(object, qPrintable(error));
    // Compared key by key, so a failure names the key.
    for (const QString& key : expected->keys()) {
        const CFObjectRef mine = object->value(key);
        QVERIFY2(mine && mine->equals(*expected->value(key)), qPrintable(key));
    }
    // The key order follows the script's dict literal, which sort_keys=False keeps.
    QCOMPARE(object->keys(), expected->keys());
}

void TestPropertyList::readsGeneratedAlbumFiles_data()
{
    QTest::addColumn<QString>("eol");
    QTest::newRow("LF") << QStringLiteral("lf");
    QTest::newRow("CRLF") << QStringLiteral("crlf");
    QTest::newRow("CR") << QStringLiteral("cr");
}

// A photo-library album file in the layout of the platform's own writer,
// with each kind of line end between elements: we read what plistlib reads.
void TestPropertyList::readsGeneratedAlbumFiles()
{
    QFETCH(QString, eol);
    // KESTROW_SOURCE_DIR comes from the build. The generator lies outside the test tree, and the
    // test is skipped when it is missing.
    const QString generator = QStringLiteral(KESTROW_SOURCE_DIR "/../shared/tools/gen_albumdata.py");
    if (!QFile::exists(generator))
        QSKIP("the album file generator is not beside the source tree");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString album = dir.filePath(QStringLiteral("AlbumData.xml"));
    const QString binary = dir.filePath(QStringLiteral("AlbumData.bplist"));
    // The script runs the generator with 300, the output path and the row's line-end name, reads
    // the result with plistlib, and writes it back in binary form.
    const QString script = QStringLiteral(
        "import plistlib, subprocess, sys\n"
        "subprocess.run([sys.executable, sys.argv[1], '300', sys.argv[2], '--eol', sys.argv[3]], check=True, stdout=subprocess.DEVNULL)\n"
        "with open(sys.argv[2], 'rb') as f:\n"
        "    value = plistlib.load(f)\n"
        "with open(sys.argv[4], 'wb') as f:\n"
        "    plistlib.dump(value, f, fmt=plistlib.FMT_BINARY, sort_keys=False)\n");
    const PythonRun run = runPython(script, {generator, album, eol, binary});
    if (!run.ran)
        QSKIP("python3 is not installed");
    QVERIFY2(run.exitCode == 0, run.output.constData());

    QFile xmlFile(album);
    QVERIFY(xmlFile.open(QIODevice::ReadOnly));
    QFile binaryFile(binary);
    QVERIFY(binaryFile.open(QIODevice::ReadOnly));
    QString error;
    const CFDictionaryRef ours = cf_cast<CFDictionary>(PropertyList::fromData(xmlFile.readAll(), &error));
    QVERIFY2(ours, qPrintable(error));
    // theirs is plistlib's reading of the same file, carried through its binary writer, so
    // equality means our XML reader agrees with plistlib.
    const CFObjectRef theirs = PropertyList::fromData(binaryFile.readAll(), &error);
    QVERIFY2(theirs, qPrintable(error));
    // The 300 passed to the generator must appear as 300 entries under "Master Image List".
    QCOMPARE(ours->dictionaryValue(QStringLiteral("Master Image List"))->count(), 300);
    QVERIFY(ours->equals(*theirs));
}

// Builds a main that runs these slots under a QCoreApplication. The moc include supplies the
// meta-object code for the Q_OBJECT class declared here.
QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
