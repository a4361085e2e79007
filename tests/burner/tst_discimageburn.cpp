// Real sessions on the disc-image burner, read back with xorriso, an
// independent reader: multi-session trees and contents, renaming of taken
// names, test burns, verification, finalizing, erasing, sessions that do
// not fit, unreadable sources, and the image lock.

#include "support/callbackrecorder.h"
#include "support/imageburner.h"
#include "support/xorrisoimage.h"

#include "base/usermessage.h"
#include "burner/burnhost.h"
#include "burner/ccallbackinterface.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnservice.h"
#include "recording/drconstants.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

// Each test burns to image.iso in one temporary directory, held through an ImageBurner. The
// results are read back with the xorriso helpers readToc and extract, and through the status
// notifications the burner's recorder collected.
class TestDiscImageBurn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void theImageBurnerIsListedLastAndBlank();
    void threeSessionsKeepEveryEarlierFile();
    void testBurnWritesNothing();
    void everySessionCarriesItsChecksums_data();
    void everySessionCarriesItsChecksums();
    void finalizedDiscIsClosedAcrossRestarts();
    void eraseMakesTheImageBlankAndShort();
    void sessionThatDoesNotFitIsRefusedBeforeWriting();
    void missingSourceFailsNamingIt();
    void sourceVanishingDuringTheWriteFailsNamingIt();
    void imageHeldElsewhereIsRefusedWithTheRetryCode();
    void statusChangesAreNoticedWhileHeld();
    void abortLeavesEarlierSessionsIntact();

private:
    // Burns the items on the held image and waits for the end.
    BurnResult burn(const QString& volume, const QVector<DRFSObjectRef>& items, BurnOptions options = {}) { return m_burner->burn(volume, items, options); }

    // One directory for the whole test object. Sources from earlier tests stay in it, so init
    // removes the image itself.
    QTemporaryDir m_dir;
    // Path of the image every test writes. init removes it first, so each test starts with no
    // image file.
    QString m_image;
    // Holds the image and collects its notifications. Resetting it in cleanup lets go of the image
    // before the next test builds a new one.
    std::unique_ptr<ImageBurner> m_burner;
    QStringList m_messages;
    UserMessage::Handler m_previousHandler;
};

// Starts every test on a removed image with a fresh burner, which must already hold the image and
// have a status.
void TestDiscImageBurn::init()
{
    QVERIFY(m_dir.isValid());
    m_image = m_dir.filePath(QStringLiteral("image.iso"));
    // Needed because m_dir outlives each test: without it, sessions from the previous test would
    // still be on the image.
    QFile::remove(m_image);
    m_messages.clear();
    m_previousHandler = UserMessage::setHandler([this](const QString& text) {
        m_messages.append(text);
    });
    m_burner = std::make_unique<ImageBurner>(m_image);
    // The burner must hold the image before any burn. Without that hold, burns would meet the busy
    // case tested in imageHeldElsewhereIsRefusedWithTheRetryCode.
    QVERIFY(m_burner->held());
    QVERIFY(m_burner->hasStatus());
}

// Drops the burner first, which gives the image back, then restores the message handler.
// finalizedDiscIsClosedAcrossRestarts also calls this itself in mid-test, and running it twice
// does no harm.
void TestDiscImageBurn::cleanup()
{
    m_burner.reset();
    UserMessage::setHandler(m_previousHandler);
}

// After a fresh load the array holds the placeholder slot plus every counted burner, with the
// disc-image burner last. Its path is a fixed file name in the documents folder, and it reports
// blank, writable CD-RW media with no speed list.
void TestDiscImageBurn::theImageBurnerIsListedLastAndBlank()
{
    DiskRecordingModule::ResetDeviceArray();
    const qint32 count = DiskRecordingModule::DRLoadBurnableDevices();
    auto& devices = DiskRecordingModule::DRDeviceArray();
    // One more slot than the loaded count: the array also keeps its empty slot 0.
    QCOMPARE(qsizetype(devices.size()), qsizetype(count) + 1);
    const std::shared_ptr<CCDR> image = devices.back();
    QCOMPARE(image->GetDescriptiveName(), QStringLiteral("Internal Kestrow Disc Image via File"));
    QCOMPARE(IsoburnService::imagePath(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Kestrow Disc Image.iso")));

    const CFDictionaryRef status = image->MyDRDevice->Status();
    QCOMPARE(status->stringValue(kDRDeviceMediaStateKey)->value(), kDRDeviceMediaStateMediaPresent);
    const CFDictionaryRef media = status->dictionaryValue(kDRDeviceMediaInfoKey);
    QVERIFY(media);
    // The free block count of a blank image. Later tests measure free space after burns and erases
    // against this same number.
    QCOMPARE(media->numberValue(kDRDeviceMediaBlocksFreeKey)->toInt64(), qint64(359847));
    QCOMPARE(media->numberValue(kDRDeviceMediaBlocksUsedKey)->toInt64(), qint64(0));
    QCOMPARE(media->numberValue(kDRDeviceMediaSessionCountKey)->toInt64(), qint64(0));
    QVERIFY(media->booleanValue(kDRDeviceMediaIsBlankKey)->value());
    QVERIFY(media->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
    QVERIFY(media->booleanValue(kDRDeviceMediaIsErasableKey)->value());
    QCOMPARE(media->stringValue(kDRDeviceMediaTypeKey)->value(), kDRDeviceMediaTypeCDRW);
    // The image burner offers no speed list, so its burns take the speed chosen when no list is
    // given.
    QVERIFY(!media->containsKey(kDRDeviceBurnSpeedsKey));
    // Leaves the module's array holding no device objects on the image for later tests.
    DiskRecordingModule::ResetDeviceArray();
}

// Three sessions on one image. Every earlier file must still be readable, and a name taken at the
// root gets a numbered suffix, such as "notes.txt (2)" and "notes.txt (3)" and an empty "Roll 1
// (2)". The first burn's status sequence must also run in order.
void TestDiscImageBurn::threeSessionsKeepEveryEarlierFile()
{
    const QString src = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/2024/a.jpg"), QByteArray(70000, 'a')));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/b.txt"), "bee"));
    QVERIFY(writeFile(src + QStringLiteral("/notes.txt"), "first notes"));
    QVERIFY(writeFile(src + QStringLiteral("/extra/c.bin"), QByteArray(5000, 'c')));

    DRFolderRef roll = DRFolder::createVirtual(QStringLiteral("Roll 1"));
    roll->AddChild(DRFile::createReal(QFileInfo(src + QStringLiteral("/extra/c.bin"))));
    const BurnResult burned =
        burn(QStringLiteral("Backup #1"),
             {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Photos"))), DRFile::createReal(QFileInfo(src + QStringLiteral("/notes.txt"))), roll});
    KESTROW_VERIFY_BURN_DONE(burned);
    const QVector<CFDictionaryRef>& first = burned.statuses;

    // The states come in the documented order, each at most once after
    // the other; percentages run from 0 to 1 or are -1.
    const QStringList order{kDRStatusStatePreparing,
                            kDRStatusStateSessionOpen,
                            kDRStatusStateTrackOpen,
                            kDRStatusStateTrackWrite,
                            kDRStatusStateTrackClose,
                            kDRStatusStateSessionClose,
                            kDRStatusStateFinishing,
                            kDRStatusStateDone};
    // Index in order of the last state seen. A state that is not in the list gets -1, and a state
    // earlier than the one before fails, while a state may repeat.
    int position = 0;
    for (const CFDictionaryRef& s : first) {
        const int index = order.indexOf(stateOf(s));
        QVERIFY2(index >= position, qPrintable(stateOf(s)));
        position = index;
        const double p = s->numberValue(kDRStatusPercentCompleteKey)->toDouble();
        // A percentage is either exactly -1 or a fraction from 0 to 1.
        QVERIFY(p == -1 || (p >= 0 && p <= 1));
    }
    // The sequence must begin with Preparing and must contain at least one TrackWrite status.
    QCOMPARE(stateOf(first.first()), kDRStatusStatePreparing);
    QVERIFY(std::any_of(first.begin(), first.end(), [](const CFDictionaryRef& s) {
        return stateOf(s) == kDRStatusStateTrackWrite;
    }));

    // Second session: a new file, and a file whose name the first session
    // already uses at the root.
    QVERIFY(writeFile(src + QStringLiteral("/second/notes.txt"), "second notes"));
    QVERIFY(writeFile(src + QStringLiteral("/more.txt"), "more"));
    KESTROW_VERIFY_BURN_DONE(
        burn(QStringLiteral("Backup #2"),
             {DRFile::createReal(QFileInfo(src + QStringLiteral("/more.txt"))), DRFile::createReal(QFileInfo(src + QStringLiteral("/second/notes.txt")))}));
    // Third session: the same name once more, and a virtual folder.
    DRFolderRef empty = DRFolder::createVirtual(QStringLiteral("Roll 1"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Backup #3"), {DRFile::createReal(QFileInfo(src + QStringLiteral("/second/notes.txt"))), empty}));

    // readToc counts sessions and lists their volume ids in disc order, one per burn here.
    const Toc toc = readToc(m_image);
    QCOMPARE(toc.sessions, 3);
    QCOMPARE(toc.volumeIds, (QStringList{QStringLiteral("Backup #1"), QStringLiteral("Backup #2"), QStringLiteral("Backup #3")}));
    const CFDictionaryRef media = m_burner->lastMediaInfo();
    QVERIFY(media);
    QCOMPARE(media->numberValue(kDRDeviceMediaSessionCountKey)->toInt64(), qint64(3));
    // Free space is the blank count less the next writable address. For example, an nwa of 500
    // would leave 359347 blocks.
    QCOMPARE(media->numberValue(kDRDeviceMediaBlocksFreeKey)->toInt64(), 359847 - toc.nwa);
    QVERIFY(!media->booleanValue(kDRDeviceMediaIsBlankKey)->value());
    // Not finalized, so the disc stays appendable after three sessions.
    QVERIFY(media->booleanValue(kDRDeviceMediaIsAppendableKey)->value());

    // The tree xorriso extracts maps each path to "dir" or to the MD5 of its content, and it
    // merges all three sessions. An empty virtual folder still shows up as a directory.
    const Tree tree = extract(m_image, m_dir.filePath(QStringLiteral("out")));
    const Tree expected{
        {"Photos", "dir"},
        {"Photos/2024", "dir"},
        {"Photos/2024/a.jpg", md5Of(QByteArray(70000, 'a'))},
        {"Photos/b.txt", md5Of("bee")},
        {"notes.txt", md5Of("first notes")},
        {"Roll 1", "dir"},
        {"Roll 1/c.bin", md5Of(QByteArray(5000, 'c'))},
        {"more.txt", md5Of("more")},
        {"notes.txt (2)", md5Of("second notes")},
        {"notes.txt (3)", md5Of("second notes")},
        {"Roll 1 (2)", "dir"},
    };
    QCOMPARE(tree, expected);
}

// A real burn comes first, so the image has bytes to compare. The TestOnly burn then reports Done
// but leaves every byte as it was and adds no session.
void TestDiscImageBurn::testBurnWritesNothing()
{
    const QString file = m_dir.filePath(QStringLiteral("t.txt"));
    QVERIFY(writeFile(file, "content"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Real"), {DRFile::createReal(QFileInfo(file))}));
    const QByteArray before = fileBytes(m_image);
    QVERIFY(!before.isEmpty());

    const QVector<CFDictionaryRef> statuses = burn(QStringLiteral("Test"), {DRFile::createReal(QFileInfo(file))}, BurnOption::TestOnly).statuses;
    QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
    QCOMPARE(fileBytes(m_image), before);
    QCOMPARE(readToc(m_image).sessions, 1);
}

void TestDiscImageBurn::everySessionCarriesItsChecksums_data()
{
    QTest::addColumn<bool>("verify");
    QTest::newRow("with verify") << true;
    QTest::newRow("without verify") << false;
}

// The session and file MD5s are recorded on every burn, so that the disc can
// be checked later; the read-back check runs (and is reported) only when asked.
void TestDiscImageBurn::everySessionCarriesItsChecksums()
{
    // Run once with Verify and once without. The MD5s must be on the disc either way.
    QFETCH(bool, verify);
    const QString file = m_dir.filePath(QStringLiteral("v.bin"));
    QVERIFY(writeFile(file, QByteArray(3 * 1024 * 1024, 'v')));
    const QVector<CFDictionaryRef> statuses =
        burn(QStringLiteral("Verified"), {DRFile::createReal(QFileInfo(file))}, verify ? BurnOption::Verify : BurnOptions()).statuses;
    QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
    QStringList states;
    for (const CFDictionaryRef& s : statuses)
        states.append(stateOf(s));
    // The first Verifying status, or -1 if there is none.
    const qsizetype verifying = states.indexOf(kDRStatusStateVerifying);
    if (verify) {
        // With verify on, checking comes after the last Finishing status, and the last Verifying
        // status reports 1.0.
        QVERIFY(verifying > states.lastIndexOf(kDRStatusStateFinishing));
        QCOMPARE(statuses.at(states.lastIndexOf(kDRStatusStateVerifying))->numberValue(kDRStatusPercentCompleteKey)->toDouble(), 1.0);
    } else {
        // Without verify, no Verifying status is sent at all.
        QCOMPARE(verifying, -1);
    }
    // xorriso finds the recorded MD5s and agrees with them.
    const QString session = xorriso({QStringLiteral("-md5"),
                                     QStringLiteral("on"),
                                     QStringLiteral("-indev"),
                                     m_image,
                                     QStringLiteral("-check_md5"),
                                     QStringLiteral("FAILURE"),
                                     QStringLiteral("--")});
    // The first call checks the checksum recorded for the session as a whole. The second, further
    // down, walks the files from the root against their recorded MD5s.
    QVERIFY2(session.contains(QLatin1String("Ok, session data match recorded md5.")), qPrintable(session));
    const QString files = xorriso({QStringLiteral("-md5"),
                                   QStringLiteral("on"),
                                   QStringLiteral("-indev"),
                                   m_image,
                                   QStringLiteral("-check_md5_r"),
                                   QStringLiteral("FAILURE"),
                                   QStringLiteral("/"),
                                   QStringLiteral("--")});
    QVERIFY2(files.contains(QLatin1String("File contents and their MD5 checksums match.")), qPrintable(files));
}

// A finalized image reports not appendable, a further burn ends with an error status, and the
// table of contents keeps one session. A new device object on the same file reads the same closed
// state back from the image.
void TestDiscImageBurn::finalizedDiscIsClosedAcrossRestarts()
{
    const QString file = m_dir.filePath(QStringLiteral("f.txt"));
    QVERIFY(writeFile(file, "final"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Closed"), {DRFile::createReal(QFileInfo(file))}, BurnOption::Finalize));
    QVERIFY(!m_burner->lastMediaInfo()->booleanValue(kDRDeviceMediaIsAppendableKey)->value());

    const QVector<CFDictionaryRef> refused = burn(QStringLiteral("More"), {DRFile::createReal(QFileInfo(file))}).statuses;
    QVERIFY(refused.last()->containsKey(kDRErrorStatusKey));
    QCOMPARE(readToc(m_image).sessions, 1);

    // A new device object on the same image, as after a restart.
    cleanup();
    auto again = IsoburnService::createImageDevice(m_image);
    const CFDictionaryRef media = again->Status()->dictionaryValue(kDRDeviceMediaInfoKey);
    QVERIFY(media);
    QVERIFY(!media->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
    QCOMPARE(media->numberValue(kDRDeviceMediaSessionCountKey)->toInt64(), qint64(1));
}

// A finalized, non-empty image is erased. The file shrinks to zero bytes, and the media reports
// blank and appendable again, with the blank free count and no sessions.
void TestDiscImageBurn::eraseMakesTheImageBlankAndShort()
{
    const QString file = m_dir.filePath(QStringLiteral("e.bin"));
    QVERIFY(writeFile(file, QByteArray(200000, 'e')));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Erase me"), {DRFile::createReal(QFileInfo(file))}, BurnOption::Finalize));
    // More than the 200000-byte source, so the size drop to zero after the erase cannot come from
    // an empty image.
    QVERIFY(QFileInfo(m_image).size() > 200000);

    const qsizetype first = m_burner->recorder().names.size();
    m_burner->cdr().Erase();
    // Waits for an erase notification that came after the erase began, and for the latest erase
    // notification to report Done.
    QTRY_VERIFY_WITH_TIMEOUT(m_burner->recorder().names.mid(first).contains(kDREraseStatusChangedNotification)
                                 && stateOf(m_burner->recorder().infos.at(m_burner->recorder().names.lastIndexOf(kDREraseStatusChangedNotification)))
                                     == kDRStatusStateDone,
                             20000);
    // Processes events for 50 ms before the file size and the last media info are read.
    QTest::qWait(50);
    QCOMPARE(QFileInfo(m_image).size(), qint64(0));
    const CFDictionaryRef media = m_burner->lastMediaInfo();
    QVERIFY(media->booleanValue(kDRDeviceMediaIsBlankKey)->value());
    QVERIFY(media->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
    QCOMPARE(media->numberValue(kDRDeviceMediaBlocksFreeKey)->toInt64(), qint64(359847));
    QCOMPARE(media->numberValue(kDRDeviceMediaSessionCountKey)->toInt64(), qint64(0));
}

// A small session is burned, then a sparse file larger than the disc. The second burn must end
// with InsufficientSpace and a message, leave the image bytes unchanged, and leave the small file
// readable.
void TestDiscImageBurn::sessionThatDoesNotFitIsRefusedBeforeWriting()
{
    const QString small = m_dir.filePath(QStringLiteral("small.txt"));
    QVERIFY(writeFile(small, "small"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Fits"), {DRFile::createReal(QFileInfo(small))}));
    const QByteArray before = fileBytes(m_image);

    // A sparse file larger than the disc: refused before a byte is read.
    const QString big = m_dir.filePath(QStringLiteral("big.bin"));
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // resize makes a sparse file of 800000000 bytes without writing data, so its size is large
    // while the test stays fast.
    QVERIFY(f.resize(qint64(800) * 1000 * 1000));
    f.close();
    const QVector<CFDictionaryRef> statuses = burn(QStringLiteral("Too big"), {DRFile::createReal(QFileInfo(big))}).statuses;
    const CFDictionaryRef error = statuses.last()->dictionaryValue(kDRErrorStatusKey);
    QVERIFY(error);
    QCOMPARE(error->numberValue(kDRErrorStatusErrorKey)->toInt64(), qint64(static_cast<qint32>(DRError::InsufficientSpace)));
    QVERIFY(!error->stringValue(kDRErrorStatusErrorStringKey)->value().isEmpty());
    QCOMPARE(fileBytes(m_image), before);
    QCOMPARE(extract(m_image, m_dir.filePath(QStringLiteral("out"))).value("small.txt"), md5Of("small"));
}

// The item is created while its source exists, and the file is removed before the burn. The error
// text must contain the path, and no session may be written.
void TestDiscImageBurn::missingSourceFailsNamingIt()
{
    const QString gone = m_dir.filePath(QStringLiteral("gone.txt"));
    QVERIFY(writeFile(gone, "soon gone"));
    DRFileRef item = DRFile::createReal(QFileInfo(gone));
    QFile::remove(gone);
    const QVector<CFDictionaryRef> statuses = burn(QStringLiteral("Missing"), {item}).statuses;
    const CFDictionaryRef error = statuses.last()->dictionaryValue(kDRErrorStatusKey);
    QVERIFY(error);
    QVERIFY(error->stringValue(kDRErrorStatusErrorStringKey)->value().contains(gone));
    // The image was removed in init, so it must still show no sessions.
    QCOMPARE(readToc(m_image).sessions, 0);
}

void TestDiscImageBurn::sourceVanishingDuringTheWriteFailsNamingIt()
{
    const QString small = m_dir.filePath(QStringLiteral("keep.txt"));
    QVERIFY(writeFile(small, "keep"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Keep"), {DRFile::createReal(QFileInfo(small))}));
    const qint64 sizeBefore = QFileInfo(m_image).size();

    // The folder is listed when the session is prepared; its last file is
    // removed once writing has begun, while the large file before it is
    // still being written. libisofs would fill it with zeros and call the
    // write good.
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    // The a_ and z_ prefixes put the big file first and the victim last by name.
    QFile big(folder + QStringLiteral("/a_big.bin"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // A sparse 150 MiB file gives the write a long stretch to work through before it reaches the
    // victim.
    QVERIFY(big.resize(qint64(150) * 1024 * 1024));
    big.close();
    const QString victim = folder + QStringLiteral("/z_last.txt");
    QVERIFY(writeFile(victim, "vanishing"));

    // Deletes the victim as soon as a SessionOpen status arrives, that is, after the folder was
    // listed while the session was prepared.
    CallbackRecorder remover;
    remover.onCall = [&victim](const QString&, const CFDictionaryRef& info) {
        if (stateOf(info) == kDRStatusStateSessionOpen)
            QFile::remove(victim);
    };
    // Registered on the burner's CCDR next to its recorder, and unregistered right after the burn,
    // before this stack object goes away.
    m_burner->cdr().RegisterForCallback(&remover);
    const QVector<CFDictionaryRef> statuses = burn(QStringLiteral("Vanishing"), {DRFolder::createReal(QFileInfo(folder))}).statuses;
    m_burner->cdr().UnRegisterForCallback(&remover);
    QVERIFY(!QFileInfo::exists(victim));

    const CFDictionaryRef error = statuses.last()->dictionaryValue(kDRErrorStatusKey);
    QVERIFY2(error, "a session with a vanished file was reported good");
    // The session must fail with SourceUnreadable and name the vanished file, instead of carrying
    // a file filled with zeros.
    QCOMPARE(error->numberValue(kDRErrorStatusErrorKey)->toInt64(), qint64(static_cast<qint32>(DRError::SourceUnreadable)));
    QVERIFY2(error->stringValue(kDRErrorStatusErrorStringKey)->value().contains(victim), qPrintable(error->stringValue(kDRErrorStatusErrorStringKey)->value()));
    // The earlier session is still the disc's last one.
    const Toc toc = readToc(m_image);
    QCOMPARE(toc.sessions, 1);
    QCOMPARE(toc.volumeIds, QStringList{QStringLiteral("Keep")});
    // The image may have grown during the failed write, but its table of contents still ends with
    // the first session.
    QVERIFY(QFileInfo(m_image).size() >= sizeBefore);
}

// Another program, xorriso, appends a session to the image while this burner holds it. A device
// status change must follow, showing one session and no longer blank.
void TestDiscImageBurn::statusChangesAreNoticedWhileHeld()
{
    // Another program appends a session to the image we hold.
    const QString file = m_dir.filePath(QStringLiteral("outside.txt"));
    QVERIFY(writeFile(file, "from outside"));
    const qsizetype first = m_burner->recorder().names.size();
    const QString out = xorriso(
        {QStringLiteral("-dev"), m_image, QStringLiteral("-volid"), QStringLiteral("Outside"), QStringLiteral("-map"), file, QStringLiteral("/outside.txt")});
    // xorriso's session is on the image before the test waits for the notification about it.
    QCOMPARE(readToc(m_image).sessions, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_burner->recorder().names.mid(first).contains(kDRDeviceStatusChangedNotification), 30000);
    const CFDictionaryRef media = m_burner->lastMediaInfo();
    QCOMPARE(media->numberValue(kDRDeviceMediaSessionCountKey)->toInt64(), qint64(1));
    QVERIFY(!media->booleanValue(kDRDeviceMediaIsBlankKey)->value());
}

// A second device object on the same image is refused with DeviceAccess and shows the reason in
// its info. Once the burner lets go, the second one gets the image, and the burner's burn then
// fails with the shown code and writes nothing. After the other releases, BurnRetry succeeds.
void TestDiscImageBurn::imageHeldElsewhereIsRefusedWithTheRetryCode()
{
    // Another holder of the same image (as another program would be).
    auto other = IsoburnService::createImageDevice(m_image);
    QCOMPARE(other->AcquireExclusiveAccess(), static_cast<int>(DRError::DeviceAccess));
    // The reason reaches the burner's info (and so its information sheet).
    const CFStringRef why = other->Info()->stringValue(kKestrowDeviceAccessProblemKey);
    QVERIFY(why);
    QCOMPARE(why->value(), QStringLiteral("The disc image \"%1\" is in use by another program.").arg(m_image));

    const QString file = m_dir.filePath(QStringLiteral("x.txt"));
    QVERIFY(writeFile(file, "x"));
    // Gives back the burner's hold, so the other device's next acquire can take the image.
    m_burner->cdr().ReleaseExclusiveAccess();
    QCOMPARE(other->AcquireExclusiveAccess(), 0);
    // The reason is removed from the info once the acquire succeeds.
    QVERIFY(!other->Info()->containsKey(kKestrowDeviceAccessProblemKey));
    const QVector<CFDictionaryRef> statuses = burn(QStringLiteral("Busy"), {DRFile::createReal(QFileInfo(file))}).statuses;
    const CFDictionaryRef error = statuses.last()->dictionaryValue(kDRErrorStatusKey);
    QVERIFY(error);
    QCOMPARE(error->numberValue(kDRErrorStatusErrorKey)->toInt64(), qint64(static_cast<qint32>(0x80020021u)));
    // The failed burn wrote nothing, so the image stays at zero bytes.
    QCOMPARE(QFileInfo(m_image).size(), qint64(0));
    // A refused acquire is held all the same (waiting for the image), as
    // CCDR counts it: one release per acquire.
    other->ReleaseExclusiveAccess();
    other->ReleaseExclusiveAccess();

    // Once free again, the same burn goes through.
    m_burner->cdr().BurnRetry();
    // The failed burn's last status had an error rather than Done, so only the retry's Done can
    // satisfy this wait.
    QTRY_VERIFY_WITH_TIMEOUT(stateOf(m_burner->recorder().infos.at(m_burner->recorder().names.lastIndexOf(kDRBurnStatusChangedNotification)))
                                 == kDRStatusStateDone,
                             20000);
    QCOMPARE(readToc(m_image).sessions, 1);
}

// A kept session, then a large burn aborted at once. The last burn status must carry an error, and
// the earlier session and its file must stay intact.
void TestDiscImageBurn::abortLeavesEarlierSessionsIntact()
{
    const QString small = m_dir.filePath(QStringLiteral("keep.txt"));
    QVERIFY(writeFile(small, "keep"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Keep"), {DRFile::createReal(QFileInfo(small))}));

    const QString big = m_dir.filePath(QStringLiteral("big.bin"));
    // Real 64 MiB of content, so the burn still has data to write when Abort follows.
    QVERIFY(writeFile(big, QByteArray(64 * 1024 * 1024, 'b')));
    m_burner->cdr().ClearItems();
    m_burner->cdr().AddItem(QFileInfo(big));
    const qsizetype first = m_burner->recorder().names.size();
    // Called on the CCDR directly, not through the helper that waits, so Abort can be issued while
    // the burn is running.
    m_burner->cdr().Burn(1, false, false, false, false);
    m_burner->cdr().Abort();
    // A burn notification from this burn, at or after first, must be an ending status before the
    // test goes on.
    QTRY_VERIFY_WITH_TIMEOUT(m_burner->recorder().names.lastIndexOf(kDRBurnStatusChangedNotification) >= first
                                 && ended({m_burner->recorder().infos.at(m_burner->recorder().names.lastIndexOf(kDRBurnStatusChangedNotification))}),
                             20000);
    const CFDictionaryRef last = m_burner->recorder().infos.at(m_burner->recorder().names.lastIndexOf(kDRBurnStatusChangedNotification));
    QVERIFY(last->containsKey(kDRErrorStatusKey));
    // The aborted burn adds no session: the table of contents still shows only the first one.
    QCOMPARE(readToc(m_image).sessions, 1);
    QCOMPARE(extract(m_image, m_dir.filePath(QStringLiteral("out"))).value("keep.txt"), md5Of("keep"));
}

QTEST_GUILESS_MAIN(TestDiscImageBurn)
#include "tst_discimageburn.moc"
