#pragma once

// The XML property-list reader as it was before it was rewritten for speed,
// kept to check the reader against (see referencexmlreader.cpp).

#include "plist/cfobject.h"

#include <QByteArray>
#include <QString>

class ReferenceXmlReader
{
public:
    // nullptr and a reason in *error when the data does not parse.
    [[nodiscard]] static CFObjectRef read(const QByteArray& data, QString* error);
};
