#pragma once

// What may be done with a disc, decided in one place from what libburn says
// about it: the media type shown, whether it takes a session now, whether a
// session may leave it open for more, whether a test burn can run, how it is
// erased, whether it must be formatted before the first write and whether a
// CD session gets padding. Pure functions: no library call is made here.
//
// The facts come from a grabbed drive (IsoburnDevice's status read): the
// profile and status, burn_disc_get_multi_caps (multi_session,
// might_simulate), burn_disc_get_formats and burn_disc_next_track_is_damaged.

#include <QString>

// What libburn reports about the disc in a grabbed drive.
struct DiscFacts {
    enum class Status {
        Empty, // no disc, not ready, or not grabbed
        Blank,
        Appendable,
        Full,
        Unsuitable // a disc libburn cannot write at all
    };
    enum class Format {
        None, // no format information (burn_disc_get_formats failed)
        Unformatted,
        Formatted,
        Unknown // libburn's "unknown", also quick-formatted unwritten DVD-RW
    };
    Status status = Status::Empty;
    int profile = 0; // MMC profile number, 0 when none
    // burn_disc_get_multi_caps(BURN_WRITE_NONE): whether a session may keep
    // the disc appendable, and whether a simulated write can run.
    bool multiSession = false;
    bool mightSimulate = false;
    Format format = Format::None;
    // burn_disc_next_track_is_damaged: bit0 damaged, bit1 not writable.
    int damaged = 0;

    bool operator==(const DiscFacts&) const = default;
};

class MediaPolicy
{
public:
    enum class Erase {
        None, // cannot be erased
        Fast, // fast blank (CD-RW), or invalidating the session on overwritable media
        Full, // full blank: sequential DVD-RW, which a fast blank leaves able to take one session only
        Format // format: unformatted BD-RE, DVD+RW, DVD-RAM
    };

    static MediaPolicy decide(const DiscFacts& facts);

    // The texts of a refused burn.
    static inline const QString OnlyOneSession = QStringLiteral("This disc can take only one session: tick Finalize");
    static inline const QString NoTestBurn = QStringLiteral("This disc cannot run a test burn");

    // Why a burn with these options cannot run on this disc, or empty.
    // appendable: the session leaves the disc open; testing: a simulated write.
    [[nodiscard]] QString refusal(bool appendable, bool testing) const;

    // A kDRDeviceMediaType... text.
    QString mediaType;
    // The disc takes a session now (possibly after formatting).
    bool writable = false;
    // A session may leave the disc open for further sessions.
    bool appendAllowed = false;
    // Where the disc takes a session now but not another one after it
    // (writable && !appendAllowed), why: a kKestrowOneSession... value;
    // empty otherwise.
    QString oneSessionReason;
    // A test burn (simulated write) can run on this disc.
    bool testAllowed = false;
    // How an erase is done, and whether there is anything to erase now.
    Erase erase = Erase::None;
    bool erasable = false;
    // The disc must be formatted before the first session is written.
    bool formatBeforeWrite = false;
    // A CD session gets 300 KiB of padding after its data.
    bool cdPadding = false;
    // The last track was left damaged by a failed or aborted write.
    bool damaged = false;
    // Overwritable media (DVD+RW, DVD-RAM, restricted overwrite DVD-RW,
    // BD-RE): libisoburn keeps their sessions itself.
    bool overwritable = false;

    // Padding after a CD session, in 2048-byte blocks (300 KiB), as counted
    // in the fit check.
    static constexpr int kCdPaddingBlocks = 150;
};
