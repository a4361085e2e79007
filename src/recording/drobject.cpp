/*
 * Hands out identities from an atomic counter starting at 1, so 0 never names an object.
 */
#include "recording/drobject.h"

namespace
{
std::atomic<quint64> nextObjectID{1};
}

DRObject::DRObject()
    : m_objectID(nextObjectID.fetch_add(1))
{
}

DRObject::~DRObject() = default;
