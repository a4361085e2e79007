/*
 * Qt Test cases for the burn list widget CSuperList. Each case gets a fresh list tied to a
 * RecordingHost and a temporary folder in init(). It feeds the list rows through AddItemRow,
 * AddFiles or a simulated drag and drop. It then checks the rows, the global file index, the
 * host's recorded calls and the computed totals. Row texts are item unique IDs, which the cases
 * map back to items through Globals::GetFileByID. cleanup() tears down in a fixed order: list,
 * then the global index, then the folder.
 */
#include "base/usermessage.h"
#include "burnlist/burnlistdelegate.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"

#include "recordinghost.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>

namespace
{

// Writes size bytes of 'x' under the temporary folder, creating any subfolders in name first, so
// "folder/inside" also creates folder. If the file cannot be written, qFatal stops the whole run,
// because every later check depends on the fixture.
QString makeFile(const QTemporaryDir& dir, const QString& name, int size)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size)
        qFatal("cannot write the fixture");
    return path;
}

// Converts local paths to file URLs in the same order, the form a file manager puts in drag mime
// data.
QList<QUrl> urlsOf(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// Drags the addresses over the list's viewport and drops them, as a file
// manager does; answers whether every step was accepted.
bool dropOn(CSuperList& list, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    // All three events go to the viewport's centre, because item views receive drag events on
    // their viewport rather than on the widget itself.
    const QPoint pos = list.viewport()->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    // A refused enter ends the drag as a real one would, so no move or drop is sent and the caller
    // sees false.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    // Success also requires that the list kept the proposed copy action.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Collects each row's text from top to bottom, which is the list of item IDs in row order.
QStringList rowTexts(const CSuperList& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}

} // namespace

// m_dir holds each case's files, m_list is the widget under test and m_host records the host
// callbacks the list makes, in order.
class TestCSuperList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void deleteKeyRemovesSelectedRows_data();
    void deleteKeyRemovesSelectedRows();
    void selectAllThenClearEmptiesTheList();
    void removingRowCanKeepARow();
    void dropAddsFilesAndFolders();
    void dropSkipsWhatIsNoFile();
    void dropLetsPendingEventsRunEveryTenthItem();
    void addFilesIsTheDropsPath();
    void sameFileTwiceGivesTwoRows();
    void total_data();
    void total();
    void rowBackground();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CSuperList> m_list;
    RecordingHost m_host;
};

void TestCSuperList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_list = std::make_unique<CSuperList>();
    // A fixed size gives the viewport a non-empty rect whose centre dropOn can target, even in
    // cases that never show the list.
    m_list->resize(390, 137);
    // Each case starts from a default host, so calls and volumeName carry nothing over from the
    // previous case.
    m_host = RecordingHost();
    m_list->setHost(&m_host);
}

void TestCSuperList::cleanup()
{
    m_list.reset();
    // The file index is global, so it is emptied after every case; otherwise later index-size
    // checks would count items from earlier cases.
    Globals::FileIndex().clear();
    m_dir.reset();
}

void TestCSuperList::deleteKeyRemovesSelectedRows_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

void TestCSuperList::deleteKeyRemovesSelectedRows()
{
    QFETCH(int, key);
    // Weak pointers keep no ownership, so expired() shows that the list and the index released the
    // removed items completely.
    std::vector<std::weak_ptr<CFileToBurn>> items;
    for (int i = 0; i < 5; ++i) {
        const auto item = CFileToBurn::Create(makeFile(*m_dir, QString::number(i), 1000), &m_host);
        items.push_back(item);
        m_list->AddItemRow(item->GetUniqueID());
    }
    const QStringList ids = rowTexts(*m_list);
    // Rows 0, 2 and 4 of five are selected; the key press must delete exactly those and leave rows
    // 1 and 3 in their order.
    for (int row : {0, 2, 4})
        m_list->item(row)->setSelected(true);
    QVERIFY(m_list->canClear());
    // Calls made while adding rows are dropped, so only those caused by the key press are
    // compared.
    m_host.calls.clear();

    QTest::keyClick(m_list.get(), Qt::Key(key));

    QCOMPARE(rowTexts(*m_list), QStringList({ids[1], ids[3]}));
    for (int i : {0, 2, 4})
        QVERIFY2(items[size_t(i)].expired(), "removed rows free their items");
    QVERIFY(!items[1].expired() && !items[3].expired());
    QCOMPARE(Globals::FileIndex().size(), size_t(2));
    // The total is recomputed and the Burn button re-evaluated once.
    QCOMPARE(m_host.calls, QStringList({u"changed"_qs, u"burn button"_qs}));
    // The two remaining 1000-byte files make 2000 bytes, shown as 2k; the huge free space keeps
    // the over-capacity path out of the way.
    QCOMPARE(m_list->ComputeTotal(1e12).text, u"Total: 2k  for 2 files."_qs);
}

void TestCSuperList::selectAllThenClearEmptiesTheList()
{
    for (int i = 0; i < 3; ++i)
        m_list->AddItemRow(CFileToBurn::CreateVirtual(u"v"_qs)->GetUniqueID());
    QVERIFY(m_list->canSelectAll());
    // Clearing needs a selection, and nothing is selected yet.
    QVERIFY(!m_list->canClear());

    QSignalSpy enabling(m_list.get(), &CSuperList::menuEnablingChanged);
    QCOMPARE(m_list->EditSelectAll(), false); // reported as not handled
    QVERIFY(m_list->canClear());
    // Selecting everything must emit menuEnablingChanged at least once, so that menus can re-check
    // canClear.
    QVERIFY(enabling.count() > 0);

    // EditClear reports the command as handled, removes every selected row and frees its items
    // from the index.
    QCOMPARE(m_list->EditClear(), true);
    QCOMPARE(m_list->count(), 0);
    QVERIFY(Globals::FileIndex().empty());
    QVERIFY(!m_list->canClear());
    QVERIFY(!m_list->canSelectAll());
}

void TestCSuperList::removingRowCanKeepARow()
{
    for (int i = 0; i < 3; ++i)
        m_list->AddItemRow(CFileToBurn::CreateVirtual(u"v"_qs)->GetUniqueID());
    const QString kept = m_list->item(1)->text();
    QList<int> asked;
    // The handler is asked about each row; returning true keeps that row.
    m_list->setRemovingRowHandler([&asked](int row) {
        asked << row;
        return row == 1;
    });

    m_list->ClearAll(); // every row, selected or not

    // Rows are asked from the bottom up, 2, 1, 0, so removing a row never renumbers one that has
    // not yet been asked.
    QCOMPARE(asked, QList<int>({2, 1, 0}));
    QCOMPARE(rowTexts(*m_list), QStringList{kept});
    // The kept row's item is still in the index, and it is the only one left.
    QVERIFY(Globals::GetFileByID(kept));
    QCOMPARE(Globals::FileIndex().size(), size_t(1));
}

void TestCSuperList::dropAddsFilesAndFolders()
{
    const QString a = makeFile(*m_dir, u"a.txt"_qs, 1000);
    const QString b = makeFile(*m_dir, u"b.txt"_qs, 2000);
    // The folder holds one 10-byte file, which counts as an extra file in the total below.
    makeFile(*m_dir, u"folder/inside"_qs, 10);
    const QString folder = m_dir->filePath(u"folder"_qs);

    QVERIFY(dropOn(*m_list, urlsOf({a, b, folder})));

    QCOMPARE(m_list->count(), 3);
    QStringList paths;
    for (const QString& id : rowTexts(*m_list)) {
        const auto item = Globals::GetFileByID(id);
        QVERIFY(item);
        paths << item->GetFolderitem();
    }
    // Rows follow the order of the dropped URLs, not their type or size.
    QCOMPARE(paths, QStringList({a, b, folder}));
    // A screen reader hears what the row shows: name, size and entries.
    QCOMPARE(m_list->item(0)->data(Qt::AccessibleTextRole).toString(), u"a.txt (1k)"_qs);
    QCOMPARE(m_list->item(2)->data(Qt::AccessibleTextRole).toString(), u"folder (0.1k) (1 items)"_qs);
    // The disc's volume name is taken from the first item added.
    QCOMPARE(m_host.volumeName, u"a.txt"_qs);
    // The folder raised the scanning flag; the drop's end lowers it, redraws
    // the disc, re-evaluates the Burn button and asks for a new total.
    QCOMPARE(m_host.calls, QStringList({u"scanning on"_qs, u"redraw"_qs, u"burn button"_qs, u"scanning off"_qs, u"redraw"_qs, u"changed"_qs}));
    QVERIFY(!m_host.scanning);
    QCOMPARE(m_list->ComputeTotal(1e12).text, u"Total: 3.1k  for 4 files."_qs); // 3000 + 10 + 35 x 3

    // The volume name is taken only while it is still the default.
    QVERIFY(dropOn(*m_list, urlsOf({b})));
    // The name is already a.txt rather than the default, so this drop of b leaves it alone.
    QCOMPARE(m_host.volumeName, u"a.txt"_qs);
    m_host.volumeName = u"My Disc"_qs;
    QVERIFY(dropOn(*m_list, urlsOf({a})));
    QCOMPARE(m_host.volumeName, u"My Disc"_qs);
    // Three rows from the first drop, plus one from each later drop.
    QCOMPARE(m_list->count(), 5);
}

void TestCSuperList::dropSkipsWhatIsNoFile()
{
    // Only web addresses: the drag is refused at once.
    QVERIFY(!dropOn(*m_list, {QUrl(u"https://example.org/a.txt"_qs)}));
    // A mix: the missing file and the web address are skipped silently.
    const QString a = makeFile(*m_dir, u"a"_qs, 5);
    // The missing local file and the web address are skipped, but the existing file still makes
    // the drop succeed.
    QVERIFY(dropOn(*m_list, {QUrl(u"https://example.org/a.txt"_qs), QUrl::fromLocalFile(m_dir->filePath(u"missing"_qs)), QUrl::fromLocalFile(a)}));
    QCOMPARE(m_list->count(), 1);
    QCOMPARE(Globals::FileIndex().size(), size_t(1));
    // The volume name comes from the first item actually added, not the first URL.
    QCOMPARE(m_host.volumeName, u"a"_qs);
}

void TestCSuperList::addFilesIsTheDropsPath()
{
    // Names from a file dialog arrive decoded: one that is not UTF-8 comes
    // with replacement characters and is refused with the drop's message;
    // a missing one is skipped; the rest are added as a drop adds them.
    QStringList messages;
    // Messages are captured instead of shown; the previous handler is restored right after
    // AddFiles so later cases are unaffected.
    const UserMessage::Handler previous = UserMessage::setHandler([&messages](const QString& text) {
        messages << text;
    });
    // A raw byte name that is not valid UTF-8; it is built as bytes because a QString cannot carry
    // that byte unchanged.
    const QByteArray raw = QFile::encodeName(m_dir->path()) + "/caf\xe9.txt";
    // fopen takes the raw bytes as they are, so the file exists on disk under exactly that name.
    std::FILE* odd = std::fopen(raw.constData(), "w");
    QVERIFY(odd);
    std::fclose(odd);
    const QString decoded = QFile::decodeName(raw);
    // This case depends on the name decoding with a replacement character; on a filesystem
    // encoding that decodes it cleanly, the check fails here.
    QVERIFY(decoded.contains(QChar::ReplacementCharacter));
    const QString a = makeFile(*m_dir, u"a.txt"_qs, 1000);
    makeFile(*m_dir, u"folder/inside"_qs, 10);

    // The inputs are a bad name, a good file, a missing path and a folder, in that order; only the
    // last two that exist are added.
    m_list->AddFiles({decoded, a, m_dir->filePath(u"missing"_qs), m_dir->filePath(u"folder"_qs)});
    UserMessage::setHandler(previous);

    QCOMPARE(messages,
             QStringList{u"The item \"%1\" cannot be burned: its name is not valid UTF-8 text. Rename it, or drop the folder that holds it."_qs.arg(decoded)});
    QStringList rows;
    for (int row = 0; row < m_list->count(); ++row)
        rows << m_list->item(row)->data(Qt::AccessibleTextRole).toString();
    QCOMPARE(rows, QStringList({u"a.txt (1k)"_qs, u"folder (0.1k) (1 items)"_qs}));
    QCOMPARE(m_host.volumeName, u"a.txt"_qs);
    // AddFiles makes the same host calls, in the same order, as a drop that contains a folder.
    QCOMPARE(m_host.calls, QStringList({u"scanning on"_qs, u"redraw"_qs, u"burn button"_qs, u"scanning off"_qs, u"redraw"_qs, u"changed"_qs}));
}

void TestCSuperList::dropLetsPendingEventsRunEveryTenthItem()
{
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << makeFile(*m_dir, QString::number(i), 1);
    int rowsSeen = -1;
    // The queued lambda runs only when pending events are processed. The test never spins the
    // event loop itself, so rowsSeen changes only if the drop yields during its work.
    QMetaObject::invokeMethod(
        m_list.get(),
        [&] {
            rowsSeen = m_list->count();
        },
        Qt::QueuedConnection);

    QVERIFY(dropOn(*m_list, urlsOf(paths)));

    // Seeing 10 of 12 rows shows that the drop processes pending events after the tenth item, and
    // not earlier.
    QCOMPARE(rowsSeen, 10);
    QCOMPARE(m_list->count(), 12);
}

void TestCSuperList::sameFileTwiceGivesTwoRows()
{
    const QString a = makeFile(*m_dir, u"a"_qs, 1500);
    QVERIFY(dropOn(*m_list, urlsOf({a, a})));
    QCOMPARE(m_list->count(), 2);
    // Each add makes its own item with a distinct ID, even when the path is the same.
    QVERIFY(m_list->item(0)->text() != m_list->item(1)->text());
    QCOMPARE(Globals::FileIndex().size(), size_t(2));
    // Two 1500-byte items make 3000 bytes, shown as 3k.
    QCOMPARE(m_list->ComputeTotal(1e12).text, u"Total: 3k  for 2 files."_qs);
}

void TestCSuperList::total_data()
{
    QTest::addColumn<QList<int>>("fileSizes"); // one dropped file per entry; -1: a folder of 10 one-byte files
    // Free space in blocks; total() multiplies by 2048, so 100 blocks are 204800 bytes.
    QTest::addColumn<double>("freeBlocks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");

    QTest::newRow("empty list") << QList<int>{} << 0.0 << u"Total: 0k  for 0 files."_qs << true;
    // 204000 + 800 = 204800 bytes, equal to the free space, which still counts as fitting.
    QTest::newRow("exactly the free space") << QList<int>{204000, 800} << 100.0 << u"Total: 204.8k  for 2 files."_qs << true;
    // 204801 bytes are one over; the text rounds to the same 204.8k, but the answer becomes false.
    QTest::newRow("one byte more") << QList<int>{204000, 801} << 100.0 << u"Total: 204.8k  for 2 files."_qs << false;
    // With no free space even one byte fails, while its text rounds down to 0k.
    QTest::newRow("no disc") << QList<int>{1} << 0.0 << u"Total: 0k  for 1 files."_qs << false;
    QTest::newRow("folder of 10 files counts 11") << QList<int>{-1} << 100.0 << u"Total: 0.4k  for 11 files."_qs << true;
}

void TestCSuperList::total()
{
    QFETCH(QList<int>, fileSizes);
    QFETCH(double, freeBlocks);
    QFETCH(QString, text);
    QFETCH(bool, fits);

    int n = 0;
    for (int size : fileSizes) {
        QString path;
        if (size < 0) {
            for (int i = 0; i < 10; ++i)
                makeFile(*m_dir, u"folder/"_qs + QString::number(i), 1);
            path = m_dir->filePath(u"folder"_qs);
        } else {
            path = makeFile(*m_dir, QString::number(n++), size);
        }
        // Items made without a host, since only the total is under test.
        m_list->AddItemRow(CFileToBurn::Create(path)->GetUniqueID());
    }
    // A row whose item is gone is left out.
    m_list->AddItemRow(u"123"_qs);

    QLabel totalText;
    totalText.setText(u"Total:"_qs);
    QImage mark(1, 1, QImage::Format_ARGB32);
    bool markSet = false;
    // freeBlocks × 2048 gives the free bytes. The callback receives the warning mark, which is
    // null when the list fits.
    const bool answer = m_list->CalculateTotal(freeBlocks * 2048, totalText, [&](const QImage& image) {
        mark = image;
        markSet = true;
    });

    QCOMPARE(answer, fits);
    QCOMPARE(totalText.text(), text);
    QVERIFY(markSet);
    QCOMPARE(mark.isNull(), fits);
    const QColor colour = totalText.palette().color(QPalette::WindowText);
    if (fits)
        QCOMPARE(colour, QApplication::palette(&totalText).color(QPalette::WindowText));
    else
        QCOMPARE(colour, QColor(187, 0, 0));

    // Back under the limit: the mark and the colour are cleared again.
    if (!fits) {
        // With 1e12 bytes free, the same list fits again and the earlier warning state must be
        // undone.
        QVERIFY(m_list->CalculateTotal(1e12, totalText, [&](const QImage& image) {
            mark = image;
        }));
        QVERIFY(mark.isNull());
        QCOMPARE(totalText.palette().color(QPalette::WindowText), QApplication::palette(&totalText).color(QPalette::WindowText));
    }
}

void TestCSuperList::rowBackground()
{
    // Rows whose identifiers have no item are drawn as plain text at the left;
    // the right end of each row shows only the background.
    for (int i = 0; i < 4; ++i)
        m_list->AddItemRow(QString::number(i));
    m_list->item(2)->setSelected(true);
    m_list->item(3)->setSelected(true);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));

    // Rows have the fixed height the delegate declares.
    QCOMPARE(m_list->visualItemRect(m_list->item(1)).height(), CSuperList::RowHeight);
    const QImage shot = m_list->viewport()->grab().toImage();
    // Five pixels in from the right edge, where the existing comment says only the background is
    // drawn.
    const int x = m_list->viewport()->width() - 5;
    auto middleOf = [&](int row) {
        return shot.pixelColor(x, m_list->visualItemRect(m_list->item(row)).center().y());
    };
    auto bottomOf = [&](int row) {
        return shot.pixelColor(x, m_list->visualItemRect(m_list->item(row)).bottom());
    };

    const QColor highlight = m_list->palette().color(QPalette::Active, QPalette::Highlight);
    // Unselected rows alternate between the base colour for row 0 and a fixed light grey-blue for
    // row 1.
    QCOMPARE(middleOf(0), m_list->palette().color(QPalette::Base));
    QCOMPARE(middleOf(1), QColor(220, 220, 230));
    QCOMPARE(middleOf(2), highlight);
    // Selected rows alternate too: row 2 uses the plain highlight, and row 3 uses the colour
    // selectedRowColor derives for an odd row.
    QCOMPARE(middleOf(3), BurnListDelegate::selectedRowColor(highlight, 3));
    // The bottom pixel line of every row is the same grey separator, selected or not.
    for (int row = 0; row < 4; ++row)
        QCOMPARE(bottomOf(row), QColor(153, 153, 153));

    // For row 1 the channels are raised and capped at 255, so 254 and 250 both reach 255; for row
    // 2 the colour comes back unchanged.
    QCOMPARE(BurnListDelegate::selectedRowColor(QColor(10, 254, 250), 1), QColor(12, 255, 255));
    QCOMPARE(BurnListDelegate::selectedRowColor(QColor(10, 254, 250), 2), QColor(10, 254, 250));
}

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(TestCSuperList)
#include "tst_csuperlist.moc"
