// End to end through the main window on the real disc-image burner: files
// and a folder dropped on the burn list the way a file manager drops them,
// a volume name with its running number, Burn, the settings sheet, the
// finished window; the image read back with xorriso. Then a second list as a
// second session, and an erase that leaves the image blank.
// The image lives in the test's private documents folder.

#include "support/burnend.h"
#include "support/filedrop.h"
#include "support/modalanswer.h"
#include "support/xorrisoimage.h"

#include "base/usermessage.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "dialogs/burnstatuswindow.h"
#include "dialogs/warningdialog.h"
#include "isoburn/isoburnservice.h"
#include "mainwindow/window1.h"
#include "settings/xmlmodule.h"
#include "volumeindex/databasemodule.h"
#include "volumeindex/volumenamepopup.h"
#include "widgets/globalpictures.h"
#include "widgets/popupmenu.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace
{

const QString ImageBurner = u"Internal Kestrow Disc Image via File"_s;

// Bytes that look random, the same for the same size.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(static_cast<quint32>(size));
    for (char& c : bytes)
        c = static_cast<char>(gen.bounded(256));
    return bytes;
}

} // namespace

class TestBurnWorkflowE2E : public QObject
{
    Q_OBJECT

    std::unique_ptr<Window1> m_window;
    QTemporaryDir m_sources;
    QTemporaryDir m_read;
    QStringList m_messages;
    QString m_image;
    // What every burn so far put on the disc, by path in the image.
    Tree m_expected;

    // Drops the paths on the burn list's viewport: enter, move, drop.
    [[nodiscard]] bool drop(const QStringList& paths, QString& why) { return dropFiles(m_window->ListBox1->viewport(), paths, why); }

    // Adds the source tree below `from` (relative paths) to what the disc must hold.
    void expect(const QString& from)
    {
        const QFileInfo info(from);
        const QByteArray name = QFile::encodeName(info.fileName());
        if (info.isDir()) {
            m_expected.insert(name, "dir");
            const Tree below = treeOf(from);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                m_expected.insert(name + '/' + it.key(), it.value());
        } else {
            QFile f(from);
            QVERIFY(f.open(QIODevice::ReadOnly));
            m_expected.insert(name, md5Of(f.readAll()));
        }
    }

    void burnTheList(const QString& expectedName)
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window->BurnButton->isEnabled(), 30000);
        // The running number's item, chosen as the user chooses it.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->DatabasePopup->count() > 2 ? m_window->DatabasePopup->itemText(2) : QString(),
                                  expectedName.section(u' ', -1),
                                  30000);
        m_window->DatabasePopup->setCurrentIndex(2);
        QCOMPARE(m_window->volumeNamePopup()->ComposedVolumeName(), expectedName);

        bool confirmed = false;
        ModalAnswer answer([&confirmed](QWidget* modal) {
            if (auto* sheet = qobject_cast<BurnSettingsWindow*>(modal)) {
                confirmed = true;
                sheet->OKButton->click();
            }
        });
        m_window->BurnButton->click();
        QVERIFY(confirmed);
        QVERIFY(m_window->Burning);
        QString error;
        QVERIFY2(waitForBurnWindow(error), qPrintable(error));
        QVERIFY(!m_window->StatusWindow);
        QVERIFY(!m_window->Burning);
        BurnFinishedWindow::current()->PushButton1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!BurnFinishedWindow::current(), 30000);
    }

    void verifyDisc(int sessions, const QString& volumeId)
    {
        const Toc toc = readToc(m_image);
        QCOMPARE(toc.sessions, sessions);
        QCOMPARE(toc.volumeIds.size(), sessions);
        QCOMPARE(toc.volumeIds.last(), volumeId);
        QCOMPARE(toc.volumeId, volumeId);
        const QString into = m_read.filePath(volumeId);
        QCOMPARE(extract(m_image, into), m_expected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!haveXorriso())
            QSKIP("xorriso is needed to read the image back");
        Globals::BuildPictures();
        UserMessage::setHandler([this](const QString& text) {
            m_messages << text;
        });
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        m_image = IsoburnService::imagePath();
        QVERIFY2(m_image.startsWith(QDir::homePath()), "the image must be in the test's own home");
        QFile::remove(m_image);

        QVERIFY(writeFile(m_sources.filePath(u"first/Photos/2026/beach.jpg"_s), noise(150000)));
        QVERIFY(writeFile(m_sources.filePath(u"first/Photos/2026/empty.txt"_s), noise(0)));
        QVERIFY(writeFile(m_sources.filePath(u"first/Photos/notes.txt"_s), noise(4321)));
        QVERIFY(writeFile(m_sources.filePath(u"first/letter.odt"_s), noise(70000)));
        QVERIFY(writeFile(m_sources.filePath(u"second/Music/song.ogg"_s), noise(200000)));
        QVERIFY(writeFile(m_sources.filePath(u"second/budget.ods"_s), noise(9000)));

        m_window = std::make_unique<Window1>();
        m_window->Open();
        QVERIFY(Globals::SetupPopup(m_window->DevicePopup, ImageBurner));
        QVERIFY(m_window->SelectedDevice);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->MediaAvailable, 30000);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
    }

    void firstBurn()
    {
        QString why;
        QVERIFY2(drop({m_sources.filePath(u"first/Photos"_s), m_sources.filePath(u"first/letter.odt"_s)}, why), qPrintable(why));
        QCOMPARE(m_window->ListBox1->count(), 2);
        expect(m_sources.filePath(u"first/Photos"_s));
        expect(m_sources.filePath(u"first/letter.odt"_s));

        m_window->VolumeNameField->selectAll();
        QTest::keyClicks(m_window->VolumeNameField, u"Backup"_s);
        QCOMPARE(m_window->VolumeNameField->text(), u"Backup"_s);

        burnTheList(u"Backup #1"_s);
        verifyDisc(1, u"Backup #1"_s);
        QCOMPARE(DatabaseModule::GetVolumeIndex(u"Backup"_s), u"2"_s);
        QVERIFY(m_messages.isEmpty());
    }

    void secondBurn()
    {
        m_window->ListBox1->ClearAll();
        QString why;
        QVERIFY2(drop({m_sources.filePath(u"second/Music"_s), m_sources.filePath(u"second/budget.ods"_s)}, why), qPrintable(why));
        QCOMPARE(m_window->ListBox1->count(), 2);
        expect(m_sources.filePath(u"second/Music"_s));
        expect(m_sources.filePath(u"second/budget.ods"_s));

        // The popup was rebuilt after the first burn and keeps the number's item.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->DatabasePopup->currentText(), u"#2"_s, 30000);
        burnTheList(u"Backup #2"_s);
        // The newest session shows every file ever burned.
        verifyDisc(2, u"Backup #2"_s);
        QCOMPARE(DatabaseModule::GetVolumeIndex(u"Backup"_s), u"3"_s);
        QVERIFY(m_messages.isEmpty());
    }

    void erase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window->EraseButton->isEnabled(), 30000);
        bool warned = false;
        ModalAnswer answer([&warned](QWidget* modal) {
            if (auto* warning = qobject_cast<WarningDialog*>(modal)) {
                warned = true;
                warning->PushButton1->click();
            }
        });
        m_window->EraseButton->click();
        QVERIFY(warned);
        QString error;
        QVERIFY2(waitForBurnWindow(error), qPrintable(error));
        QVERIFY(!m_window->StatusWindow);
        BurnFinishedWindow::current()->PushButton1->click();

        // Blank again: the disc reports no session and its whole space free.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaSessionCount, 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaBlocksAvailable, 359847.0, 30000);
        QStringList lines;
        for (const auto& line : m_window->CanvasLines())
            lines << line.text;
        QCOMPARE(lines, (QStringList{u"736.97m"_s, u"Free"_s, u"0 sessions"_s}));
        QVERIFY(readToc(m_image).volumeIds.isEmpty());
        QVERIFY(m_messages.isEmpty());
    }
};

QTEST_MAIN(TestBurnWorkflowE2E)
#include "tst_burnworkflow_e2e.moc"
