/*
 * Builds a throwaway photo library inside a temporary folder for tests. The constructor makes the
 * library folder with its Originals and Data subfolders. writePreferences records a folder path in
 * a preference property list under the generic config location. writeAlbumData turns FixtureImage
 * and FixtureList values into the album property list: each image becomes a master-list entry
 * keyed by its key, and rolls and albums become arrays of dictionaries listing image keys. Image
 * and thumbnail files are written only for images whose withFiles is set, so tests can model
 * missing originals.
 */
#pragma once

// A small photo library made by a test: the photo program's preference file
// pointing at a library folder, an AlbumData.xml written from the rolls,
// albums and images given, and real tiny image and thumbnail files.

#include "base/date.h"
#include "photobackup/iphotolibrary.h"
#include "plist/cfobject.h"
#include "plist/propertylist.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// One master-list entry; paths are derived from key, and date is stored as seconds from the
// library's starting time.
struct FixtureImage {
    FixtureImage(QString k, Date d, qint32 r = 1)
        : key(std::move(k))
        , date(d)
        , roll(r)
    {
    }
    QString key;
    Date date; // local wall-clock date
    qint32 roll = 1;
    // A null caption is written as "Image " plus the key; an empty but non-null caption is written
    // as it is.
    QString caption;
    bool withFiles = true;
    // Size of the PNG thumbnail; the JPEG original is always 16 by 12 pixels.
    QSize thumbSize{100, 50};
};

// One roll or album. keys go into KeyList in the given order and are not checked against the
// images, so a list can name an image that does not exist.
struct FixtureList {
    qint32 id = 0;
    QString name;
    QStringList keys;
};

class PhotoLibraryFixture
{
public:
    // library is built from dir in the initializer list; this works only because dir is declared
    // before library, so the temporary folder exists first.
    PhotoLibraryFixture()
        : library(dir.filePath(QStringLiteral("iPhoto Library")))
    {
        QDir().mkpath(library);
        QDir().mkpath(library + QStringLiteral("/Originals"));
        QDir().mkpath(library + QStringLiteral("/Data"));
    }

    // The preference file is shared by every fixture and lives outside the temporary folder, so it
    // outlasts the fixture until removePreferences is called. The folder is created first so that
    // writeFile can open the file.
    static QString preferencesPath()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(folder);
        return QDir(folder).filePath(QStringLiteral("com.apple.iPhoto.plist"));
    }
    static void removePreferences() { QFile::remove(preferencesPath()); }
    // Opening WriteOnly truncates any earlier content. When open fails, nothing is written and
    // nothing is reported.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Preferences naming `root` as the library folder.
    static void writePreferences(const QString& root)
    {
        auto prefs = CFMutableDictionary::create();
        prefs->setString(QStringLiteral("RootDirectory"), root);
        prefs->setBoolean(QStringLiteral("ShowTitles"), true);
        writeFile(preferencesPath(), PropertyList::toXmlData(prefs));
    }
    void writePreferences() const { writePreferences(library); }

    QString imagePath(const QString& key) const { return library + QStringLiteral("/Originals/") + key + QStringLiteral(".jpg"); }
    QString thumbPath(const QString& key) const { return library + QStringLiteral("/Data/") + key + QStringLiteral(".png"); }

    // A date one day after the library's starting seconds gives 86400.0.
    static double timerInterval(const Date& date) { return date.TotalSeconds() - IPhotoLibrary::StartingTotalseconds(); }

    // Writes AlbumData.xml (and the image files of images that have them).
    void writeAlbumData(const QVector<FixtureImage>& images, const QVector<FixtureList>& rolls, const QVector<FixtureList>& albums) const
    {
        auto master = CFMutableDictionary::create();
        for (const FixtureImage& image : images) {
            auto entry = CFMutableDictionary::create();
            entry->setString(QStringLiteral("Caption"), image.caption.isNull() ? QStringLiteral("Image ") + image.key : image.caption);
            entry->setReal(QStringLiteral("DateAsTimerInterval"), timerInterval(image.date));
            entry->setString(QStringLiteral("ImagePath"), imagePath(image.key));
            entry->setString(QStringLiteral("ThumbPath"), thumbPath(image.key));
            entry->setNumber(QStringLiteral("Roll"), image.roll);
            master->setValue(image.key, entry);
            // Only images with files get a solid-colour 16 by 12 JPEG at imagePath and a thumbSize
            // PNG at thumbPath.
            if (image.withFiles) {
                QImage original(16, 12, QImage::Format_RGB32);
                original.fill(QColor(200, 30, 30));
                original.save(imagePath(image.key), "JPEG");
                QImage thumb(image.thumbSize, QImage::Format_RGB32);
                thumb.fill(QColor(20, 160, 40));
                thumb.save(thumbPath(image.key), "PNG");
            }
        }
        auto root = CFMutableDictionary::create();
        root->setString(QStringLiteral("Application Version"), QStringLiteral("5.0.4 (263)"));
        root->setValue(QStringLiteral("List of Albums"), listArray(albums, false));
        root->setValue(QStringLiteral("List of Rolls"), listArray(rolls, true));
        root->setValue(QStringLiteral("Master Image List"), master);
        writeAlbumData(PropertyList::toXmlData(root));
    }
    // Writes raw bytes, so tests can store malformed or partial album data.
    void writeAlbumData(const QByteArray& bytes) const { writeFile(library + QStringLiteral("/AlbumData.xml"), bytes); }

    QTemporaryDir dir;
    QString library;

private:
    // Rolls and albums share the AlbumId, AlbumName and KeyList layout; only albums also get an
    // "Album Type" of "Regular".
    static CFArrayRef listArray(const QVector<FixtureList>& lists, bool rolls)
    {
        auto array = CFMutableArray::create();
        for (const FixtureList& list : lists) {
            auto entry = CFMutableDictionary::create();
            entry->setNumber(QStringLiteral("AlbumId"), list.id);
            entry->setString(QStringLiteral("AlbumName"), list.name);
            // Each key is wrapped as a property-list string so the KeyList array holds strings.
            QVector<CFObjectRef> keys;
            for (const QString& key : list.keys)
                keys.append(CFString::create(key));
            entry->setValue(QStringLiteral("KeyList"), CFArray::create(keys));
            if (!rolls)
                entry->setString(QStringLiteral("Album Type"), QStringLiteral("Regular"));
            array->append(entry);
        }
        return array;
    }
};
