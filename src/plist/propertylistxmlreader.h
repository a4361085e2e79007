#pragma once

// The XML property-list reader behind PropertyList::fromXmlData (see
// propertylist.h for what it accepts and makes).
//
// It reads the text in one pass and makes the objects as it goes, with no
// XML tree in between: a 50 MB album file needs about as much memory as the
// objects it holds. Leaf objects with the same text (the same short string,
// the same number, true and false) are made once per read and shared, as they
// never change.
//
// Thread: keeps no state between calls; data must not change during a call.

#include "plist/cfobject.h"
#include "plist/propertylist.h"

#include <QByteArray>
#include <QString>

class PropertyListXmlReader
{
public:
    // nullptr and a reason in *error when the data does not parse.
    // keep, when given and not empty, chooses the dictionary entries made
    // (see PropertyList::KeyFilter).
    [[nodiscard]] static CFObjectRef read(const QByteArray& data, QString* error, const PropertyList::KeyFilter* keep = nullptr);
    // As read, taking the data over: the pages of text already read are
    // given back to the system during the read (the data then holds zeros
    // there), so a large file does not stay whole beside its objects.
    [[nodiscard]] static CFObjectRef readConsuming(QByteArray&& data, QString* error, const PropertyList::KeyFilter* keep = nullptr);

private:
    static CFObjectRef readText(QByteArray text, QString* error, const PropertyList::KeyFilter* keep, bool release);
};
