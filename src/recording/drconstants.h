#pragma once

// Texts of the disc recording layer: notification names, dictionary keys and
// values, burn property keys, speeds and error codes. Keys and values are
// compared as texts, so every producer and consumer uses these constants.

#include <QString>
#include <QtGlobal>

// Notification names.
inline const QString kDRDeviceStatusChangedNotification = QStringLiteral("DRDeviceStatusChangedNotification");
inline const QString kDRBurnStatusChangedNotification = QStringLiteral("DRBurnStatusChangedNotification");
inline const QString kDREraseStatusChangedNotification = QStringLiteral("DREraseStatusChangedNotification");

// Device info dictionary.
inline const QString kDRDeviceVendorNameKey = QStringLiteral("DRDeviceVendorNameKey");
inline const QString kDRDeviceProductNameKey = QStringLiteral("DRDeviceProductNameKey");
inline const QString kDRDeviceFirmwareRevisionKey = QStringLiteral("DRDeviceFirmwareRevisionKey");
inline const QString kDRDevicePhysicalInterconnectKey = QStringLiteral("DRDevicePhysicalInterconnectKey");
inline const QString kDRDevicePhysicalInterconnectATAPI = QStringLiteral("DRDevicePhysicalInterconnectATAPI");
inline const QString kDRDevicePhysicalInterconnectFireWire = QStringLiteral("DRDevicePhysicalInterconnectFireWire");
inline const QString kDRDevicePhysicalInterconnectSCSI = QStringLiteral("DRDevicePhysicalInterconnectSCSI");
inline const QString kDRDevicePhysicalInterconnectUSB = QStringLiteral("DRDevicePhysicalInterconnectUSB");
inline const QString kDRDevicePhysicalInterconnectLocationKey = QStringLiteral("DRDevicePhysicalInterconnectLocationKey");
inline const QString kDRDevicePhysicalInterconnectLocationInternal = QStringLiteral("DRDevicePhysicalInterconnectLocationInternal");
inline const QString kDRDevicePhysicalInterconnectLocationExternal = QStringLiteral("DRDevicePhysicalInterconnectLocationExternal");
inline const QString kDRDeviceSupportLevelKey = QStringLiteral("DRDeviceSupportLevelKey");
inline const QString kDRDeviceSupportLevelAppleShipping = QStringLiteral("DRDeviceSupportLevelAppleShipping");
inline const QString kDRDeviceSupportLevelUnsupported = QStringLiteral("DRDeviceSupportLevelUnsupported");
inline const QString kDRDeviceWriteCapabilitiesKey = QStringLiteral("DRDeviceWriteCapabilitiesKey");
inline const QString kDRDeviceCanUnderrunProtectCDKey = QStringLiteral("DRDeviceCanUnderrunProtectCDKey");
inline const QString kDRDeviceCanWriteCDKey = QStringLiteral("DRDeviceCanWriteCDKey");
inline const QString kDRDeviceCanWriteCDRKey = QStringLiteral("DRDeviceCanWriteCDRKey");
inline const QString kDRDeviceCanWriteCDRWKey = QStringLiteral("DRDeviceCanWriteCDRWKey");
inline const QString kDRDeviceCanWriteDVDKey = QStringLiteral("DRDeviceCanWriteDVDKey");

// Device status dictionary.
inline const QString kDRDeviceMediaStateKey = QStringLiteral("DRDeviceMediaStateKey");
inline const QString kDRDeviceMediaStateMediaPresent = QStringLiteral("DRDeviceMediaStateMediaPresent");
inline const QString kDRDeviceMediaStateNone = QStringLiteral("DRDeviceMediaStateNone");
inline const QString kDRDeviceMediaInfoKey = QStringLiteral("DRDeviceMediaInfoKey");
inline const QString kDRDeviceMediaBlocksFreeKey = QStringLiteral("DRDeviceMediaBlocksFreeKey");
inline const QString kDRDeviceMediaBlocksUsedKey = QStringLiteral("DRDeviceMediaBlocksUsedKey");
inline const QString kDRDeviceMediaSessionCountKey = QStringLiteral("DRDeviceMediaSessionCountKey");
inline const QString kDRDeviceMediaTrackCountKey = QStringLiteral("DRDeviceMediaTrackCountKey");
inline const QString kDRDeviceMediaIsAppendableKey = QStringLiteral("DRDeviceMediaIsAppendableKey");
inline const QString kDRDeviceMediaIsBlankKey = QStringLiteral("DRDeviceMediaIsBlankKey");
inline const QString kDRDeviceMediaIsErasableKey = QStringLiteral("DRDeviceMediaIsErasableKey");
inline const QString kDRDeviceMediaTypeKey = QStringLiteral("DRDeviceMediaTypeKey");
inline const QString kDRDeviceBurnSpeedsKey = QStringLiteral("DRDeviceBurnSpeedsKey");
// Kestrow's own: true in the status of a drive that exists but that this user
// may not open (the device node's permissions); such a status carries no
// media info. The info of such a drive names its device node and the node's
// group under the two keys below it.
inline const QString kKestrowDeviceNoAccessKey = QStringLiteral("KestrowDeviceNoAccessKey");
inline const QString kKestrowDeviceNodeKey = QStringLiteral("KestrowDeviceNodeKey");
inline const QString kKestrowDeviceNodeGroupKey = QStringLiteral("KestrowDeviceNodeGroupKey");
// Kestrow's own: in the info of a burner that could not be acquired the last
// time it was asked for, why (in use by another program, no longer
// connected, ...), as a sentence for the user.
inline const QString kKestrowDeviceAccessProblemKey = QStringLiteral("KestrowDeviceAccessProblemKey");
// Kestrow's own: in the status of a burner whose disc cannot be used as it
// is, why, as one of the values below; the burner's info then says it in a
// sentence under kKestrowDeviceAccessProblemKey.
//   In use: another program holds the disc image.
//   Not writable: the image path is a folder, on a read-only file system or
//   not writable for this user (a readable image still has its media info).
//   Damaged: the image file ends before its last session does (cut short), or
//   a failed or aborted write left an optical disc's last track damaged.
//   Mounted: the desktop mounted the optical disc; the state says a disc is
//   present, but nothing more is known until it is unmounted. An optical
//   drive another program holds is "in use".
inline const QString kKestrowDeviceMediaProblemKey = QStringLiteral("KestrowDeviceMediaProblemKey");
inline const QString kKestrowMediaProblemInUse = QStringLiteral("KestrowMediaProblemInUse");
inline const QString kKestrowMediaProblemNotWritable = QStringLiteral("KestrowMediaProblemNotWritable");
inline const QString kKestrowMediaProblemDamaged = QStringLiteral("KestrowMediaProblemDamaged");
inline const QString kKestrowMediaProblemMounted = QStringLiteral("KestrowMediaProblemMounted");
// Kestrow's own: in the media info of a disc that takes a session now but
// cannot be left open for another one, why, as one of the values below
// (absent where a session may leave the disc appendable, as on a CD-R,
// DVD+R, DVD+RW, BD-R or BD-RE). A burn without finalize is refused there.
//   Dual layer: libburn writes a DVD-R DL in one closed session only.
//   No incremental: a DVD-R or sequential DVD-RW the drive cannot write in
//   incremental streaming (or a fast-blanked DVD-RW) takes one session in
//   one go.
//   Closing only: any other disc the drive can only close.
inline const QString kKestrowDeviceMediaOneSessionKey = QStringLiteral("KestrowDeviceMediaOneSessionKey");
inline const QString kKestrowOneSessionDualLayer = QStringLiteral("KestrowOneSessionDualLayer");
inline const QString kKestrowOneSessionNoIncremental = QStringLiteral("KestrowOneSessionNoIncremental");
inline const QString kKestrowOneSessionClosingOnly = QStringLiteral("KestrowOneSessionClosingOnly");

inline const QString kDRDeviceMediaTypeCDROM = QStringLiteral("DRDeviceMediaTypeCDROM");
inline const QString kDRDeviceMediaTypeCDR = QStringLiteral("DRDeviceMediaTypeCDR");
inline const QString kDRDeviceMediaTypeCDRW = QStringLiteral("DRDeviceMediaTypeCDRW");
inline const QString kDRDeviceMediaTypeDVDROM = QStringLiteral("DRDeviceMediaTypeDVDROM");
inline const QString kDRDeviceMediaTypeDVDRAM = QStringLiteral("DRDeviceMediaTypeDVDRAM");
inline const QString kDRDeviceMediaTypeDVDR = QStringLiteral("DRDeviceMediaTypeDVDR");
inline const QString kDRDeviceMediaTypeDVDRW = QStringLiteral("DRDeviceMediaTypeDVDRW");
inline const QString kDRDeviceMediaTypeDVDPlusR = QStringLiteral("DRDeviceMediaTypeDVDPlusR");
inline const QString kDRDeviceMediaTypeDVDPlusRW = QStringLiteral("DRDeviceMediaTypeDVDPlusRW");
inline const QString kDRDeviceMediaTypeBDR = QStringLiteral("DRDeviceMediaTypeBDR");
inline const QString kDRDeviceMediaTypeBDRE = QStringLiteral("DRDeviceMediaTypeBDRE");
inline const QString kDRDeviceMediaTypeBDROM = QStringLiteral("DRDeviceMediaTypeBDROM");
inline const QString kDRDeviceMediaTypeUnknown = QStringLiteral("DRDeviceMediaTypeUnknown");

// Burn and erase progress dictionaries.
inline const QString kDRStatusStateKey = QStringLiteral("DRStatusStateKey");
inline const QString kDRStatusStatePreparing = QStringLiteral("DRStatusStatePreparing");
inline const QString kDRStatusStateSessionOpen = QStringLiteral("DRStatusStateSessionOpen");
inline const QString kDRStatusStateTrackOpen = QStringLiteral("DRStatusStateTrackOpen");
inline const QString kDRStatusStateTrackWrite = QStringLiteral("DRStatusStateTrackWrite");
inline const QString kDRStatusStateTrackClose = QStringLiteral("DRStatusStateTrackClose");
inline const QString kDRStatusStateSessionClose = QStringLiteral("DRStatusStateSessionClose");
inline const QString kDRStatusStateFinishing = QStringLiteral("DRStatusStateFinishing");
inline const QString kDRStatusStateVerifying = QStringLiteral("DRStatusStateVerifying");
inline const QString kDRStatusStateErasing = QStringLiteral("DRStatusStateErasing");
inline const QString kDRStatusStateDone = QStringLiteral("DRStatusStateDone");
inline const QString kDRStatusStateFailed = QStringLiteral("DRStatusStateFailed");
// Kestrow's own: a burn formats an unformatted disc (BD-RE, DVD+RW) before
// it writes the session.
inline const QString kKestrowStatusStateFormatting = QStringLiteral("KestrowStatusStateFormatting");
inline const QString kDRStatusPercentCompleteKey = QStringLiteral("DRStatusPercentCompleteKey");
// Kestrow's own progress numbers, present in a burn status while the data are
// being written (kDRStatusStateTrackWrite) and only when libburn reports
// them: bytes of the session written so far and the session's size (both
// real numbers, bytes), and the speed of the last second or so in kilobytes
// (1000 bytes) per second. A status without them means "cannot tell".
inline const QString kKestrowStatusBytesWrittenKey = QStringLiteral("KestrowStatusBytesWrittenKey");
inline const QString kKestrowStatusBytesTotalKey = QStringLiteral("KestrowStatusBytesTotalKey");
inline const QString kKestrowStatusCurrentSpeedKey = QStringLiteral("KestrowStatusCurrentSpeedKey");
inline const QString kDRErrorStatusKey = QStringLiteral("DRErrorStatusKey");
inline const QString kDRErrorStatusErrorKey = QStringLiteral("DRErrorStatusErrorKey");
inline const QString kDRErrorStatusErrorStringKey = QStringLiteral("DRErrorStatusErrorStringKey");
inline const QString kDRErrorStatusAdditionalSenseStringKey = QStringLiteral("DRErrorStatusAdditionalSenseStringKey");

// Burn properties.
inline const QString kDRBurnAppendableKey = QStringLiteral("DRBurnAppendableKey");
inline const QString kDRBurnVerifyDiscKey = QStringLiteral("DRBurnVerifyDiscKey");
inline const QString kDRBurnTestingKey = QStringLiteral("DRBurnTestingKey");
inline const QString kDRBurnCompletionActionKey = QStringLiteral("DRBurnCompletionActionKey");
inline const QString kDRBurnCompletionActionEject = QStringLiteral("DRBurnCompletionActionEject");
inline const QString kDRBurnCompletionActionMount = QStringLiteral("DRBurnCompletionActionMount");
inline const QString kDRBurnRequestedSpeedKey = QStringLiteral("DRBurnRequestedSpeedKey");
// Kestrow's own: a CFBoolean, true for an update burn, which merges the items
// into their namesakes at the root of the disc and writes only new and
// changed files (absent: false).
inline const QString kKestrowBurnUpdateKey = QStringLiteral("KestrowBurnUpdateKey");

// Speeds in kilobytes (1000 bytes) per second. The maximum is a marker that
// asks the drive for its fastest speed.
inline constexpr float kDRDeviceBurnSpeedCD1x = 176.4f;
inline constexpr float kDRDeviceBurnSpeedDVD1x = 1385.0f;
// Kestrow's own: BD 1x (4495.5 kB/s, taken whole as drives report multiples
// of it rounded).
inline constexpr float kKestrowBurnSpeedBD1x = 4495.0f;
inline constexpr float kDRDeviceBurnSpeedMax = 65535.0f;

// Error codes under kDRErrorStatusErrorKey. Held as 32-bit patterns; the
// number in the dictionary is the signed 32-bit value.
namespace DRError
{
inline constexpr quint32 Internal = 0x80020000;
inline constexpr quint32 UserCanceled = 0x80020001;
inline constexpr quint32 BadLayout = 0x80020002;
inline constexpr quint32 SourceUnreadable = 0x80020004;
// The drive is busy, the disc mounted or the image held by another program;
// nothing has been written. The burn workflow retries this one.
inline constexpr quint32 DeviceAccess = 0x80020021;
// The disc is mounted and could not be unmounted (udisks2 refused or is not
// there); the text says how to unmount it by hand. Not retried.
inline constexpr quint32 MountedDisc = 0x80020022;
inline constexpr quint32 DeviceNotReady = 0x80020023;
inline constexpr quint32 MediaNotPresent = 0x80020040;
inline constexpr quint32 MediaNotWritable = 0x80020042;
inline constexpr quint32 MediaNotErasable = 0x80020044;
inline constexpr quint32 InsufficientSpace = 0x80020048;
inline constexpr quint32 WriteFailed = 0x80020060;
inline constexpr quint32 VerifyFailed = 0x80020062;
inline constexpr quint32 EraseFailed = 0x80020064;
// An update burn found nothing new or changed; nothing was written.
inline constexpr quint32 NothingToUpdate = 0x80020070;
} // namespace DRError
