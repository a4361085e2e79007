/*
 * Stores a layout object's name on the disc and its source path, which is empty for virtual
 * folders.
 */
#include "recording/drfsobject.h"

DRFSObject::DRFSObject(QString baseName, QString sourcePath)
    : m_baseName(std::move(baseName))
    , m_sourcePath(std::move(sourcePath))
{
}

DRFSObject::~DRFSObject() = default;
