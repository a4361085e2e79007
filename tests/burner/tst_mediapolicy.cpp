// The media policy over every kind of disc libburn writes, with the facts a
// drive reports for it as libburn's burn_disc_get_multi_caps and
// burn_disc_get_formats answer (the simulated drive's discFor): what the
// disc picture shows, whether Burn, Test, Erase and appending are allowed,
// how an erase is done, and the exact refusal texts.

#include "isoburn/mediapolicy.h"
#include "recording/drconstants.h"
#include "simulateddrive.h"

#include <QTest>

// Registering the erase enum as a metatype lets addColumn<Erase>, QFETCH and QTEST carry it inside
// the QVariant-based test table; without it the Erase column would not build.
Q_DECLARE_METATYPE(MediaPolicy::Erase)

class TestMediaPolicy : public QObject
{
    Q_OBJECT

    using Status = DiscFacts::Status;
    using Erase = MediaPolicy::Erase;

private Q_SLOTS:
    // Each row gives the disc facts first (profile, status, unformatted, incremental), then the
    // expected policy; values must be streamed in exactly column order and type, or QTest fails
    // the row at run time.
    void policy_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("unformatted");
        QTest::addColumn<bool>("incremental"); // the drive offers feature 21h
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("erasable");
        QTest::addColumn<Erase>("erase");
        QTest::addColumn<bool>("format");
        // True only in the CD-R and CD-RW rows below.
        QTest::addColumn<bool>("padding");
        QTest::addColumn<QString>("oneSession"); // why only one session, or empty

        // The status columns hold ints, so the enum values are cast here and cast back to Status
        // in policy() and nothingToWrite().
        const int blank = static_cast<int>(Status::Blank);
        const int appendable = static_cast<int>(Status::Appendable);
        const int full = static_cast<int>(Status::Full);
        using S = SimulatedDrive;
        // clang-format off
        QTest::newRow("CD-R blank") << int(S::CDR) << blank << false << true << kDRDeviceMediaTypeCDR << true << true << true << false << Erase::None << false << true << QString();
        QTest::newRow("CD-R appendable") << int(S::CDR) << appendable << false << true << kDRDeviceMediaTypeCDR << true << true << true << false << Erase::None << false << true << QString();
        // A closed CD-R is not writable, so policy() returns before checking refusal texts for it.
        QTest::newRow("CD-R closed") << int(S::CDR) << full << false << true << kDRDeviceMediaTypeCDR << false << false << false << false << Erase::None << false << true << QString();
        QTest::newRow("CD-RW blank") << int(S::CDRW) << blank << false << true << kDRDeviceMediaTypeCDRW << true << true << true << false << Erase::Fast << false << true << QString();
        // Not writable yet still erasable with a fast erase: erasing and writing are decided
        // separately.
        QTest::newRow("CD-RW closed") << int(S::CDRW) << full << false << true << kDRDeviceMediaTypeCDRW << false << false << false << true << Erase::Fast << false << true << QString();
        QTest::newRow("DVD-R blank") << int(S::DVDR) << blank << false << true << kDRDeviceMediaTypeDVDR << true << true << true << false << Erase::None << false << false << QString();
        // Differs from the row above only in the incremental flag, which drops append and gives a
        // one-session reason while a test burn stays allowed.
        QTest::newRow("DVD-R, drive without incremental streaming") << int(S::DVDR) << blank << false << false << kDRDeviceMediaTypeDVDR << true << false << true << false << Erase::None << false << false << kKestrowOneSessionNoIncremental;
        // A dual-layer DVD-R reports the same media type as a DVD-R; only the one-session reason
        // tells them apart.
        QTest::newRow("DVD-R DL blank") << int(S::DVDRDL) << blank << false << true << kDRDeviceMediaTypeDVDR << true << false << true << false << Erase::None << false << false << kKestrowOneSessionDualLayer;
        QTest::newRow("DVD-RW sequential blank") << int(S::DVDRWSequential) << blank << false << true << kDRDeviceMediaTypeDVDRW << true << true << true << false << Erase::Full << false << false << QString();
        QTest::newRow("DVD-RW sequential closed") << int(S::DVDRWSequential) << full << false << true << kDRDeviceMediaTypeDVDRW << false << false << false << true << Erase::Full << false << false << QString();
        // Restricted overwrite is given as appendable status; it allows append and erase but no
        // test burn.
        QTest::newRow("DVD-RW restricted overwrite") << int(S::DVDRWRestricted) << appendable << false << true << kDRDeviceMediaTypeDVDRW << true << true << false << true << Erase::Fast << false << false << QString();
        QTest::newRow("DVD+R blank") << int(S::DVDPlusR) << blank << false << true << kDRDeviceMediaTypeDVDPlusR << true << true << false << false << Erase::None << false << false << QString();
        QTest::newRow("DVD+RW formatted blank") << int(S::DVDPlusRW) << blank << false << true << kDRDeviceMediaTypeDVDPlusRW << true << true << false << false << Erase::Fast << false << false << QString();
        // Differs from the formatted DVD+RW row only in unformatted, which makes it erasable by
        // Format and asks for a format before writing.
        QTest::newRow("DVD+RW unformatted") << int(S::DVDPlusRW) << blank << true << true << kDRDeviceMediaTypeDVDPlusRW << true << true << false << true << Erase::Format << true << false << QString();
        QTest::newRow("DVD-RAM written") << int(S::DVDRAM) << appendable << false << true << kDRDeviceMediaTypeDVDRAM << true << true << false << true << Erase::Fast << false << false << QString();
        QTest::newRow("BD-R blank") << int(S::BDR) << blank << false << true << kDRDeviceMediaTypeBDR << true << true << false << false << Erase::None << false << false << QString();
        QTest::newRow("BD-R closed") << int(S::BDR) << full << false << true << kDRDeviceMediaTypeBDR << false << false << false << false << Erase::None << false << false << QString();
        QTest::newRow("BD-RE formatted written") << int(S::BDRE) << appendable << false << true << kDRDeviceMediaTypeBDRE << true << true << false << true << Erase::Fast << false << false << QString();
        QTest::newRow("BD-RE unformatted") << int(S::BDRE) << blank << true << true << kDRDeviceMediaTypeBDRE << true << true << false << true << Erase::Format << true << false << QString();
        // clang-format on
    }
    // Builds the disc the simulated drive would describe, lets MediaPolicy::decide turn its facts
    // into a policy, and compares every field with the row.
    void policy()
    {
        QFETCH(int, profile);
        QFETCH(int, status);
        QFETCH(bool, unformatted);
        QFETCH(bool, incremental);
        const SimulatedDrive::Disc disc = SimulatedDrive::discFor(profile, static_cast<Status>(status), unformatted, incremental);
        const MediaPolicy p = MediaPolicy::decide(disc.facts);
        // QTEST fetches the named column and compares it with the field, so each field's type must
        // match its column's type.
        QTEST(p.mediaType, "mediaType");
        QTEST(p.writable, "writable");
        QTEST(p.appendAllowed, "append");
        QTEST(p.testAllowed, "test");
        QTEST(p.erasable, "erasable");
        QTEST(p.erase, "erase");
        QTEST(p.formatBeforeWrite, "format");
        QTEST(p.cdPadding, "padding");
        QTEST(p.oneSessionReason, "oneSession");

        // The refusals follow from the same decisions, with the exact texts.
        QFETCH(bool, append);
        QFETCH(bool, test);
        QFETCH(bool, writable);
        // Rows with writable false stop here; their refusal texts are not checked.
        if (!writable)
            return;
        // A writable disc refuses nothing when neither flag is set; the first flag brings the
        // Finalize refusal when append is false (as in the dual-layer row), the second the test
        // refusal when test is false (as in the DVD+R rows).
        QCOMPARE(p.refusal(false, false), QString());
        QCOMPARE(p.refusal(true, false), append ? QString() : QStringLiteral("This disc can take only one session: tick Finalize"));
        QCOMPARE(p.refusal(false, true), test ? QString() : QStringLiteral("This disc cannot run a test burn"));
    }

    // A disc left damaged by an interrupted write takes nothing more, even
    // though libburn still calls it appendable; a rewritable one can still
    // be erased.
    void damagedTrack_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("erasable");
        QTest::newRow("CD-R") << int(SimulatedDrive::CDR) << false;
        QTest::newRow("DVD+R") << int(SimulatedDrive::DVDPlusR) << false;
        QTest::newRow("CD-RW") << int(SimulatedDrive::CDRW) << true;
        QTest::newRow("DVD-RW sequential") << int(SimulatedDrive::DVDRWSequential) << true;
    }
    void damagedTrack()
    {
        QFETCH(int, profile);
        // Every row starts from an appendable disc, the case libburn would still allow writing to.
        SimulatedDrive::Disc disc = SimulatedDrive::discFor(profile, Status::Appendable);
        // Setting damaged must outweigh the appendable status; the policy is expected to flag it
        // and refuse writing and appending.
        disc.facts.damaged = 3;
        const MediaPolicy p = MediaPolicy::decide(disc.facts);
        QVERIFY(p.damaged);
        QVERIFY(!p.writable);
        QVERIFY(!p.appendAllowed);
        // Only the rewritable rows stay erasable, so an erase remains the way back for a damaged
        // rewritable disc.
        QTEST(p.erasable, "erasable");
    }

    // No disc, a read-only disc: nothing at all is allowed.
    void nothingToWrite_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<int>("status");
        // Profile 0 with Empty status stands for an empty drive.
        QTest::newRow("no disc") << 0 << static_cast<int>(Status::Empty);
        QTest::newRow("CD-ROM") << 0x08 << static_cast<int>(Status::Full);
        QTest::newRow("DVD-ROM") << 0x10 << static_cast<int>(Status::Full);
        QTest::newRow("BD-ROM") << 0x40 << static_cast<int>(Status::Full);
    }
    void nothingToWrite()
    {
        QFETCH(int, profile);
        QFETCH(int, status);
        // Facts are built by hand rather than through SimulatedDrive; only profile and status are
        // set, the rest keep DiscFacts' defaults.
        DiscFacts f;
        f.profile = profile;
        f.status = static_cast<Status>(status);
        const MediaPolicy p = MediaPolicy::decide(f);
        QVERIFY(!p.writable);
        QVERIFY(!p.erasable);
        // Erase must be None as well, not just erasable false, so no erase method is offered for
        // these discs.
        QCOMPARE(p.erase, Erase::None);
    }
};

// The test needs no GUI, so it runs under a core application.
QTEST_GUILESS_MAIN(TestMediaPolicy)
#include "tst_mediapolicy.moc"
