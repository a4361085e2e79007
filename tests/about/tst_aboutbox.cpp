// The About window: one instance however often it is asked for, its texts
// and bounds, its place in the middle of the screen, the link that opens the
// home page once, by mouse or keyboard, and File > Close and Quit with their
// shortcuts.

#include "about/aboutbox.h"
#include "widgets/cresizecanvas.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Each test shows the About window through ShowShared. cleanup closes it and waits until
// SharedInstance answers null, so every test starts with no About window. oneWindowWhenShownTwice
// checks that the next ShowShared then makes a new one.
class TestAboutBox : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Stands in for the web browser.
    void openUrl(const QUrl& url) { m_opened << url; }

private:
    // URLs handed to openUrl, in the order they were opened. init empties the list before each
    // test, so counts and comparisons cover only the current test.
    QList<QUrl> m_opened;
    // A local file address, so opening it goes through the "file" scheme handler that initTestCase
    // points at openUrl, not through a real browser.
    const QUrl m_homepage = QUrl::fromLocalFile(QStringLiteral("/opt/kestrow/manual.html"));

    // Only visible AboutBox windows are counted, so a window that has been closed but still exists
    // is left out.
    static int aboutWindows()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<AboutBox*>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Globals::BuildPictures();
        // From here on, QDesktopServices calls this object's openUrl slot, found by name, for
        // every file URL that is opened. cleanupTestCase removes the handler.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init() { m_opened.clear(); }
    void cleanup()
    {
        if (AboutBox* box = AboutBox::SharedInstance())
            box->close();
        // SharedInstance need not be null right after close, so this retries for up to 30 seconds
        // instead of checking once.
        QTRY_VERIFY_WITH_TIMEOUT(!AboutBox::SharedInstance(), 30000);
    }

    void oneWindowWhenShownTwice()
    {
        AboutBox* first = AboutBox::ShowShared(m_homepage);
        QVERIFY(first);
        // A second request while the window is shown answers the same pointer instead of making
        // another window.
        QCOMPARE(AboutBox::ShowShared(m_homepage), first);
        QCOMPARE(aboutWindows(), 1);
        // Closed, the next showing makes a new window.
        first->close();
        QTRY_VERIFY_WITH_TIMEOUT(!AboutBox::SharedInstance(), 30000);
        QVERIFY(AboutBox::ShowShared(m_homepage));
        QCOMPARE(aboutWindows(), 1);
    }

    void texts()
    {
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        QCOMPARE(box->windowTitle(), QStringLiteral("About: Kestrow"));
        QCOMPARE(box->StaticText1->text(), QStringLiteral("Kestrow"));
        QCOMPARE(box->StaticText1->font().pixelSize(), 16);
        QCOMPARE(box->VersionText->text(), QStringLiteral("version: 4.0"));
        QCOMPARE(box->VersionText->font().pixelSize(), 10);
        // The link reads as what it opens; the address is its tool tip.
        QCOMPARE(box->StaticText2->text(), QStringLiteral("Kestrow Manual"));
        // The tool tip is the local path of m_homepage, not its file: URL.
        QCOMPARE(box->Canvas1->toolTip(), QStringLiteral("/opt/kestrow/manual.html"));
        QCOMPARE(box->Canvas1->accessibleName(), QStringLiteral("Kestrow Manual"));
        QCOMPARE(box->StaticText2->font().pixelSize(), 12);
        QVERIFY(box->StaticText2->font().underline());
        QCOMPARE(box->StaticText2->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(box->Canvas1->cursor().shape(), Qt::PointingHandCursor);
        // The disc icon is drawn into its 64-pixel canvas.
        const QImage icon = box->CResizeCanvas1->grab().toImage();
        QCOMPARE(icon.size(), QSize(64, 64));
        // Pixel (32, 5) lies near the top middle of the 64 by 64 canvas. A colour other than the
        // window background shows that something was painted there.
        QVERIFY(icon.pixelColor(32, 5) != box->palette().color(QPalette::Window));
    }

    // The expected geometry of each child in the box's coordinates. bounds looks each child up by
    // object name, so renaming a control breaks its row.
    void bounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("CResizeCanvas1") << QStringLiteral("CResizeCanvas1") << QRect(118, 9, 64, 64);
        QTest::newRow("StaticText1") << QStringLiteral("StaticText1") << QRect(20, 77, 260, 20);
        QTest::newRow("VersionText") << QStringLiteral("VersionText") << QRect(20, 97, 260, 16);
        QTest::newRow("StaticText2") << QStringLiteral("StaticText2") << QRect(20, 147, 260, 20);
        // Canvas1 is the link's click area. It shares StaticText2's row (y 147, height 20) but
        // spans x 49 to 250, so the label's first 29 pixels lie outside it.
        QTest::newRow("Canvas1") << QStringLiteral("Canvas1") << QRect(49, 147, 202, 20);
    }
    void bounds()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        QCOMPARE(box->size(), QSize(300, 229));
        auto* control = box->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), bounds);
    }

    void centredOnTheMainScreen()
    {
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window is 300 by 229. Its left edge is half the screen width minus 150, and its top
        // is half the height minus 114 (229 / 2 in integer division). On a 1920 by 1080 screen at
        // the origin, that places it at (810, 426).
        QCOMPARE(box->geometry().topLeft(), screen.topLeft() + QPoint(screen.width() / 2 - 150, screen.height() / 2 - 229 / 2));
    }

    void theLinkOpensTheHomePageOnce()
    {
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        // (1, 10) and (201, 19) are near opposite corners of the 202 by 20 click area. Each click
        // must open the page exactly once.
        QTest::mouseClick(box->Canvas1, Qt::LeftButton, {}, QPoint(1, 10));
        QCOMPARE(m_opened, QList<QUrl>({m_homepage}));
        QTest::mouseClick(box->Canvas1, Qt::LeftButton, {}, QPoint(201, 19));
        QCOMPARE(m_opened.size(), 2);

        m_opened.clear();
        // None of these clicks may open anything: the window background, and the label at x 5. In
        // box coordinates that label point is x 25, left of Canvas1 at x 49.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(150, 120));
        QTest::mouseClick(box->StaticText2, Qt::LeftButton, {}, QPoint(5, 10)); // left of the click area
        QVERIFY(m_opened.isEmpty());
    }

    // However long the address, the link reads "Kestrow Manual", lies within
    // the click area and opens that address.
    void aLongAddressStillReadsAsTheManual()
    {
        const QUrl longAddress = QUrl::fromLocalFile(QStringLiteral("/home/someone/a/rather/deep/folder/of/the/installation/share/kestrow/manual.html"));
        AboutBox* box = AboutBox::ShowShared(longAddress);
        QCOMPARE(box->StaticText2->text(), QStringLiteral("Kestrow Manual"));
        // The text's width in the label's font must fit within the click area. A long address must
        // not widen or replace the text.
        QVERIFY(box->StaticText2->fontMetrics().horizontalAdvance(box->StaticText2->text()) <= box->Canvas1->width());
        QTest::mouseClick(box->Canvas1, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(m_opened, QList<QUrl>({longAddress}));
    }

    // Without a mouse: Tab reaches the link, Space and Return open it, other
    // keys do not.
    void theLinkOpensFromTheKeyboard()
    {
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        // Keyboard focus needs an active window. Tab must then reach Canvas1, which its
        // StrongFocus policy allows.
        QVERIFY(QTest::qWaitForWindowActive(box));
        QCOMPARE(box->Canvas1->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), box->Canvas1, 30000);
        // A key other than Space or Return must open nothing.
        QTest::keyClick(box->Canvas1, Qt::Key_A);
        QVERIFY(m_opened.isEmpty());
        QTest::keyClick(box->Canvas1, Qt::Key_Space);
        QTest::keyClick(box->Canvas1, Qt::Key_Return);
        QCOMPARE(m_opened, QList<QUrl>({m_homepage, m_homepage}));
    }

    void fileCloseClosesTheWindowInFront()
    {
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        // UpdateEnabledStates first disables FileClose and then raises EnableMenuItems. FileClose
        // being enabled afterwards shows that the About window in front enables it itself.
        Menu::shared()->UpdateEnabledStates();
        QVERIFY(Menu::shared()->FileClose()->isEnabled());
        Menu::shared()->FileClose()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!AboutBox::SharedInstance(), 30000);
    }

    // Ctrl+W closes the About window in front, Ctrl+Q asks to quit from it.
    void shortcutsWorkInTheWindow()
    {
        AboutBox* box = AboutBox::ShowShared(m_homepage);
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        // The spy counts triggers of the shared FileQuit action. Ctrl+Q in the About window must
        // trigger it exactly once.
        QSignalSpy quit(Menu::shared()->FileQuit(), &QAction::triggered);
        Menu::shared()->UpdateEnabledStates();
        QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
        // Ctrl+W goes through the window's own Close shortcut, which must close and remove the
        // shared instance.
        QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!AboutBox::SharedInstance(), 30000);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need, and runs every private slot as a
// test.
QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
