/*
 * Erases the disc of an IsoburnDevice as a job that runs in steps from the event loop. Start posts
 * Preparing and defers run, which begins the device job, re-reads the disc and either empties the
 * image file or starts libburn's fast blank, polled every 200 ms. Each path ends in finish or
 * fail: they post Done or Failed on kDREraseStatusChangedNotification, end the device job and drop
 * the self-reference.
 */
#include "burner/isoburnerase.h"

#include "burner/burnerlog.h"
#include "burner/drconstants.h"
#include "burner/drnotificationcenter.h"
#include "burner/isoburnc_p.h"
#include "burner/isoburndevice.h"

using namespace IsoburnC;

IsoburnErase::IsoburnErase(std::shared_ptr<IsoburnDevice> device)
    : m_device(std::move(device))
{
    connect(&m_timer, &QTimer::timeout, this, &IsoburnErase::poll);
}

IsoburnErase::~IsoburnErase() = default;

void IsoburnErase::Start()
{
    if (m_started)
        return;
    m_started = true;
    // Keeps the erase alive while it runs, whatever the caller does with its own reference; end
    // lets it go.
    m_self = shared_from_this();
    post(kDRStatusStatePreparing, -1);
    // Run waits for a later turn of the event loop, so Start returns at once and the Preparing
    // report comes first.
    QTimer::singleShot(0, this, &IsoburnErase::run);
}

void IsoburnErase::post(const QString& state, double percent, const CFDictionaryRef& error)
{
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, state);
    status->setReal(kDRStatusPercentCompleteKey, percent);
    if (error)
        status->setValue(kDRErrorStatusKey, error);
    DRNotificationCenter::Post(kDREraseStatusChangedNotification, *this, status);
}

void IsoburnErase::run()
{
    QString why;
    if (const quint32 code = m_device->beginJob(&why))
        return fail(code, why);
    m_jobStarted = true;
    const MediaSnapshot media = m_device->reassess();
    if (!media.mediaPresent)
        return fail(DRError::MediaNotPresent, QStringLiteral("There is no disc in the burner."));
    if (!media.erasable)
        return fail(DRError::MediaNotErasable, QStringLiteral("The disc cannot be erased."));
    post(kDRStatusStateErasing, 0);

    if (m_device->isImage()) {
        // libburn's erase of a file only spoils the start of the first
        // session and keeps the length; the image is emptied instead, which
        // makes it blank and short again.
        if (!m_device->truncateImage(&why))
            return fail(DRError::EraseFailed, why);
        return finish();
    }
    // fast = 1: blank only the table of contents, as a quick erase does.
    isoburn_disc_erase(m_device->drive(), 1);
    m_timer.start(200);
}

void IsoburnErase::poll()
{
    burn_progress progress{};
    // Progress example: sector 32768 of 65536 posts 0.5; the clamp keeps the value within 0 to 1.
    if (burn_drive_get_status(m_device->drive(), &progress) != BURN_DRIVE_IDLE) {
        // On blank, sectors is 0x10000 and sector counts up to it.
        if (progress.sectors > 0)
            post(kDRStatusStateErasing, std::clamp(static_cast<double>(progress.sector) / progress.sectors, 0.0, 1.0));
        return;
    }
    m_timer.stop();
    QString text = QStringLiteral("The disc could not be erased.");
    // The last failure or SORRY message from libburn becomes the error text; without one the
    // generic text stands.
    for (const Message& m : drainMessages())
        if (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY"))
            text = m.text;
    if (burn_drive_wrote_well(m_device->drive()) != 1)
        return fail(DRError::EraseFailed, text);
    finish();
}

void IsoburnErase::finish()
{
    m_ended = true;
    post(kDRStatusStateDone, 1.0);
    m_device->endJob(false);
    end();
}

void IsoburnErase::fail(quint32 code, const QString& text)
{
    // A second end report is never posted.
    if (m_ended)
        return;
    m_ended = true;
    qCWarning(lcBurner).noquote() << "erase failed:" << Qt::hex << code << text;
    CFMutableDictionaryRef error = CFMutableDictionary::create();
    error->setNumber(kDRErrorStatusErrorKey, static_cast<qint32>(code));
    error->setString(kDRErrorStatusErrorStringKey, text);
    post(kDRStatusStateFailed, -1, error);
    // endJob only after beginJob succeeded; a refused beginJob leaves no job to end.
    if (m_jobStarted)
        m_device->endJob(false);
    end();
}

void IsoburnErase::end()
{
    // The lambda takes the last self-reference and drops it on the next turn, so the object is not
    // destroyed inside its own method.
    QTimer::singleShot(0, [self = std::move(m_self)]() {});
}
