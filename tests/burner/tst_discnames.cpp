// The names the disc gets for a session's items, computed with the burner
// layer's rules (Joliet 64 characters without the longer-names option, Rock
// Ridge 255 bytes, ISO 9660 depth, the volume name), and the warning listing
// what would change. The Joliet and Rock Ridge rows were checked against
// what libisofs wrote (xorriso -joliet on, read back with isoinfo -J and
// xorriso -find).

#include "isoburn/discnames.h"
#include "recording/drfile.h"
#include "recording/drfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{
QString md5(const QString& name)
{
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
}
QString rep(const QString& s, int n)
{
    return s.repeated(n);
}
} // namespace

// Data-driven checks of DiscNames' Joliet, Rock Ridge and volume rules, then a whole session
// through check() and the layout of warningText().
class TestDiscNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without an extension the name is cut to maxChars. For a file, the dot before the extension
    // is not counted: 61 + ".txt" (65 characters) stays, and 62 + ".txt" loses one stem character.
    // A folder counts the dot, so 60 + ".jpeg" becomes 60 + ".jpe".
    void joliet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        QTest::newRow("63") << rep(u"a"_s, 63) << false << 64 << rep(u"a"_s, 63);
        QTest::newRow("64") << rep(u"a"_s, 64) << false << 64 << rep(u"a"_s, 64);
        QTest::newRow("65") << rep(u"a"_s, 65) << false << 64 << rep(u"a"_s, 64);
        QTest::newRow("65 folder") << rep(u"a"_s, 60) + u".jpeg"_s << true << 64 << rep(u"a"_s, 60) + u".jpe"_s;
        QTest::newRow("64 with extension") << rep(u"e"_s, 60) + u".txt"_s << false << 64 << rep(u"e"_s, 60) + u".txt"_s;
        QTest::newRow("65 with extension") << rep(u"f"_s, 61) + u".txt"_s << false << 64 << rep(u"f"_s, 61) + u".txt"_s;
        QTest::newRow("66 with extension") << rep(u"g"_s, 62) + u".txt"_s << false << 64 << rep(u"g"_s, 61) + u".txt"_s;
        QTest::newRow("long extension cut to 3") << rep(u"h"_s, 70) + u".jpeg"_s << false << 64 << rep(u"h"_s, 61) + u".jpe"_s;
        // Here the 30-character stem stays and the 40-character extension shrinks to 34, so 30 +
        // 34 = 64 characters besides the dot.
        QTest::newRow("extension takes the rest") << rep(u"i"_s, 30) + u"."_s + rep(u"x"_s, 40) << false << 64 << rep(u"i"_s, 30) + u"."_s + rep(u"x"_s, 34);
        QTest::newRow("trailing dot") << rep(u"t"_s, 70) + u"."_s << false << 64 << rep(u"t"_s, 64);
        // A maxChars of 103 keeps 103 characters and cuts a 104th. The next row shows the same
        // name under the plain 64 limit.
        QTest::newRow("103 long names") << rep(u"a"_s, 103) << false << 103 << rep(u"a"_s, 103);
        QTest::newRow("104 long names") << rep(u"a"_s, 104) << false << 103 << rep(u"a"_s, 103);
        QTest::newRow("104 as written: 64") << rep(u"a"_s, 104) << false << 64 << rep(u"a"_s, 64);
        // Characters are counted, not UTF-8 bytes: 70 two-byte "é" (140 bytes) become 64 of them.
        QTest::newRow("multibyte counts characters") << rep(u"\u00e9"_s, 70) << false << 64 << rep(u"\u00e9"_s, 64);
        // Each of ":", "*", "?", ";" and "\" becomes "_"; the letters between them are kept.
        QTest::newRow("not Joliet characters") << u"q:w*e?r;s\\t"_s << false << 64 << u"q_w_e_r_s_t"_s;
    }
    void joliet()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(int, maxChars);
        QFETCH(QString, expected);
        QCOMPARE(DiscNames::jolietName(name, folder, maxChars), expected);
    }

    // A name over 255 UTF-8 bytes becomes a prefix, ":" and the 32 hex digits of the MD5 of the
    // whole name. For ASCII that is 222 + 1 + 32 = 255 bytes.
    void rockRidge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("255 bytes") << rep(u"a"_s, 255) << rep(u"a"_s, 255);
        // The MD5 is taken over the original 256-character name, not over the kept prefix.
        QTest::newRow("256 bytes") << rep(u"a"_s, 256) << rep(u"a"_s, 222) + u":"_s + md5(rep(u"a"_s, 256));
        QTest::newRow("254 bytes of two-byte characters") << rep(u"\u00e9"_s, 127) << rep(u"\u00e9"_s, 127);
        // As libisofs wrote it: 111 characters, ":" and the MD5.
        QTest::newRow("260 bytes of two-byte characters") << rep(u"\u00e9"_s, 130) << rep(u"\u00e9"_s, 111) + u":9d8e9d0986f2ef9ee24e063b37be0430"_s;
        // After "a", 110 "é" fill 221 bytes; the next "é" would cross byte 222. Its half becomes
        // "_", so the name is 221 + "_" + ":" + 32 = 255 bytes.
        QTest::newRow("a character cut in two") << u"a"_s + rep(u"\u00e9"_s, 130)
                                                << u"a"_s + rep(u"\u00e9"_s, 110) + u"_:"_s + md5(u"a"_s + rep(u"\u00e9"_s, 130));
    }
    void rockRidge()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString onDisc = DiscNames::rockRidgeName(name);
        QCOMPARE(onDisc, expected);
        // Whatever the row, the result must fit in 255 UTF-8 bytes.
        QVERIFY(onDisc.toUtf8().size() <= 255);
    }

    // The volume name keeps at most 32 UTF-8 bytes and is only cut between whole characters.
    void volume_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("16") << rep(u"v"_s, 16) << rep(u"v"_s, 16);
        QTest::newRow("running number kept") << u"Holiday Pictures #1"_s << u"Holiday Pictures #1"_s;
        QTest::newRow("32") << rep(u"v"_s, 32) << rep(u"v"_s, 32);
        QTest::newRow("33") << rep(u"v"_s, 33) << rep(u"v"_s, 32);
        // 17 "é" are 34 bytes; 16 of them fill 32 exactly.
        QTest::newRow("16 two-byte characters: 32 bytes") << rep(u"\u00e9"_s, 17) << rep(u"\u00e9"_s, 16);
        // 11 three-byte characters are 33 bytes. A 10th ends at 30 bytes, and an 11th would cross
        // 32, so it is dropped.
        QTest::newRow("three-byte characters: 30 of 32 bytes") << rep(u"\u65e5"_s, 11) << rep(u"\u65e5"_s, 10);
        // The emoji is a surrogate pair of 4 UTF-8 bytes; 31 + 4 = 35 bytes, so the pair goes
        // whole rather than leaving one half.
        QTest::newRow("a pair is not split") << rep(u"v"_s, 31) + u"\U0001F600"_s << rep(u"v"_s, 31);
        // 28 + 4 = 32 bytes, so the pair fits and stays.
        QTest::newRow("a pair that fits") << rep(u"v"_s, 28) + u"\U0001F600"_s << rep(u"v"_s, 28) + u"\U0001F600"_s;
    }
    void volume()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(DiscNames::volumeName(name), expected);
    }

    // A whole session: virtual folders and a real folder walked on the disk.
    void session()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString real = dir.filePath(u"Real"_s);
        // A 70-character folder on disk inside Real, expected in the changes as 64 "s".
        QVERIFY(QDir().mkpath(real + u"/"_s + rep(u"s"_s, 70)));
        // Empty files. short.txt needs no change, so it must not appear in the list.
        for (const QString& name : QStringList{u"short.txt"_s, rep(u"r"_s, 70) + u".txt"_s}) {
            QFile f(real + u"/"_s + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        DRFolderRef top = DRFolder::createVirtual(u"Docs"_s);
        top->AddChild(DRFolder::createReal(QFileInfo(real)));
        // Folders down to level 10 (the root is level 1, Docs level 2): deeper
        // than ISO 9660's 8 levels, but written in place, so no change.
        DRFolderRef deep = top;
        for (int level = 3; level <= 9; ++level) {
            DRFolderRef next = DRFolder::createVirtual(u"L%1"_s.arg(level));
            deep->AddChild(next);
            deep = next;
        }
        deep->AddChild(DRFolder::createVirtual(u"too deep"_s));
        // A Joliet path over 240 (1 + 2 x 60 for the first folder, 1 + 2 x 60
        // more for the second) leaves the item out there, its content too.
        DRFolderRef wide = DRFolder::createVirtual(rep(u"w"_s, 60));
        DRFolderRef wide2 = DRFolder::createVirtual(rep(u"x"_s, 60));
        DRFolderRef wide3 = DRFolder::createVirtual(rep(u"y"_s, 60));
        wide->AddChild(wide2);
        wide2->AddChild(wide3);
        wide3->AddChild(DRFolder::createVirtual(rep(u"z"_s, 60)));

        // Paths in a Change run from the top items joined by "/". onDisc holds only the item's new
        // own name, or a note when the item is left out.
        const QVector<DiscNames::Change> changes = DiscNames::check(u"Untitled Volume of Summer Photos #12"_s, {top, wide});
        // The volume comes first: its 36 characters are cut to the first 32 bytes. wide's deeper
        // folders have no rows of their own, because only the first item left out is listed. The
        // L3–L9 chain and "too deep" add nothing.
        const QVector<DiscNames::Change> expected{
            {u"Untitled Volume of Summer Photos #12"_s, u"Untitled Volume of Summer Photos"_s},
            {u"Docs/Real/"_s + rep(u"s"_s, 70), rep(u"s"_s, 64)},
            {u"Docs/Real/"_s + rep(u"r"_s, 70) + u".txt"_s, rep(u"r"_s, 61) + u".txt"_s},
            {rep(u"w"_s, 60) + u"/"_s + rep(u"x"_s, 60), u"(left out of the Windows names: the path is too long)"_s},
        };
        QCOMPARE(changes, expected);
        // A short volume name and a short folder give an empty list.
        QVERIFY(DiscNames::check(u"Short"_s, {DRFolder::createVirtual(u"fine"_s)}).isEmpty());
        // An ordinary name with its running number is kept whole.
        QVERIFY(DiscNames::check(u"Untitled Volume #1"_s, {DRFolder::createVirtual(u"fine"_s)}).isEmpty());
    }

    // warningText lists the first ten changes, one per line, and counts the rest: 12 changes leave
    // "and 2 more" as the last line.
    void warningListsTenAndCountsTheRest()
    {
        QVector<DiscNames::Change> changes;
        for (int i = 1; i <= 12; ++i)
            changes.append({u"old %1"_s.arg(i), u"new %1"_s.arg(i)});
        const QString text = DiscNames::warningText(changes);
        QVERIFY(text.contains(u"Linux reads the full names (Rock Ridge)"_s));
        QVERIFY(text.contains(u"\nold 1 \u2192 new 1"_s));
        QVERIFY(text.contains(u"\nold 10 \u2192 new 10"_s));
        QVERIFY(!text.contains(u"old 11"_s));
        QVERIFY(text.endsWith(u"\nand 2 more"_s));
        // One line each: the item's own name, long names shortened in the middle.
        const QString longName = u"Trip/"_s + rep(u"n"_s, 40) + u".jpeg"_s;
        // section(-1) takes the last line, the one change shown.
        const QString line = DiscNames::warningText({{longName, rep(u"n"_s, 40) + u".jpe"_s}}).section(u'\n', -1);
        // "Trip/" is dropped. Each name over 32 characters keeps its first 16, an ellipsis and its
        // last 15. For example, 40 "n" + ".jpeg" gives 16 + "…" + 10 "n" + ".jpeg".
        QCOMPARE(line, rep(u"n"_s, 16) + u"\u2026"_s + rep(u"n"_s, 10) + u".jpeg \u2192 "_s + rep(u"n"_s, 16) + u"\u2026"_s + rep(u"n"_s, 11) + u".jpe"_s);
        // With exactly ten changes no count line is added.
        changes.resize(10);
        QVERIFY(!DiscNames::warningText(changes).contains(u"more"_s));
    }
};

// The tests need no GUI application, only an event loop for QTest.
QTEST_GUILESS_MAIN(TestDiscNames)
#include "tst_discnames.moc"
