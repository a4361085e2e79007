#include "isoburn/mediapolicy.h"

#include "recording/drconstants.h"

namespace
{
QString mediaTypeForProfile(int profile)
{
    switch (profile) {
    case 0x08:
        return kDRDeviceMediaTypeCDROM;
    case 0x09:
        return kDRDeviceMediaTypeCDR;
    case 0x0a:
        return kDRDeviceMediaTypeCDRW;
    case 0x10:
        return kDRDeviceMediaTypeDVDROM;
    case 0x11:
    case 0x15:
        return kDRDeviceMediaTypeDVDR;
    case 0x12:
        return kDRDeviceMediaTypeDVDRAM;
    case 0x13:
    case 0x14:
        return kDRDeviceMediaTypeDVDRW;
    case 0x1a:
        return kDRDeviceMediaTypeDVDPlusRW;
    case 0x1b:
    case 0x2b:
        return kDRDeviceMediaTypeDVDPlusR;
    case 0x40:
        return kDRDeviceMediaTypeBDROM;
    case 0x41:
    case 0x42:
        return kDRDeviceMediaTypeBDR;
    case 0x43:
        return kDRDeviceMediaTypeBDRE;
    default:
        return kDRDeviceMediaTypeUnknown;
    }
}

enum class Kind {
    ReadOnly,
    WriteOnce, // CD-R, DVD-R, DVD-R DL, DVD+R, DVD+R DL, BD-R
    CDRW,
    SequentialDVDRW,
    Overwritable // DVD-RAM, restricted overwrite DVD-RW, DVD+RW, BD-RE
};

Kind kindOf(int profile)
{
    switch (profile) {
    case 0x09:
    case 0x11:
    case 0x15:
    case 0x1b:
    case 0x2b:
    case 0x41:
    case 0x42:
        return Kind::WriteOnce;
    case 0x0a:
        return Kind::CDRW;
    case 0x14:
        return Kind::SequentialDVDRW;
    case 0x12:
    case 0x13:
    case 0x1a:
    case 0x43:
        return Kind::Overwritable;
    default:
        return Kind::ReadOnly;
    }
}
} // namespace

MediaPolicy MediaPolicy::decide(const DiscFacts& facts)
{
    MediaPolicy p;
    if (facts.status == DiscFacts::Status::Empty)
        return p;
    p.mediaType = mediaTypeForProfile(facts.profile);
    const Kind kind = kindOf(facts.profile);
    const bool open = facts.status == DiscFacts::Status::Blank || facts.status == DiscFacts::Status::Appendable;
    const bool cd = facts.profile == 0x09 || facts.profile == 0x0a;
    p.damaged = (facts.damaged & 1) != 0;
    // Bit1: the drive names no next writable address, nothing more goes on.
    const bool writableTrack = (facts.damaged & 2) == 0;

    switch (kind) {
    case Kind::ReadOnly:
        return p;
    case Kind::WriteOnce:
    case Kind::CDRW:
    case Kind::SequentialDVDRW:
        p.writable = open && writableTrack && !p.damaged;
        // libburn refuses burn_write_opts_set_multi on a DVD-R DL at all and
        // on a DVD-R/RW without incremental streaming; multi_caps says so.
        p.appendAllowed = p.writable && facts.multiSession;
        if (p.writable && !p.appendAllowed) {
            if (facts.profile == 0x15)
                p.oneSessionReason = kKestrowOneSessionDualLayer;
            else if (facts.profile == 0x11 || facts.profile == 0x14)
                p.oneSessionReason = kKestrowOneSessionNoIncremental;
            else
                p.oneSessionReason = kKestrowOneSessionClosingOnly;
        }
        // CD: the drive's own simulate bit; DVD-R/-RW: always; DVD+R and
        // BD-R: never. multi_caps answers for the profile.
        p.testAllowed = p.writable && facts.mightSimulate;
        p.cdPadding = cd;
        if (kind == Kind::CDRW) {
            p.erase = Erase::Fast;
            p.erasable = facts.status != DiscFacts::Status::Blank || p.damaged;
        } else if (kind == Kind::SequentialDVDRW) {
            // A fast blank leaves a DVD-RW able to take one closed session
            // only (DAO): every later appendable burn fails.
            p.erase = Erase::Full;
            p.erasable = facts.status != DiscFacts::Status::Blank || p.damaged;
        }
        return p;
    case Kind::Overwritable:
        p.overwritable = true;
        if (facts.format == DiscFacts::Format::Unformatted && facts.profile != 0x13) {
            // libburn writes nothing to unformatted BD-RE ("Media not
            // properly formatted"); it is formatted first, and so are a
            // DVD+RW and a DVD-RAM that say they are unformatted.
            p.formatBeforeWrite = true;
            p.writable = true;
            p.appendAllowed = true;
            p.erase = Erase::Format;
            p.erasable = true;
            return p;
        }
        p.writable = facts.status != DiscFacts::Status::Full && facts.status != DiscFacts::Status::Unsuitable;
        // libisoburn keeps sessions on these media itself.
        p.appendAllowed = p.writable;
        // multi_caps never offers a simulated write for these profiles.
        p.testAllowed = p.writable && facts.mightSimulate;
        p.erase = Erase::Fast;
        p.erasable = facts.status != DiscFacts::Status::Blank;
        return p;
    }
    return p;
}

QString MediaPolicy::refusal(bool appendable, bool testing) const
{
    if (testing && !testAllowed)
        return NoTestBurn;
    if (appendable && !appendAllowed)
        return OnlyOneSession;
    return QString();
}
