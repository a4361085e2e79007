// A disc used as a backup, on the real disc-image burner: update burns that
// write only what changed (read back with xorriso), the disc's sessions and
// tree, restoring files (also from images xorriso wrote, and from crafted
// ones that try to write outside the chosen folder), and Check Disc finding
// a damaged file.

#include "support/callbackrecorder.h"
#include "support/imageburner.h"
#include "support/xorrisoimage.h"

#include "base/usermessage.h"
#include "burner/burnhost.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "discread/discreader.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace TestSupport;

namespace
{
// Fills the array four bytes at a time from a generator seeded with seed, so the same seed always
// gives the same bytes and the tests can compare restored files with their source. Only size / 4
// words are written, so bytes past the last full word are left as allocated; every size passed
// here is a multiple of 4, so all bytes get filled.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Sets both the access and the modification time of path to seconds since the epoch, so sessions
// and restores can be checked against exact, known times; returns false when utime fails.
bool setMtime(const QString& path, qint64 seconds)
{
    struct utimbuf times {
        static_cast<time_t>(seconds), static_cast<time_t>(seconds)
    };
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// Every name below a folder (recursively), relative, for "nothing else
// appeared" comparisons; links are listed, never followed.
QStringList listing(const QString& root)
{
    QStringList names;
    // Hidden and System are included so dot-files and links (even dangling ones) are listed too;
    // without FollowSymlinks the iterator does not descend through a linked folder.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(root).relativeFilePath(it.next()));
    // Sorted so a comparison does not depend on the order the directory walk returned.
    names.sort();
    return names;
}
} // namespace

// Runs each private slot as one test on a fresh blank image file: init builds a burner that holds
// the image and a DiscReader on the burner's device, and the helpers below turn the reader's
// asynchronous signals into plain return values.
class TestDiscReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void updateBurnWritesOnlyWhatChanged();
    void updateBurnMergesVirtualFoldersByName();
    void contentsShowSessionsAndTheSessionOfEachFile();
    // Data function for the restore test: each row runs it once, with the image written by this
    // program's burner or by the xorriso tool.
    void restoreGivesBackBytesTimesAndModes_data();
    void restoreGivesBackBytesTimesAndModes();
    void restoreFromACraftedImageStaysInsideTheFolder();
    void restoreListsAnUnreadableFileAndGoesOn();
    void checkNamesTheDamagedFileOfAnEarlierSession();
    void checkSaysWhenThereAreNoChecksums();
    void twoReadsWithinOneGrabKeepNothing();

private:
    // Switches the burner and reader to another image file, for tests that start from an image
    // written by xorriso or patched by hand.
    void useImage(const QString& path);
    // Burns the items on the held image and waits for the end and, after a
    // burn that wrote, for the disc's new status (blocks used).
    BurnResult burn(const QString& volume, const QVector<DRFSObjectRef>& items, BurnOptions options = {})
    {
        return m_burner->burn(volume, items, options | BurnOption::WaitForDiscStatus);
    }
    // Blocks the disc reports as used after the last burn, or -1 when no media status is known.
    qint64 blocksUsed();
    DiscContents contents();
    RestoreResult restore(const QList<QList<QByteArray>>& entries, const QString& folder);
    CheckResult check();
    UpdateEstimate estimate(const QVector<DRFSObjectRef>& items);

    // One temporary folder for the whole test object, so files from one test function are still
    // there in the next; init only removes image.iso, and the tests clear or reuse their own
    // source folders.
    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<ImageBurner> m_burner;
    std::unique_ptr<DiscReader> m_reader;
    // Holds the message handler that was set before init replaced it.
    UserMessage::Handler m_previousHandler;
};

void TestDiscReader::init()
{
    QVERIFY(haveXorriso());
    QVERIFY(m_dir.isValid());
    // Replaces the user-message handler with one that ignores each message, so burns and reads
    // that report to the user do not stop the test.
    m_previousHandler = UserMessage::setHandler([](const QString&) {});
    // A blank disc for every test.
    QFile::remove(m_dir.filePath(QStringLiteral("image.iso")));
    // After the remove above, the burner holds an image file that does not exist yet, that is, a
    // blank disc.
    useImage(m_dir.filePath(QStringLiteral("image.iso")));
}

void TestDiscReader::useImage(const QString& path)
{
    // The old reader and burner are released first, so the previous image is let go before the new
    // burner grabs the new path.
    cleanup();
    m_image = path;
    m_burner = std::make_unique<ImageBurner>(m_image);
    QVERIFY(m_burner->held());
    QVERIFY(m_burner->hasStatus());
    // The reader works on the device of the burner just made, so it reads the same image the burns
    // write to.
    m_reader = DiscReader::create(m_burner->cdr().MyDRDevice);
    QVERIFY(m_reader);
}

void TestDiscReader::cleanup()
{
    // The reader is reset before the burner because it was made from the burner's device.
    m_reader.reset();
    m_burner.reset();
}

qint64 TestDiscReader::blocksUsed()
{
    const CFDictionaryRef media = m_burner->lastMediaInfo();
    // -1 tells callers that no media status was reported at all.
    return media ? media->numberValue(kDRDeviceMediaBlocksUsedKey)->toInt64() : -1;
}

DiscContents TestDiscReader::contents()
{
    // The spy must exist before readContents is called, or a result emitted at once would be
    // missed.
    QSignalSpy spy(m_reader.get(), &DiscReader::contentsRead);
    m_reader->readContents();
    // After 30 seconds without a signal, an empty result with the error "no answer" is returned,
    // so the caller's error check fails with a message instead of reading an empty spy.
    if (!spy.wait(30000))
        return {{}, {}, QStringLiteral("no answer")};
    return spy.first().first().value<DiscContents>();
}

RestoreResult TestDiscReader::restore(const QList<QList<QByteArray>>& entries, const QString& folder)
{
    QSignalSpy spy(m_reader.get(), &DiscReader::restored);
    m_reader->restore(entries, folder);
    // A zero count and "no answer" make the caller's error check fail instead of taking a missing
    // reply for an empty restore.
    if (!spy.wait(30000))
        return {0, {}, false, QStringLiteral("no answer")};
    return spy.first().first().value<RestoreResult>();
}

CheckResult TestDiscReader::check()
{
    QSignalSpy spy(m_reader.get(), &DiscReader::checked);
    m_reader->check();
    // A default result whose only mark is the error text, returned when no checked signal comes
    // within 30 seconds.
    CheckResult failed;
    failed.error = QStringLiteral("no answer");
    if (!spy.wait(30000))
        return failed;
    return spy.first().first().value<CheckResult>();
}

UpdateEstimate TestDiscReader::estimate(const QVector<DRFSObjectRef>& items)
{
    QSignalSpy spy(m_reader.get(), &DiscReader::updateEstimated);
    m_reader->estimateUpdate(items);
    // Like check, a default estimate carrying only "no answer" when no reply comes in time.
    UpdateEstimate failed;
    failed.error = QStringLiteral("no answer");
    if (!spy.wait(30000))
        return failed;
    return spy.first().first().value<UpdateEstimate>();
}

void TestDiscReader::updateBurnWritesOnlyWhatChanged()
{
    const QString photos = m_dir.filePath(QStringLiteral("Photos"));
    const QByteArray big = randomBytes(3 * 1024 * 1024, 1);
    QVERIFY(writeFile(photos + QStringLiteral("/big.raw"), big));
    QVERIFY(writeFile(photos + QStringLiteral("/2024/changed.jpg"), randomBytes(40000, 2)));
    QVERIFY(writeFile(photos + QStringLiteral("/2024/deleted.jpg"), "kept on the disc"));
    QVERIFY(writeFile(photos + QStringLiteral("/same-size.txt"), "version 1"));
    // A fixed old time, so the later edit changes the content and the time but not the size:
    // "version 1" and "version 2" are both 9 bytes.
    QVERIFY(setMtime(photos + QStringLiteral("/same-size.txt"), 1600000000));
    // Builds a new reference to the same real folder on each call, so every estimate and burn
    // reads the folder as it is at that moment.
    auto items = [&] {
        return QVector<DRFSObjectRef>{DRFolder::createReal(QFileInfo(photos))};
    };
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Backup"), items(), BurnOption::Update));
    const qint64 afterFirst = blocksUsed();
    // The first session must have written something.
    QVERIFY(afterFirst > 0);

    // A month later: one file changed, one with the same size but a new
    // time, one new, one deleted.
    const QByteArray changed = randomBytes(50000, 3);
    QVERIFY(writeFile(photos + QStringLiteral("/2024/changed.jpg"), changed));
    QVERIFY(writeFile(photos + QStringLiteral("/same-size.txt"), "version 2"));
    QVERIFY(setMtime(photos + QStringLiteral("/same-size.txt"), 1600000100));
    QVERIFY(writeFile(photos + QStringLiteral("/2025/new.jpg"), "new picture"));
    // The deleted file goes only from the source folder; the disc still holds it from the first
    // session.
    QVERIFY(QFile::remove(photos + QStringLiteral("/2024/deleted.jpg")));

    const UpdateEstimate planned = estimate(items());
    QVERIFY2(planned.error.isEmpty(), qPrintable(planned.error));
    // changed.jpg, same-size.txt and the folder 2025 (holding new.jpg).
    QCOMPARE(planned.changedEntries, qint64(3));
    // 50000 bytes of changed.jpg, 9 of same-size.txt and 11 of "new picture": 50020 bytes.
    QCOMPARE(planned.changedBytes, qint64(changed.size() + 9 + 11));
    // Total is what the source folder holds now: 3145728 + 50000 + 9 + 11 = 3195748 bytes;
    // deleted.jpg is no longer in the source, so it is not counted.
    QCOMPARE(planned.totalBytes, qint64(big.size() + changed.size() + 9 + 11));

    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Backup"), items(), BurnOption::Update));
    // Blocks added by the second session alone.
    const qint64 second = blocksUsed() - afterFirst;
    // The session holds the changed bytes and the tree, not the folder again.
    QVERIFY2(second * 2048 < planned.changedBytes + 1024 * 1024, qPrintable(QString::number(second)));
    // Half of big.raw is 1572864 bytes, or 768 blocks, so a session that copied big.raw again
    // would fail this check.
    QVERIFY2(second * 2048 < big.size() / 2, qPrintable(QString::number(second)));

    // Depth 1 lists only the root and its direct children: the volume holds a single top folder,
    // not a second copy of Photos beside the first.
    const QStringList top = findOnDisc(m_image, QStringLiteral("/"), 1);
    QCOMPARE(top, (QStringList{QStringLiteral("/"), QStringLiteral("/Photos")}));
    // Read back with xorriso, not with the code under test.
    const Tree tree = extract(m_image, m_dir.filePath(QStringLiteral("out")));
    const Tree expected{
        {"Photos", "dir"},
        {"Photos/big.raw", md5Of(big)},
        {"Photos/2024", "dir"},
        {"Photos/2024/changed.jpg", md5Of(changed)},
        {"Photos/2024/deleted.jpg", md5Of("kept on the disc")},
        {"Photos/same-size.txt", md5Of("version 2")},
        {"Photos/2025", "dir"},
        {"Photos/2025/new.jpg", md5Of("new picture")},
    };
    // deleted.jpg is still expected, with its first-session bytes, because an update burn adds
    // what changed and does not drop files that left the source.
    QCOMPARE(tree, expected);

    // Nothing changed since: no session is written, and the burn says why.
    const UpdateEstimate nothing = estimate(items());
    QCOMPARE(nothing.changedEntries, qint64(0));
    QCOMPARE(nothing.changedBytes, qint64(0));
    // With nothing changed the burn is refused, and the statuses carry the reason.
    const QVector<CFDictionaryRef> refused = burn(QStringLiteral("Backup"), items(), BurnOption::Update).statuses;
    QCOMPARE(errorCode(refused), DRError::NothingToUpdate);
    QCOMPARE(errorText(refused), DiscReader::upToDateText());
    // The refused burn added no session: still the two written above.
    QCOMPARE(readToc(m_image).sessions, 2);
}

void TestDiscReader::updateBurnMergesVirtualFoldersByName()
{
    const QString src = m_dir.filePath(QStringLiteral("rolls"));
    QVERIFY(writeFile(src + QStringLiteral("/one.jpg"), "one"));
    QVERIFY(writeFile(src + QStringLiteral("/two.jpg"), "two"));
    auto roll = [&](const QStringList& files) {
        // A virtual folder has no folder on disk behind it; each call makes a new one named "Roll
        // 1" holding the given real files.
        DRFolderRef folder = DRFolder::createVirtual(QStringLiteral("Roll 1"));
        for (const QString& f : files)
            folder->AddChild(DRFile::createReal(QFileInfo(src + QLatin1Char('/') + f)));
        return folder;
    };
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Rolls"), {roll({QStringLiteral("one.jpg")})}, BurnOption::Update));
    // The same roll with one more picture, and a file where the disc has a
    // folder of that name: the folder stays, the file goes beside it.
    DRFolderRef more = roll({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")});
    // The second roll has the same name as the folder already on the disc, so its files go into
    // that folder instead of a second folder being made.
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Rolls"), {more}, BurnOption::Update));
    QVERIFY(writeFile(src + QStringLiteral("/Roll 1"), "a file named like the roll"));
    // A file named like a folder the disc already has is kept beside it under "Roll 1 (2)", and
    // the folder stays as it was.
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Rolls"), {DRFile::createReal(QFileInfo(src + QStringLiteral("/Roll 1")))}, BurnOption::Update));
    const Tree expected{
        {"Roll 1", "dir"},
        {"Roll 1/one.jpg", md5Of("one")},
        {"Roll 1/two.jpg", md5Of("two")},
        {"Roll 1 (2)", md5Of("a file named like the roll")},
    };
    QCOMPARE(extract(m_image, m_dir.filePath(QStringLiteral("rolls-out"))), expected);
}

void TestDiscReader::contentsShowSessionsAndTheSessionOfEachFile()
{
    const QString src = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(src + QStringLiteral("/Docs/a.txt"), "first"));
    QVERIFY(writeFile(src + QStringLiteral("/Docs/b.txt"), randomBytes(10000, 4)));
    QVERIFY(setMtime(src + QStringLiteral("/Docs/b.txt"), 1500000000));
    // Three update burns with different volume names: Docs, Docs again after a.txt changes, then
    // c.txt alone.
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("One"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Docs")))}, BurnOption::Update));
    QVERIFY(writeFile(src + QStringLiteral("/Docs/a.txt"), "second version"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Two"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Docs")))}, BurnOption::Update));
    QVERIFY(writeFile(src + QStringLiteral("/c.txt"), "third"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Three"), {DRFile::createReal(QFileInfo(src + QStringLiteral("/c.txt")))}, BurnOption::Update));

    const DiscContents c = contents();
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    // One session per burn, in the order burned.
    QCOMPARE(c.sessions.size(), 3);
    QStringList names;
    for (const DiscSession& s : c.sessions) {
        names.append(s.volumeName);
        QVERIFY(s.blocks > 0);
        QVERIFY(s.date.isValid());
        // Each session's date must fall within an hour of now, since all three were just written.
        QVERIFY(qAbs(s.date.secsTo(QDateTime::currentDateTime())) < 3600);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}));

    QMap<QString, DiscEntry> byPath;
    for (const DiscEntry& e : c.entries)
        byPath.insert(e.path(), e);
    // QMap keys come back sorted, so this is the full set of paths on the disc, with no duplicate
    // for the a.txt written twice.
    QCOMPARE(byPath.keys(), (QStringList{QStringLiteral("Docs"), QStringLiteral("Docs/a.txt"), QStringLiteral("Docs/b.txt"), QStringLiteral("c.txt")}));
    // b.txt did not change after the first burn, so its entry still comes from session 1, with the
    // size and time set above.
    QCOMPARE(byPath[QStringLiteral("Docs/b.txt")].session, 1);
    QCOMPARE(byPath[QStringLiteral("Docs/b.txt")].size, qint64(10000));
    QCOMPARE(byPath[QStringLiteral("Docs/b.txt")].modified.toSecsSinceEpoch(), qint64(1500000000));
    // a.txt was written again in session 2, and that later copy is the one listed.
    QCOMPARE(byPath[QStringLiteral("Docs/a.txt")].session, 2);
    QCOMPARE(byPath[QStringLiteral("c.txt")].session, 3);
    QCOMPARE(byPath[QStringLiteral("Docs")].kind, DiscEntry::Kind::Folder);
    // A folder's size is the sum of its files: 10000 bytes of b.txt plus the 14 bytes of "second
    // version".
    QCOMPARE(byPath[QStringLiteral("Docs")].size, qint64(10000 + 14));
    // The folder is listed with session 2, the session in which a.txt inside it was last written.
    QCOMPARE(byPath[QStringLiteral("Docs")].session, 2);
}

void TestDiscReader::restoreGivesBackBytesTimesAndModes_data()
{
    QTest::addColumn<bool>("byXorriso");
    QTest::newRow("written by Kestrow") << false;
    QTest::newRow("written by xorriso") << true;
}

void TestDiscReader::restoreGivesBackBytesTimesAndModes()
{
    QFETCH(bool, byXorriso);
    const QString src = m_dir.filePath(QStringLiteral("src"));
    // m_dir outlives each data row, so the source left by the other row is removed first.
    QDir(src).removeRecursively();
    const QByteArray photo = randomBytes(300000, 5);
    QVERIFY(writeFile(src + QStringLiteral("/Photos/sub/photo.jpg"), photo));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/script.sh"), "#!/bin/sh\n"));
    QVERIFY(writeFile(src + QStringLiteral("/later/notes.txt"), "notes of the second session"));
    // Mode 0740, checked after the restore.
    QVERIFY(QFile::setPermissions(src + QStringLiteral("/Photos/script.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    QVERIFY(setMtime(src + QStringLiteral("/Photos/sub/photo.jpg"), 1400000000));
    QVERIFY(setMtime(src + QStringLiteral("/Photos/script.sh"), 1400000100));
    QVERIFY(setMtime(src + QStringLiteral("/later/notes.txt"), 1400000200));

    if (byXorriso) {
        const QString image = m_dir.filePath(QStringLiteral("xorriso.iso"));
        QFile::remove(image);
        // -outdev starts a new image holding Photos as the first session.
        xorriso(
            {QStringLiteral("-outdev"), image, QStringLiteral("-map"), src + QStringLiteral("/Photos"), QStringLiteral("/Photos"), QStringLiteral("-commit")});
        // -dev reopens the same image, so this commit adds notes.txt as a second session.
        xorriso({QStringLiteral("-dev"),
                 image,
                 QStringLiteral("-map"),
                 src + QStringLiteral("/later/notes.txt"),
                 QStringLiteral("/notes.txt"),
                 QStringLiteral("-commit")});
        // The burner made in init holds image.iso; this swaps the reader over to the image xorriso
        // wrote.
        useImage(image);
    } else {
        // Plain burns without the Update option, one session each.
        KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("One"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Photos")))}));
        KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Two"), {DRFile::createReal(QFileInfo(src + QStringLiteral("/later/notes.txt")))}));
    }
    QCOMPARE(contents().sessions.size(), 2);

    const QString to = m_dir.filePath(byXorriso ? QStringLiteral("to-x") : QStringLiteral("to-k"));
    QVERIFY(QDir().mkpath(to));
    // A file of that name is there already: it stays, the copy gets " (2)".
    QVERIFY(writeFile(to + QStringLiteral("/notes.txt"), "mine"));
    const RestoreResult result = restore({{"Photos"}, {"notes.txt"}}, to);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join(QLatin1Char('\n'))));
    // 5 entries under the selection: Photos, Photos/sub, photo.jpg, script.sh and notes.txt.
    QCOMPARE(result.restored, 5);
    QCOMPARE(fileBytes(to + QStringLiteral("/notes.txt")), QByteArray("mine"));
    QCOMPARE(fileBytes(to + QStringLiteral("/notes.txt (2)")), QByteArray("notes of the second session"));
    QCOMPARE(fileBytes(to + QStringLiteral("/Photos/sub/photo.jpg")), photo);

    struct Expect {
        const char* path;
        qint64 mtime;
        mode_t mode;
    };
    for (const Expect& e :
         {Expect{"/Photos/sub/photo.jpg", 1400000000, 0644}, Expect{"/Photos/script.sh", 1400000100, 0740}, Expect{"/notes.txt (2)", 1400000200, 0644}}) {
        struct stat st {
        };
        QVERIFY(::lstat(QFile::encodeName(to + QLatin1String(e.path)).constData(), &st) == 0);
        QCOMPARE(qint64(st.st_mtime), e.mtime);
        // The 07777 mask keeps the permission and set-ID bits and drops the file-type bits.
        QCOMPARE(st.st_mode & 07777, e.mode);
    }
}

void TestDiscReader::restoreFromACraftedImageStaysInsideTheFolder()
{
    // The image: a file and a folder whose names are patched to ".." and
    // to one holding "/", a link pointing out of any folder, a file named
    // like a link that waits at the destination, and a set-user-ID file.
    const QString src = m_dir.filePath(QStringLiteral("crafted"));
    // "xx" has the same length as "..", so it can be patched in place below without moving any
    // other bytes of the image.
    QVERIFY(writeFile(src + QStringLiteral("/top/xx/inside.txt"), "dot dot"));
    // "aqb" is patched to "a/b" the same way, a name that holds a slash.
    QVERIFY(writeFile(src + QStringLiteral("/top/aqb"), "slash"));
    QVERIFY(writeFile(src + QStringLiteral("/top/plain.txt"), "plain"));
    QVERIFY(writeFile(src + QStringLiteral("/top/suid"), "#!/bin/sh\n"));
    // 06755 also sets the set-user-ID and set-group-ID bits, which the restore must not give back.
    QVERIFY(::chmod(QFile::encodeName(src + QStringLiteral("/top/suid")).constData(), 06755) == 0);
    // A relative link that climbs three levels; restored under to/top it resolves into the outside
    // folder.
    QVERIFY(QFile::link(QStringLiteral("../../../outside/victim.txt"), src + QStringLiteral("/top/escape")));
    const QString image = m_dir.filePath(QStringLiteral("crafted.iso"));
    QFile::remove(image);
    // Joliet is off so the image has no second name tree beside the Rock Ridge names that get
    // patched.
    xorriso({QStringLiteral("-outdev"),
             image,
             QStringLiteral("-joliet"),
             QStringLiteral("off"),
             QStringLiteral("-map"),
             src + QStringLiteral("/top"),
             QStringLiteral("/top"),
             QStringLiteral("-commit")});
    QFile f(image);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Rock Ridge NM entries: "NM", length, version 1, flags 0, the name.
    const QByteArray dotdot("NM\x07\x01\x00xx", 7);
    const QByteArray slash(
        "NM\x08\x01\x00"
        "aqb",
        8);
    // Both entries must be found, or the replacements below would silently change nothing.
    QVERIFY(bytes.contains(dotdot));
    QVERIFY(bytes.contains(slash));
    // Each replacement has the same length as what it replaces, so every offset and size in the
    // image stays valid.
    bytes.replace(dotdot, QByteArray("NM\x07\x01\x00..", 7));
    bytes.replace(slash,
                  QByteArray("NM\x08\x01\x00"
                             "a/b",
                             8));
    // The patched bytes are written back over the file from its start; the size is unchanged.
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    // The patched image is now the disc the reader sees.
    useImage(image);

    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    const QString parent = m_dir.filePath(QStringLiteral("parent"));
    const QString to = parent + QStringLiteral("/to");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(to));
    // A link already at the destination, named like a file in the image: a restore that wrote
    // through it would create outside/victim.txt.
    QVERIFY(QFile::link(outside + QStringLiteral("/victim.txt"), to + QStringLiteral("/plain.txt")));
    // Listing before the restore, to show that "to" already existed and was not made by it.
    const QStringList parentBefore = listing(parent);

    const DiscContents c = contents();
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    const RestoreResult result = restore({{"top"}}, to);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));

    // Nothing outside the chosen folder, nothing through the waiting link.
    QCOMPARE(listing(outside), QStringList());
    // Every entry under parent must be "to" or below it: nothing appeared beside the chosen
    // folder.
    QCOMPARE(listing(parent).filter(QRegularExpression(QStringLiteral("^to(/|$)"))).size(), listing(parent).size());
    QVERIFY(parentBefore.contains(QStringLiteral("to")));
    // The waiting link is left as it was, still pointing at the same target.
    QCOMPARE(QFileInfo(to + QStringLiteral("/plain.txt")).symLinkTarget(), outside + QStringLiteral("/victim.txt"));
    // The image's plain.txt is restored under top, not into the waiting link of the same name.
    QCOMPARE(fileBytes(to + QStringLiteral("/top/plain.txt")), QByteArray("plain"));
    // The link is made again as a link, pointing where it pointed.
    QCOMPARE(QFile::symLinkTarget(to + QStringLiteral("/top/escape")).isEmpty(), false);
    QCOMPARE(QFileInfo(to + QStringLiteral("/top/escape")).isSymLink(), true);
    // symLinkTarget gives an absolute, cleaned path: to/top/../../.. is m_dir, so the target is
    // outside/victim.txt, the same path as above.
    QCOMPARE(QFile::symLinkTarget(to + QStringLiteral("/top/escape")), QDir::cleanPath(to + QStringLiteral("/top/../../../outside/victim.txt")));
    // The link exists, but nothing was written where it points.
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/victim.txt")));
    // No set-user-ID or set-group-ID bit.
    struct stat st {
    };
    QVERIFY(::lstat(QFile::encodeName(to + QStringLiteral("/top/suid")).constData(), &st) == 0);
    // Only 0755 is left: the set-user-ID and set-group-ID bits from 06755 are dropped.
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    // The forbidden names are listed, not written.
    QVERIFY(!QFileInfo::exists(to + QStringLiteral("/inside.txt")));
    QVERIFY(!QFileInfo::exists(parent + QStringLiteral("/inside.txt")));
    const QString problems = result.problems.join(QLatin1Char('\n'));
    // Each entry whose last name is ".." or holds a slash must be named, by its path, among the
    // problems.
    for (const DiscEntry& e : c.entries) {
        const QByteArray name = e.components.last();
        if (name == ".." || name.contains('/'))
            QVERIFY2(problems.contains(e.path()), qPrintable(problems));
    }
}

void TestDiscReader::restoreListsAnUnreadableFileAndGoesOn()
{
    // An image cut short inside its last file, as a disc that cannot be
    // read to its end.
    const QString src = m_dir.filePath(QStringLiteral("short"));
    QVERIFY(writeFile(src + QStringLiteral("/a.txt"), "readable"));
    // 1 MiB of data, large enough that cutting the image leaves part of it missing.
    QByteArray tail = randomBytes(1024 * 1024, 8);
    // A marker at the start of the file, to find where its data lies in the image.
    tail.replace(0, 16, "START-OF-Z-BIN!!");
    QVERIFY(writeFile(src + QStringLiteral("/z.bin"), tail));
    const QString image = m_dir.filePath(QStringLiteral("short.iso"));
    QFile::remove(image);
    // MD5s off, so the cut shows up as a read failure rather than through checksums.
    xorriso({QStringLiteral("-outdev"),
             image,
             QStringLiteral("-md5"),
             QStringLiteral("off"),
             QStringLiteral("-map"),
             src,
             QStringLiteral("/"),
             QStringLiteral("-commit")});
    {
        QFile f(image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qsizetype at = f.readAll().indexOf("START-OF-Z-BIN!!");
        QVERIFY(at > 0);
        // Keeps the marker plus 100 blocks of 2048 bytes (204800 bytes) of z.bin, so the image
        // ends inside its 1048576 bytes.
        QVERIFY(f.resize(at + 100 * 2048));
    }
    useImage(image);
    const QString to = m_dir.filePath(QStringLiteral("short-to"));
    QVERIFY(QDir().mkpath(to));
    // z.bin comes first, so a.txt is only restored if the restore goes on after the failure.
    const RestoreResult result = restore({{"z.bin"}, {"a.txt"}}, to);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // One file restored and one problem, instead of a general error stopping the whole restore.
    QCOMPARE(result.restored, 1);
    QCOMPARE(result.problems.size(), 1);
    QVERIFY2(result.problems.first().startsWith(QStringLiteral("z.bin: The file cannot be read from the disc")), qPrintable(result.problems.first()));
    QCOMPARE(fileBytes(to + QStringLiteral("/a.txt")), QByteArray("readable"));
    // No partial copy passes for the file.
    QCOMPARE(listing(to), QStringList{QStringLiteral("a.txt")});
}

void TestDiscReader::checkNamesTheDamagedFileOfAnEarlierSession()
{
    const QString src = m_dir.filePath(QStringLiteral("src"));
    QByteArray payload = randomBytes(200000, 6);
    // A marker in the middle of the file, so its bytes can be found and changed in the image
    // later.
    payload.replace(100000, 16, "FLIP-THIS-BYTE!!");
    QVERIFY(writeFile(src + QStringLiteral("/Docs/target.bin"), payload));
    QVERIFY(writeFile(src + QStringLiteral("/Docs/other.bin"), randomBytes(100000, 7)));
    QVERIFY(writeFile(src + QStringLiteral("/late.txt"), "second session"));
    // Verify burns; the check below expects checksums for both sessions.
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("One"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Docs")))}, BurnOption::Verify));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Two"), {DRFile::createReal(QFileInfo(src + QStringLiteral("/late.txt")))}, BurnOption::Verify));

    const CheckResult good = check();
    QVERIFY2(good.damaged.isEmpty(), qPrintable(good.damaged.join(QLatin1Char('\n'))));
    QCOMPARE(good.sessionsWithChecksum, 2);
    QCOMPARE(good.filesChecked, qint64(3));
    // Three files in all: two in Docs from session 1 and late.txt from session 2.
    QCOMPARE(good.summary(), QStringLiteral("All 2 sessions read back correctly"));

    // Releases reader and burner so the image file is not held while it is patched.
    cleanup();
    {
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("FLIP-THIS-BYTE!!");
        QVERIFY(at > 0);
        // Changes the fourth byte of the marker, inside target.bin's data of session 1.
        QVERIFY(f.seek(at + 3));
        QCOMPARE(f.write("!"), qint64(1));
    }
    // A new burner and reader on the patched image.
    useImage(m_image);
    const CheckResult bad = check();
    QVERIFY(bad.error.isEmpty());
    const QString damaged = bad.damaged.join(QLatin1Char('\n'));
    // The damaged file is named by its path on the disc, followed by a colon.
    QVERIFY2(damaged.contains(QStringLiteral("/Docs/target.bin:")), qPrintable(damaged));
    QVERIFY2(!damaged.contains(QStringLiteral("other.bin")), qPrintable(damaged));
    // The damage is reported under session 1, where target.bin was written, and not under session
    // 2.
    QVERIFY2(damaged.contains(QStringLiteral("Session 1:")), qPrintable(damaged));
    QVERIFY2(!damaged.contains(QStringLiteral("Session 2:")), qPrintable(damaged));
}

void TestDiscReader::checkSaysWhenThereAreNoChecksums()
{
    const QString src = m_dir.filePath(QStringLiteral("plain"));
    QVERIFY(writeFile(src + QStringLiteral("/a.txt"), "plain"));
    const QString image = m_dir.filePath(QStringLiteral("plain.iso"));
    QFile::remove(image);
    // xorriso records no MD5s unless asked to.
    xorriso({QStringLiteral("-outdev"),
             image,
             QStringLiteral("-md5"),
             QStringLiteral("off"),
             QStringLiteral("-map"),
             src,
             QStringLiteral("/"),
             QStringLiteral("-commit")});
    // A single xorriso session without MD5s, so the check has nothing to compare.
    useImage(image);
    const CheckResult result = check();
    QVERIFY(result.damaged.isEmpty());
    // The session is still counted although it has no checksums.
    QCOMPARE(result.sessions, 1);
    QVERIFY2(result.summary().contains(QStringLiteral("no checksums on this disc")), qPrintable(result.summary()));
}

// Test entry point without a GUI application; the slot defined below is still part of the class
// and runs with the others.
QTEST_GUILESS_MAIN(TestDiscReader)
// The disc's tree read twice while the drive stays grabbed (an update burn's
// own read, then Disc Contents or verify before the grab ends): isoburn
// imports into the image it keeps for the drive, and must not lose the first
// import (its data source and 2 MiB cache) to the second. The sanitizer
// build reports such a loss as a leak at exit.
void TestDiscReader::twoReadsWithinOneGrabKeepNothing()
{
    const QString src = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(src + QStringLiteral("/Docs/a.txt"), "a"));
    // One session on the held image, so there is a tree to read.
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("One"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Docs")))}));
    // The burner lets go of the drive first, so the grab below does not overlap its own.
    cleanup();
    // On the burner's thread, as the program reads, after the burner has let
    // go of the drive: libburn's calls must never overlap.
    int reads = 0;
    // Runs on the burner's worker thread; reads is captured by reference and written only there.
    IsoburnWorker::post([&] {
        const std::shared_ptr<IsoburnC::Library> library = IsoburnC::Library::acquire();
        // bit5, bit6: as the burner grabs a drive.
        const std::unique_ptr<IsoburnC::DriveGrab> grab = library ? IsoburnC::DriveGrab::acquire(QStringLiteral("stdio:") + m_image, 32 | 64) : nullptr;
        // Three reads of the last session in a row under one grab; a missing image or root stops
        // early, leaving reads below 3.
        for (int read = 0; grab && read < 3; ++read) {
            const IsoburnC::ImagePtr image = IsoburnC::readLastSession(grab->drive());
            if (!image || !iso_image_get_root(image.get()))
                break;
            ++reads;
        }
    });
    // The lambda must have finished before reads is compared on this thread.
    IsoburnWorker::waitForIdle();
    // All three reads found a tree.
    QCOMPARE(reads, 3);
}

#include "tst_discreader.moc"
