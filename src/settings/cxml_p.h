#pragma once

// Private to src/settings: what the source files of CXML share.
//
//   cxml.cpp             the values (their text forms), the containers, a
//                        node's life and its copy
//   cxml_textform.cpp    the indented tag text: reading and writing
//   cxml_plistform.cpp   the property-list form: a node from a dictionary
//                        and back
//   cxml_files.cpp       strings and files: which form, reading, the atomic
//                        save
//
// Main thread only, like CXML.

#include "plist/cfobject.h"

#include <QChar>
#include <QString>

#include <optional>

namespace CXMLParts
{

inline constexpr QChar kCarriageReturn(13);

// A property-list value that is not a dictionary, as value text. Our own
// files hold only strings; other kinds get the text their setter would have
// stored. Arrays and data have no text form and are left out.
std::optional<QString> plistValueText(const CFObjectRef& value);

} // namespace CXMLParts
