/*
 * Stores the plug handlers and forwards device changes to them. A change is dropped when no
 * handler is set or the device is null.
 */
#include "recording/drservice.h"

DRService::~DRService() = default;

void DRService::SetDeviceHandlers(AppearedHandler appeared, GoneHandler gone)
{
    m_appeared = std::move(appeared);
    m_gone = std::move(gone);
}

void DRService::WatchDevices() { }

void DRService::deviceAppeared(const DRDeviceRef& device, const DRDeviceRef& before)
{
    if (m_appeared && device)
        m_appeared(device, before);
}

void DRService::deviceGone(const DRDeviceRef& device)
{
    if (m_gone && device)
        m_gone(device);
}
