/*
 * Builds real and virtual layout folders; only a virtual folder, one with an empty source path,
 * takes children, and it keeps them in the order they were added.
 */
#include "recording/drfolder.h"

DRFolder::DRFolder(QString baseName, QString sourcePath)
    : DRFSObject(std::move(baseName), std::move(sourcePath))
{
}

DRFolderRef DRFolder::createReal(const QFileInfo& folder)
{
    // The root folder "/" has no file name; it is burned as "root".
    QString name = folder.fileName();
    if (name.isEmpty())
        name = QStringLiteral("root");
    return DRFolderRef(new DRFolder(name, folder.absoluteFilePath()));
}

DRFolderRef DRFolder::createVirtual(const QString& name)
{
    // The empty source path is what makes isVirtual answer true.
    return DRFolderRef(new DRFolder(name, QString()));
}

bool DRFolder::AddChild(DRFSObjectRef child)
{
    // A null child is refused as well, so children never holds null.
    if (!isVirtual() || !child)
        return false;
    m_children.append(std::move(child));
    return true;
}
