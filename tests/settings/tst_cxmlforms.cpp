// The settings tree's two persistent forms: the indented tag text and the XML
// property list, in strings and in files, how a file is told apart, atomic
// saves, interoperability with another property-list reader and writer, and
// hostile input.

#include "support/unprivileged.h"

#include "base/usermessage.h"
#include "plist/propertylist.h"
#include "settings/cxml.h"
#include "settings/xmlmodule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <csignal>
#include <sys/resource.h>

namespace
{

const QString CR(QChar(13));

// One line per value ("key=text", line ends shown as \r) and per child
// ("[Name]"), children indented by two spaces: compact enough for a table.
void dumpInto(const CXML& node, const QString& indent, QStringList& out)
{
    // Values come out before children, and both in the order the tree keeps them, so the expected
    // dumps fix that order too. For example, the nested row reads "<B>" before "<W>x</W>" but
    // dumps as "[A]|  W=x|  [B]".
    for (const auto& [key, text] : node.Values.entries()) {
        // The stored text is changed only in this copy. CR shows as \r and LF as \n, so the two
        // line ends stay apart in the one-line dump; the "line feeds are no line ends" row depends
        // on that.
        QString shown = text;
        shown.replace(CR, QStringLiteral("\\r"));
        shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        out.append(indent + key + QLatin1Char('=') + shown);
    }
    // Recurses once per child and adds two spaces of indent per level, so the recursion is as deep
    // as the tree. The depth tests keep the tree at MaxDepth before dumping.
    for (const CXMLRef& child : node.Containers) {
        out.append(indent + QLatin1Char('[') + child->Name + QLatin1Char(']'));
        dumpInto(*child, indent + QStringLiteral("  "), out);
    }
}

// Joins the entries with '|'. An empty tree dumps as the empty string, which the tests use to mean
// "nothing was read".
QString dump(const CXML& node)
{
    QStringList out;
    dumpInto(node, QString(), out);
    return out.join(QLatin1Char('|'));
}

// Adds the line end after every entry, the last one included, so lines({"a"}) is "a\r". A final ""
// entry adds a lone CR, which is how the SaveToString expectation ends in an empty line.
QString lines(std::initializer_list<const char*> list, const QString& end = CR)
{
    QString text;
    for (const char* line : list)
        text += QString::fromUtf8(line) + end;
    return text;
}

// The example tree: three root values and a "BurnWindow" child with the
// window bounds.
CXMLRef exampleTree()
{
    // The root stays unnamed. Booleans and integers are stored as text, which is why the dump
    // shows Verify=True and VolumePopup=1.
    auto root = std::make_shared<CXML>();
    root->SetStringValue(QStringLiteral("Speed"), QStringLiteral("max"));
    root->SetBooleanValue(QStringLiteral("Verify"), true);
    root->SetIntegervalue(QStringLiteral("VolumePopup"), 1);
    auto window = std::make_shared<CXML>();
    // The child's Name is the tag it is written and dumped under.
    window->Name = QStringLiteral("BurnWindow");
    window->SetIntegervalue(QStringLiteral("Left"), 20);
    window->SetIntegervalue(QStringLiteral("Top"), 44);
    window->SetIntegervalue(QStringLiteral("Width"), 560);
    window->SetIntegervalue(QStringLiteral("Height"), 400);
    root->InsertContainer(window);
    return root;
}

// Two bytes that are not valid UTF-8 sit between x and y. That is 2 of the 22 bytes, under the
// one-third limit, so the file still reads as text with each bad byte turned into U+FFFD.
const char kInvalidUtf8[] = "<A>x\xFF\xFEy</A>\n<B>12</B>\n";

// The dump of exampleTree. It is shared by every test that reads the example back, in either form
// and from either source.
const char* const kExampleDump = "Speed=max|Verify=True|VolumePopup=1|[BurnWindow]|  Left=20|  Top=44|  Width=560|  Height=400";

// Succeeds only if the file opens and every byte is written. It is used inside QVERIFY, so a
// failed setup stops the test rather than feeding the reader partial input.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as a mismatch
// in the byte comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Built from the source directory given at compile time, so fixtures are read from the source tree
// wherever the test binary runs.
QString fixture(const char* name)
{
    return QStringLiteral(KESTROW_TEST_SOURCE_DIR "/data/cxml/") + QLatin1String(name);
}

} // namespace

// Each private slot is one test, and the _data slots feed rows to the slot of the same name. Every
// user message shown while a test runs is captured, so a test can require either exactly the
// expected sentence or none at all.
class TestCXMLForms : public QObject
{
    Q_OBJECT

    QStringList m_messages;
    // Holds the handler that was in place before initTestCase, so cleanupTestCase can put it back.
    UserMessage::Handler m_previousHandler;

private Q_SLOTS:
    void initTestCase()
    {
        // The lambda captures this, so it must be replaced before the test object goes away;
        // cleanupTestCase does that.
        m_previousHandler = UserMessage::setHandler([this](const QString& text) {
            m_messages.append(text);
        });
    }

    void cleanupTestCase() { UserMessage::setHandler(m_previousHandler); }

    void init()
    {
        // Runs before every test function and every data row. Clearing here means each comparison
        // of m_messages sees only that row's messages.
        m_messages.clear();
        // The writer's indent is shared state. A save that left it above zero would shift every
        // later output, so each test starts by checking it is back at zero.
        QCOMPARE(XMLModule::XMLIndent(), 0);
    }

    // ---- the text form, written ----

    void writeExample()
    {
        const CXMLRef root = exampleTree();
        QString fileText;
        QTextStream stream(&fileText);
        root->Save(stream);
        // QTextStream buffers, so the flush is needed before fileText holds the whole output.
        stream.flush();
        QCOMPARE(fileText,
                 lines({"<Speed>max</Speed>",
                        "<Verify>True</Verify>",
                        "<VolumePopup>1</VolumePopup>",
                        "<BurnWindow>",
                        "    <Left>20</Left>",
                        "    <Top>44</Top>",
                        "    <Width>560</Width>",
                        "    <Height>400</Height>",
                        "</BurnWindow>"}));
        // Save must leave the shared indent where it found it, or the next save starts indented.
        QCOMPARE(XMLModule::XMLIndent(), 0);

        // The string form puts an empty line after every child block.
        QCOMPARE(root->SaveToString(),
                 lines({"<Speed>max</Speed>",
                        "<Verify>True</Verify>",
                        "<VolumePopup>1</VolumePopup>",
                        "<BurnWindow>",
                        "    <Left>20</Left>",
                        "    <Top>44</Top>",
                        "    <Width>560</Width>",
                        "    <Height>400</Height>",
                        "</BurnWindow>",
                        ""}));
    }

    void writeMultiLineAndEmptyValues()
    {
        const CXMLRef root = exampleTree();
        // The 1 asks for the first child named BurnWindow; manyLinesAreLinear shows indexes
        // running up to the count.
        const CXMLRef window = root->GetContainer(QStringLiteral("BurnWindow"), 1);
        // A value that holds a CR is written as an open tag, each line one level deeper, then the
        // close tag. "<b>" is written with '<' and '>' as numeric character references.
        window->SetStringValue(QStringLiteral("Note"), QStringLiteral("first") + CR + QStringLiteral("second"));
        // The expected text has no Empty line, so the text form leaves out a value whose text is
        // empty.
        window->SetStringValue(QStringLiteral("Empty"), QString());
        auto inner = std::make_shared<CXML>();
        inner->Name = QStringLiteral("Inner");
        inner->SetStringValue(QStringLiteral("Tag"), QStringLiteral("<b>"));
        window->InsertContainer(inner);
        QString fileText;
        QTextStream stream(&fileText);
        root->Save(stream);
        stream.flush();
        QCOMPARE(fileText,
                 lines({"<Speed>max</Speed>",
                        "<Verify>True</Verify>",
                        "<VolumePopup>1</VolumePopup>",
                        "<BurnWindow>",
                        "    <Left>20</Left>",
                        "    <Top>44</Top>",
                        "    <Width>560</Width>",
                        "    <Height>400</Height>",
                        "    <Note>",
                        "        first",
                        "        second",
                        "    </Note>",
                        "    <Inner>",
                        "        <Tag>&#60;b&#62;</Tag>",
                        "    </Inner>",
                        "</BurnWindow>"}));
    }

    // ---- the text form, read from a string ----

    void readText_data()
    {
        // Each row is a string with CR line ends and the dump it must load into.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("the example") << lines({"<Speed>max</Speed>",
                                               "<Verify>True</Verify>",
                                               "<VolumePopup>1</VolumePopup>",
                                               "<BurnWindow>",
                                               "    <Left>20</Left>",
                                               "    <Top>44</Top>",
                                               "    <Width>560</Width>",
                                               "    <Height>400</Height>",
                                               "</BurnWindow>"})
                                     << kExampleDump;
        QTest::newRow("multi-line value") << lines({"<BurnWindow>", "    <Note>", "        first", "        second", "    </Note>", "</BurnWindow>"})
                                          << "[BurnWindow]|  Note=first\\rsecond";
        // A line whose first non-blank character is '#' is dropped, even inside a multi-line
        // value, so "#<B>2</B>" never becomes a value.
        QTest::newRow("comments skipped, also inside a value")
            << lines({"# settings", "<A>1</A>", "   # indented comment", "<Note>", "# dropped", "x", "#<B>2</B>", "y", "</Note>"}) << "A=1|Note=x\\ry";
        QTest::newRow("one-line value keeps leading blanks") << lines({"<A>  x</A>"}) << "A=  x";
        QTest::newRow("multi-line value loses leading blanks and leading empty lines")
            << lines({"<Note>", "", "\t  first", "", "   second", "</Note>"}) << "Note=first\\r\\rsecond";
        // Text before the '<' is dropped. Text after the close tag stays in the value:
        // "junk<A>1</A>tail" gives A=1tail.
        QTest::newRow("text before the element ignored, after the close kept") << lines({"junk<A>1</A>tail"}) << "A=1tail";
        // Every copy of the close tag is removed from the value, not only the first, so
        // "1</A>2</A>" gives 12.
        QTest::newRow("closing tag removed everywhere") << lines({"<A>1</A>2</A>"}) << "A=12";
        // An open tag followed at once by its close tag gives an empty value, not an empty child.
        QTest::newRow("empty container reads as empty value") << lines({"<E>", "</E>", "<F>1</F>"}) << "E=|F=1";
        QTest::newRow("empty tag adds nothing") << lines({"<>x</>", "<A>1</A>"}) << "A=1";
        QTest::newRow("lines that are no element") << lines({"plain text", "a > b < c", "<A>1</A>"}) << "A=1";
        // The line "<A>1</A>" also ends the outer A. The reader is then back at the root: "</B>"
        // opens a child named "/B", and "</A>" inside it becomes the empty value "/A".
        QTest::newRow("child named like its parent ends the parent early")
            << lines({"<A>", "<B>", "<A>1</A>", "</B>", "</A>"}) << "[A]|  [B]|    A=1|[/B]|  /A=";
        // Input that stops early keeps everything read so far. "<C>2" with no close tag still
        // becomes C=2.
        QTest::newRow("cut off: container keeps what was read") << lines({"<A>", "<B>1</B>", "<C>2"}) << "[A]|  B=1|  C=2";
        QTest::newRow("cut off: value keeps what was read") << lines({"<Note>", "first", "second"}) << "Note=first\\rsecond";
        // In a string, a last line without a CR is never returned by GetNextLine. So
        // "<A>1</A>\r<B>2</B>" keeps only A, and one unterminated line gives an empty tree.
        QTest::newRow("last line without line end is ignored") << QStringLiteral("<A>1</A>\r<B>2</B>") << "A=1";
        QTest::newRow("single line without line end") << QStringLiteral("<A>1</A>") << "";
        // The stored text keeps the reference as written. readTextEscapes shows that
        // GetStringValue turns it into "<b>".
        QTest::newRow("escaped text stays escaped") << lines({"<A>&#60;b</A>"}) << "A=&#60;b";
        QTest::newRow("later value of a key replaces") << lines({"<A>1</A>", "<A>2</A>"}) << "A=2";
        QTest::newRow("two children of one name") << lines({"<W>", "<L>1</L>", "</W>", "<W>", "<L>2</L>", "</W>"}) << "[W]|  L=1|[W]|  L=2";
        // Only CR splits lines in a string. The LF and the B element stay in A's text, and only
        // "</A>" is removed.
        QTest::newRow("line feeds are no line ends in a string") << QStringLiteral("<A>1</A>\n<B>2</B>\r") << "A=1\\n<B>2</B>";
        QTest::newRow("nested three levels") << lines(
            {"<A>", "    <B>", "        <C>", "            <V>deep</V>", "        </C>", "    </B>", "    <W>x</W>", "</A>"})
                                             << "[A]|  W=x|  [B]|    [C]|      V=deep";
    }

    void readText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Each row loads into a fresh tree, so keys from one row cannot reach the next.
        auto root = std::make_shared<CXML>(true);
        root->loadFromString(text);
        QVERIFY(!root->IsPlist);
        // After a load, EndOfFile is set and the value buffers of the root and its direct children
        // are empty. Each direct child points back to the root as its parent.
        QVERIFY(root->EndOfFile);
        QCOMPARE(dump(*root), expected);
        QVERIFY(m_messages.isEmpty());
        for (const CXMLRef& child : root->Containers) {
            QCOMPARE(child->parent.get(), root.get());
            QVERIFY(!child->IsPlist);
            QVERIFY(child->ValueBuffer.empty());
        }
        QVERIFY(root->ValueBuffer.empty());
    }

    void readTextEscapes()
    {
        auto root = std::make_shared<CXML>();
        root->loadFromString(lines({"<A>&#60;b&#62;</A>"}));
        QCOMPARE(root->GetStringValue(QStringLiteral("A")), QStringLiteral("<b>"));
    }

    // The Note, with a CR and "<x>", must survive SaveToString and loadFromString. The dump
    // compares the stored text, and GetStringValue compares the decoded text.
    void textRoundTrip()
    {
        const CXMLRef root = exampleTree();
        const CXMLRef window = root->GetContainer(QStringLiteral("BurnWindow"), 1);
        window->SetStringValue(QStringLiteral("Note"), QStringLiteral("first") + CR + QStringLiteral("second <x>"));
        auto inner = std::make_shared<CXML>();
        inner->Name = QStringLiteral("Inner");
        inner->SetDate(QStringLiteral("When"), Date(2005, 7, 4, 21, 5, 0));
        window->InsertContainer(inner);
        const QString text = root->SaveToString();

        auto back = std::make_shared<CXML>();
        back->loadFromString(text);
        QCOMPARE(dump(*back), dump(*root));
        QCOMPARE(back->GetContainer(QStringLiteral("BurnWindow"), 1)->GetStringValue(QStringLiteral("Note")),
                 QStringLiteral("first") + CR + QStringLiteral("second <x>"));
    }

    void stringLineSourceIndex()
    {
        CXML node;
        // Sets the string source up by hand, without loadFromString, so GetNextLine can be stepped
        // one line at a time.
        node.LoadingFromString = true;
        node.LoadFromStringBuffer = QStringLiteral("ab\r  cd\rtail");
        QCOMPARE(node.GetNextLine(), QStringLiteral("ab"));
        // The index moves past the CR: "ab\r" ends at 3. The next line "  cd" comes back without
        // its leading blanks, and the index moves past its four characters and the CR to 8.
        QCOMPARE(node.ReadFromStringIndex, 3);
        QCOMPARE(node.GetNextLine(), QStringLiteral("cd"));
        QCOMPARE(node.ReadFromStringIndex, 8);
        QVERIFY(!node.EndOfFile);
        // "tail" has no CR, so it gives an empty line and sets EndOfFile. This is the same rule as
        // the "last line without line end" row.
        QCOMPARE(node.GetNextLine(), QString());
        QVERIFY(node.EndOfFile);
    }

    // ---- files: which form ----

    void readTextFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray example =
            "<Speed>max</Speed>\n<Verify>True</Verify>\n<VolumePopup>1</VolumePopup>\n<BurnWindow>\n    <Left>20</Left>\n"
            "    <Top>44</Top>\n    <Width>560</Width>\n    <Height>400</Height>\n</BurnWindow>";
        QByteArray crlf = example;
        // The same example with CRLF, CR and mixed line ends must give the same dump. Unlike the
        // string form, a file's last line without a line end is kept.
        crlf.replace("\n", "\r\n");
        QByteArray cr = example;
        cr.replace("\n", "\r");
        QByteArray mixed = example;
        mixed.replace("<Verify>True</Verify>\n", "<Verify>True</Verify>\r\n").replace("<VolumePopup>1</VolumePopup>\n", "<VolumePopup>1</VolumePopup>\r");
        QTest::newRow("LF, last line without end") << example << kExampleDump;
        QTest::newRow("CRLF") << crlf << kExampleDump;
        QTest::newRow("CR") << cr << kExampleDump;
        QTest::newRow("mixed") << mixed << kExampleDump;
        // The empty lines between the CRs and LFs are skipped.
        QTest::newRow("empty lines between CRs") << QByteArray("<A>1</A>\r\r\n\r<B>2</B>\r\n") << "A=1|B=2";
        // A declaration that is not at the very first byte does not select the property-list form.
        // The declaration line becomes a child named after its tag text, holding A=1.
        QTest::newRow("BOM before the declaration: text form")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A>1</A>\n") << "[?xml version=\"1.0\" encoding=\"UTF-8\"?]|  A=1";
        QTest::newRow("blank line before the declaration: text form")
            << QByteArray("\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A>1</A>\n") << "[?xml version=\"1.0\" encoding=\"UTF-8\"?]|  A=1";
        QTest::newRow("UTF-8 text") << QByteArray("<Name>Fotos \xC3\xA9t\xC3\xA9 \xE2\x82\xAC</Name>\n") << QStringLiteral("Name=Fotos été €");
        QTest::newRow("a few bytes of invalid UTF-8") << QByteArray(kInvalidUtf8) << QStringLiteral("A=x\uFFFD\uFFFDy|B=12");
        QTest::newRow("empty file") << QByteArray() << "";
        // Five bytes that begin like a declaration give an empty text-form tree and no message.
        QTest::newRow("shorter than the declaration") << QByteArray("<?xml") << "";
    }

    void readTextFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));
        QVERIFY(writeFile(path, bytes));
        // XMLLoad returns a tree even for an empty file.
        const CXMLRef root = XMLModule::XMLLoad(path);
        QVERIFY(root);
        QVERIFY(!root->IsPlist);
        QCOMPARE(dump(*root), expected);
        QVERIFY(m_messages.isEmpty());
        // The file stream is released once reading ends.
        QVERIFY(!root->inStream);
    }

    // Bytes that are not text are not the text form: a NUL byte anywhere, or
    // a third or more of the bytes invalid UTF-8 or control characters. Such
    // a file reads as nothing, with a message, instead of as keys made of noise.
    void notText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("text");
        // The length is given because the literal holds a NUL, and the const char* constructor
        // would stop there. The literal is split after \0 so the next digit is not read as part of
        // an octal escape.
        QTest::newRow("a NUL byte in a value") << QByteArray(
            "<A>1\0"
            "2</A>\n",
            10) << false;
        QTest::newRow("UTF-16") << QByteArray(
            "<\0A\0>\0"
            "1\0<\0/\0A\0>\0",
            16) << false;
        // 4 invalid bytes of 11 reach the one-third limit, so this is not text. The next row has 3
        // of 11, stays under it, and still reads.
        QTest::newRow("a third invalid UTF-8") << QByteArray("<A>\xff\xfe\xfd\xfc</A>") << false;
        QTest::newRow("under a third invalid UTF-8") << QByteArray("<A>\xff\xfe\xfd</A>\n") << true;
        QTest::newRow("a third control characters") << QByteArray("<A>\x01\x02\x03\x04</A>") << false;
        // Three single Latin-1 bytes in 40 stay well under the limit, so such files still load.
        QTest::newRow("Latin-1 values") << QByteArray("<Volume>Caf\xe9</Volume>\r<Name>R\xe9sum\xe9</Name>\r") << true;
        QTest::newRow("tabs, CR, LF and UTF-8") << QByteArray("<A>\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x92\xbf</A>\r\n") << true;
        QByteArray noise(4096, Qt::Uninitialized);
        QRandomGenerator random(7);
        // Values run from 1 to 255, so no NUL occurs and only the ratio check can reject the
        // noise. The fixed seed makes the bytes the same on every run.
        for (char& byte : noise)
            byte = char(1 + random.bounded(255));
        QTest::newRow("random bytes without NUL") << noise << false;
    }

    void notText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));
        QVERIFY(writeFile(path, bytes));
        auto root = std::make_shared<CXML>();
        QString problem;
        // readFile returns how the file was taken and fills problem only when the file is
        // unparsable. It shows no message itself, since m_messages stays empty until XMLLoad.
        QCOMPARE(root->readFile(path, nullptr, &problem), text ? CXML::FileRead::Whole : CXML::FileRead::Unparsable);
        QVERIFY(!root->IsPlist);
        if (text) {
            QVERIFY(!dump(*root).isEmpty());
            QVERIFY(problem.isEmpty());
            return;
        }
        QCOMPARE(dump(*root), QString());
        QCOMPARE(problem, QStringLiteral("Unable to parse the settings file: Kestrow Preferences"));
        // loadFromFile shows the same sentence.
        const CXMLRef loaded = XMLModule::XMLLoad(path);
        QCOMPARE(dump(*loaded), QString());
        // XMLLoad shows the same sentence exactly once.
        QCOMPARE(m_messages, QStringList{problem});
    }

    void missingOrUnreadableFile()
    {
        QTemporaryDir dir;
        // A missing file and a path to a folder both give an empty, non-null text-form tree and no
        // message, unlike a file that exists but does not parse.
        const CXMLRef missing = XMLModule::XMLLoad(dir.filePath(QStringLiteral("nothing here")));
        QVERIFY(missing);
        QVERIFY(!missing->IsPlist);
        QCOMPARE(dump(*missing), QString());

        const CXMLRef folder = XMLModule::XMLLoad(dir.path());
        QVERIFY(folder);
        QCOMPARE(dump(*folder), QString());
        QVERIFY(m_messages.isEmpty());
    }

    void declarationButNoPropertyList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("declaration then text form") << fixture("declaration-then-text.txt");
        QTest::newRow("truncated property list") << fixture("truncated-plist.xml");
        QTest::newRow("property list of an array") << fixture("array-plist.xml");
    }

    void declarationButNoPropertyList()
    {
        QFETCH(QString, path);
        // A file that starts with the declaration is marked IsPlist even when its content fails.
        // The tree stays empty, one message names the file, and getters return the caller's
        // default.
        const CXMLRef root = XMLModule::XMLLoad(path);
        QVERIFY(root->IsPlist);
        QCOMPARE(dump(*root), QString());
        QCOMPARE(m_messages, QStringList(QLatin1String("Unable to parse the plist file: ") + QFileInfo(path).fileName()));
        QCOMPARE(root->GetStringValue(QStringLiteral("Speed"), QStringLiteral("max")), QStringLiteral("max"));
    }

    // ---- the property-list form ----

    void plistStringRoundTrip()
    {
        const CXMLRef root = exampleTree();
        root->GetContainer(QStringLiteral("BurnWindow"), 1)->SetStringValue(QStringLiteral("Note"), QStringLiteral("first") + CR + QStringLiteral("second"));
        root->SetStringValue(QStringLiteral("Empty"), QString());
        // Switches the tree to the property-list form before saving. SaveToString then starts with
        // the declaration, which is how loadFromString tells the form.
        root->SaveToPlist();
        QVERIFY(root->IsPlist);
        const QString text = root->SaveToString();
        QVERIFY(text.startsWith(QLatin1String(PropertyList::XmlDeclaration)));

        auto back = std::make_shared<CXML>();
        back->loadFromString(text);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(back->IsPlist);
        // The dictionary used while reading is released once the tree is built.
        QVERIFY(!back->RootPlistDictionary);
        QCOMPARE(dump(*back),
                 QStringLiteral("Speed=max|Verify=True|VolumePopup=1|Empty=|[BurnWindow]|  Left=20|  Top=44|  Width=560|  Height=400|"
                                "  Note=first\\rsecond"));
        const CXMLRef window = back->GetContainer(QStringLiteral("BurnWindow"), 1);
        QCOMPARE(window->parent.get(), back.get());
        QVERIFY(window->IsPlist);
        // Unlike the text form, the property list keeps a key whose value is empty.
        QVERIFY(back->Values.contains(QStringLiteral("Empty")));
    }

    void textToPlistConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the example") << lines({"<Speed>max</Speed>",
                                               "<Verify>True</Verify>",
                                               "<VolumePopup>1</VolumePopup>",
                                               "<BurnWindow>",
                                               "    <Left>20</Left>",
                                               "    <Top>44</Top>",
                                               "    <Width>560</Width>",
                                               "    <Height>400</Height>",
                                               "</BurnWindow>"})
                                     << kExampleDump;
        QTest::newRow("escaped text keeps its escaped form") << lines({"<A>&#60;b</A>"}) << "A=&#60;b";
        // A property-list dictionary holds one entry per key. Of two children named BurnWindow
        // only the first survives, and a value beats a child of the same name.
        QTest::newRow("two BurnWindow children become one entry, the first")
            << lines({"<BurnWindow>", "<Left>1</Left>", "</BurnWindow>", "<BurnWindow>", "<Left>2</Left>", "</BurnWindow>"}) << "[BurnWindow]|  Left=1";
        QTest::newRow("value wins over a child of the same name") << lines({"<W>1</W>", "<W>", "<L>2</L>", "</W>"}) << "W=1";
        QTest::newRow("multi-line value") << lines({"<Note>", "a", "b", "</Note>"}) << "Note=a\\rb";
    }

    void textToPlistConversion()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        auto root = std::make_shared<CXML>();
        root->loadFromString(text);
        root->SaveToPlist();
        const QString plist = root->SaveToString();
        auto back = std::make_shared<CXML>();
        back->loadFromString(plist);
        QVERIFY(back->IsPlist);
        QCOMPARE(dump(*back), expected);
        QVERIFY(m_messages.isEmpty());
    }

    void escapedTextReadsBackEscapedInPlistMode()
    {
        auto root = std::make_shared<CXML>();
        root->loadFromString(lines({"<A>&#60;b</A>"}));
        // In text mode the stored "&#60;b" is decoded on reading. After the conversion the same
        // stored text reads back literally as "&#60;b".
        QCOMPARE(root->GetStringValue(QStringLiteral("A")), QStringLiteral("<b"));
        root->SaveToPlist();
        auto back = std::make_shared<CXML>();
        back->loadFromString(root->SaveToString());
        QCOMPARE(back->GetStringValue(QStringLiteral("A")), QStringLiteral("&#60;b"));
    }

    void badPlistStrings_data()
    {
        QTest::addColumn<QString>("text");
        const QString declaration = QLatin1String(PropertyList::XmlDeclaration);
        // Every row starts with the declaration, so each is taken as a property list. The test
        // expects an empty tree and the one fixed message.
        QTest::newRow("declaration only") << declaration;
        QTest::newRow("not a plist") << declaration + QStringLiteral("\n<html></html>");
        QTest::newRow("array, not a dictionary") << declaration + QStringLiteral("<plist version=\"1.0\"><array/></plist>");
        QTest::newRow("unclosed dict") << declaration + QStringLiteral("<plist version=\"1.0\"><dict><key>A</key><string>1</string>");
    }

    void badPlistStrings()
    {
        QFETCH(QString, text);
        auto root = std::make_shared<CXML>();
        root->loadFromString(text);
        QVERIFY(root->IsPlist);
        QCOMPARE(dump(*root), QString());
        QCOMPARE(m_messages, QStringList(QStringLiteral("Error: LoadFromString: unable to parse inBuffer into valid XML")));
    }

    // ---- files: writing ----

    void saveFileBothForms()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));

        const CXMLRef text = exampleTree();
        // The text form on disc has CR line ends and no trailing empty line, and is encoded as
        // UTF-8.
        QVERIFY(XMLModule::XMLSave(path, text));
        QCOMPARE(readFile(path),
                 lines({"<Speed>max</Speed>",
                        "<Verify>True</Verify>",
                        "<VolumePopup>1</VolumePopup>",
                        "<BurnWindow>",
                        "    <Left>20</Left>",
                        "    <Top>44</Top>",
                        "    <Width>560</Width>",
                        "    <Height>400</Height>",
                        "</BurnWindow>"})
                     .toUtf8());
        const CXMLRef textBack = XMLModule::XMLLoad(path);
        QVERIFY(!textBack->IsPlist);
        QCOMPARE(dump(*textBack), QLatin1String(kExampleDump));

        // What the application does: convert at start, save at quit.
        XMLModule::XMLRoot() = textBack;
        if (!XMLModule::XMLRoot()->IsPlist)
            XMLModule::XMLRoot()->SaveToPlist();
        QVERIFY(XMLModule::XMLSave(path, XMLModule::XMLRoot()));
        QVERIFY(readFile(path).startsWith(PropertyList::XmlDeclaration));
        const CXMLRef plistBack = XMLModule::XMLLoad(path);
        QVERIFY(plistBack->IsPlist);
        QCOMPARE(dump(*plistBack), QLatin1String(kExampleDump));
        QVERIFY(m_messages.isEmpty());
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        // Only the settings file is left, so neither save leaves a temporary file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(QStringLiteral("Kestrow Preferences")));
    }

    void saveFailsCleanly_data()
    {
        QTest::addColumn<bool>("isPlist");
        QTest::addColumn<QString>("message");
        // Each form shows its own sentence, and the comparison is exact, letter case included.
        QTest::newRow("property list") << true << "Unable to create XML output file";
        QTest::newRow("text") << false << "UNable to create text XML output file";
    }

    void saveFailsCleanly()
    {
        QFETCH(bool, isPlist);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const CXMLRef tree = exampleTree();
        if (isPlist)
            tree->SaveToPlist();

        // No folder to write into.
        QVERIFY(!tree->SaveToFile(dir.filePath(QStringLiteral("missing/Kestrow Preferences"))));
        QCOMPARE(m_messages, QStringList(message));
        m_messages.clear();

        // The target is a folder: it stays one.
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(!tree->SaveToFile(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(m_messages, QStringList(message));
        m_messages.clear();

        // A write that fails half way (the file size limit stands in for a
        // full disc, and works for every user) leaves the old file whole.
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));
        const QByteArray old = "<Speed>old</Speed>\r";
        QVERIFY(writeFile(path, old));
        // 200000 characters push the output far past the 4096-byte limit set below.
        tree->SetStringValue(QStringLiteral("Big"), QString(200000, QLatin1Char('x')));
        rlimit previous{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = tree->SaveToFile(path);
        // The limit and the signal are restored before any check, because a failing QVERIFY
        // returns at once and would leave them in place for later tests.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
        QVERIFY(!saved);
        QCOMPARE(m_messages, QStringList(message));
        // The old bytes are intact and no partial temporary file is left beside them.
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(QStringLiteral("Kestrow Preferences")));
    }

    void saveToReadOnlyFolder_data()
    {
        QTest::addColumn<bool>("fileWritable");
        // The folder cannot take the temporary file; the file itself is
        // written in place.
        QTest::newRow("writable file") << true;
        // Neither can be written: the message, and the old file as it was.
        QTest::newRow("read-only file") << false;
    }

    void saveToReadOnlyFolder()
    {
        // Root writes into read-only folders: run as nobody instead.
        KESTROW_RUN_UNPRIVILEGED();
        QFETCH(bool, fileWritable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));
        const QByteArray old = "<Speed>old</Speed>\r";
        QVERIFY(writeFile(path, old));
        if (!fileWritable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        // Read and execute only: no new file can be created in the folder, but the existing file
        // can still be reached.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Some users can still create files here. The probe finds out, and the folder is made
        // writable again before skipping so QTemporaryDir can remove it.
        const bool bypass = QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly);
        if (bypass) {
            QFile::remove(dir.filePath(QStringLiteral("probe")));
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("This user writes into read-only folders here; saveFailsCleanly covers the failed write.");
        }
        const CXMLRef tree = exampleTree();
        tree->SaveToPlist();
        const bool saved = XMLModule::XMLSave(path, tree);
        // Permissions are restored before any check so the temporary folder can be deleted even
        // when a check fails.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // With the folder closed but the file writable, the save writes the file in place,
        // succeeds and shows nothing.
        if (fileWritable) {
            QVERIFY(saved);
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
            const CXMLRef back = XMLModule::XMLLoad(path);
            QCOMPARE(back->GetStringValue(QStringLiteral("Speed")), QStringLiteral("max"));
            QCOMPARE(back->GetContainer(QStringLiteral("BurnWindow"), 1)->GetIntegerValue(QStringLiteral("Width")), 560);
            return;
        }
        QVERIFY(!saved);
        QCOMPARE(m_messages, QStringList(QStringLiteral("Unable to create XML output file")));
        QCOMPARE(readFile(path), old);
    }

    // ---- another property-list implementation ----

    void pythonReadsWhatWeWrite()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));
        const CXMLRef tree = exampleTree();
        tree->SaveToPlist();
        // Set in property-list mode, so stored unescaped.
        tree->GetContainer(QStringLiteral("BurnWindow"), 1)->SetStringValue(QStringLiteral("Note"), QStringLiteral("first\rsecond & <third>\r\n"));
        tree->SetStringValue(QStringLiteral("Unicode"), QStringLiteral("été €"));
        QVERIFY(XMLModule::XMLSave(path, tree));

        QProcess process;
        process.start(python,
                      {QStringLiteral("-c"),
                       QStringLiteral("import plistlib, sys, json\n"
                                      "with open(sys.argv[1], 'rb') as f: p = plistlib.load(f)\n"
                                      "print(json.dumps(p, sort_keys=True))"),
                       path});
        // Waits up to 30 seconds, in milliseconds.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput().trimmed();
        // Integers stored as text come back as JSON strings such as "400". json sorts the keys, so
        // the order here does not depend on the order in the file.
        QCOMPARE(
            out,
            QByteArray("{\"BurnWindow\": {\"Height\": \"400\", \"Left\": \"20\", \"Note\": \"first\\rsecond & <third>\\r\\n\", \"Top\": \"44\", "
                       "\"Width\": \"560\"}, \"Speed\": \"max\", \"Unicode\": \"\\u00e9t\\u00e9 \\u20ac\", \"Verify\": \"True\", \"VolumePopup\": \"1\"}"));
    }

    void weReadWhatPythonWrites()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrow Preferences"));
        QProcess process;
        // sort_keys=False keeps the dict's order in the file, and the expected dump shows it:
        // values first, then the BurnWindow child. The integer 3 and True read back as "3" and
        // "True".
        process.start(
            python,
            {QStringLiteral("-c"),
             QStringLiteral("import plistlib, sys\n"
                            "p = {'Speed': 'max', 'Note': 'a\\nb <c> & d \u00e9', 'BurnWindow': {'Left': '20', 'Top': '44'}, 'Count': 3, 'Flag': True}\n"
                            "with open(sys.argv[1], 'wb') as f: plistlib.dump(p, f, sort_keys=False)"),
             path});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const CXMLRef root = XMLModule::XMLLoad(path);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(root->IsPlist);
        QCOMPARE(dump(*root), QStringLiteral("Speed=max|Note=a\\nb <c> & d é|Count=3|Flag=True|[BurnWindow]|  Left=20|  Top=44"));
        // The LF written by Python stays an LF in the value.
        QCOMPARE(root->GetStringValue(QStringLiteral("Note")), QStringLiteral("a\nb <c> & d é"));
    }

    // ---- hostile input ----

    void randomBytesNeverCrash()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("noise"));
        // The fixed seed repeats the same 20 inputs on every run.
        QRandomGenerator random(1904);
        for (int round = 0; round < 20; ++round) {
            QByteArray bytes(8192, Qt::Uninitialized);
            for (char& byte : bytes) {
                // Bias toward the characters the reader reacts to.
                static const char special[] = "<>/#\r\n \t";
                // About one byte in three comes from the special set. The size minus one skips the
                // terminating NUL of the literal.
                byte = random.bounded(3) == 0 ? special[random.bounded(int(sizeof(special) - 1))] : char(random.bounded(256));
            }
            // Odd rounds start with the declaration, so both the property-list and the text reader
            // see the noise.
            if (round % 2)
                bytes.prepend(PropertyList::XmlDeclaration);
            QVERIFY(writeFile(path, bytes));
            const CXMLRef root = XMLModule::XMLLoad(path);
            QVERIFY(root);
            auto fromString = std::make_shared<CXML>();
            // Only the absence of a crash is checked for the string path.
            fromString->loadFromString(QString::fromUtf8(bytes));
        }
    }

    void deepNestingIsBounded()
    {
        // 100,000 nested elements: the reader stops descending at its depth
        // limit and keeps the deeper lines as the innermost value's text.
        const int levels = 100000;
        QString text;
        // About 20 characters per element; reserving avoids repeated growth of the 100,000-line
        // string.
        text.reserve(levels * 20);
        for (int i = 0; i < levels; ++i)
            text += QStringLiteral("<N%1>\r").arg(i);
        text += QStringLiteral("<V>bottom</V>\r");
        for (int i = levels - 1; i >= 0; --i)
            text += QStringLiteral("</N%1>\r").arg(i);

        auto root = std::make_shared<CXML>();
        root->loadFromString(text);

        int depth = 0;
        CXML* node = root.get();
        // Follows the first child down and counts the levels.
        while (!node->Containers.isEmpty()) {
            node = node->Containers.first().get();
            ++depth;
        }
        QCOMPARE(depth, CXML::MaxDepth);
        // Depth 1 is N0, so the deepest container is N(MaxDepth-1). Its value, named N(MaxDepth),
        // holds the rest of the text, "<V>bottom</V>" included.
        const QString innermost = QStringLiteral("N%1").arg(CXML::MaxDepth);
        QVERIFY(node->Values.contains(innermost));
        QVERIFY(node->Values.value(innermost).contains(QStringLiteral("<V>bottom</V>")));
        // Writing the bounded tree back works too.
        QVERIFY(!root->SaveToString().isEmpty());
    }

    void deepPlistIsBounded()
    {
        // Nested dictionaries below the depth limit are dropped, not recursed into.
        CFMutableDictionaryRef top = CFMutableDictionary::create();
        CFMutableDictionaryRef tip = top;
        // Builds a chain 50 dictionaries deeper than the limit; level i+1 sets Level to i+1 and
        // hangs the next dictionary under "D".
        for (int i = 0; i < CXML::MaxDepth + 50; ++i) {
            auto next = CFMutableDictionary::create();
            next->setString(QStringLiteral("Level"), QString::number(i + 1));
            tip->setValue(QStringLiteral("D"), next);
            tip = next;
        }
        // The tree is built straight from the dictionary, with an empty name and no parent.
        auto root = std::make_shared<CXML>(top, QString(), nullptr);
        int depth = 0;
        CXML* node = root.get();
        while (!node->Containers.isEmpty()) {
            node = node->Containers.first().get();
            ++depth;
        }
        QCOMPARE(depth, CXML::MaxDepth);
        // The root holds no Level, so the node at depth d has Level d, and the deepest kept node
        // has Level equal to MaxDepth.
        QCOMPARE(node->GetIntegerValue(QStringLiteral("Level")), CXML::MaxDepth);
    }

    void manyLinesAreLinear()
    {
        // 100,000 lines in one container read from a file and from a string
        // give the same tree. (How the reading time grows with the number of
        // lines is measured by bench/settings_lines.)
        QString text;
        text += QStringLiteral("<Top>\r");
        // Every 1000 keys form one Group, so there are 100 groups with keys Key0 to Key999 in
        // each, and no key repeats within a group.
        for (int i = 0; i < 100000; ++i) {
            if (i % 1000 == 0)
                text += QStringLiteral("<Group>\r");
            text += QStringLiteral("    <Key%1>value %1</Key%1>\r").arg(i % 1000);
            if (i % 1000 == 999)
                text += QStringLiteral("</Group>\r");
        }
        // The last line ends with a CR, so the string form keeps it just as the file form does.
        text += QStringLiteral("</Top>\r");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lines"));
        QVERIFY(writeFile(path, text.toUtf8()));

        const CXMLRef fromFile = XMLModule::XMLLoad(path);
        auto fromString = std::make_shared<CXML>();
        fromString->loadFromString(text);
        const CXMLRef top = fromFile->GetContainer(QStringLiteral("Top"), 1);
        QVERIFY(top);
        QCOMPARE(top->GetContainerCount(QStringLiteral("Group")), 100);
        // The index is counted from 1, so 100 is the last group.
        QCOMPARE(top->GetContainer(QStringLiteral("Group"), 100)->GetStringValue(QStringLiteral("Key999")), QStringLiteral("value 999"));
        QCOMPARE(dump(*fromString), dump(*fromFile));
    }

    void longSingleLine()
    {
        // One line of 20 million characters, from a file and from a string.
        const qsizetype length = 20'000'000;
        QByteArray bytes;
        bytes.reserve(length + 16);
        // No line end follows: a file keeps its last line anyway.
        bytes += "<Big>";
        bytes += QByteArray(length, 'x');
        bytes += "</Big>";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long"));
        QVERIFY(writeFile(path, bytes));
        const CXMLRef root = XMLModule::XMLLoad(path);
        QCOMPARE(root->Values.value(QStringLiteral("Big")).size(), length);

        auto fromString = std::make_shared<CXML>();
        // A string needs the trailing CR, because its last unterminated line is ignored. Every
        // byte is ASCII, so Latin-1 decoding keeps the length.
        fromString->loadFromString(QString::fromLatin1(bytes) + CR);
        QCOMPARE(fromString->Values.value(QStringLiteral("Big")).size(), length);
    }
};

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code for
// a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestCXMLForms)
#include "tst_cxmlforms.moc"
