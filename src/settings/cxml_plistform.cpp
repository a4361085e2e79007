// CXML's property-list form: a node's values and children from a parsed
// dictionary, and a subtree turned into dictionaries of strings.

#include "settings/cxml.h"
#include "settings/cxml_p.h"

using CXMLParts::plistValueText;

// ---- the property-list form ----

void CXML::ParsePlist()
{
    if (!RootPlistDictionary)
        return;
    const CFMutableDictionaryRef dictionary = std::move(RootPlistDictionary);
    RootPlistDictionary.reset();
    parseDictionary(*dictionary);
}

bool CXML::parseDictionary(const CFDictionary& dictionary)
{
    bool whole = true;
    // Children are filled straight from the parsed dictionaries, which nothing
    // else holds: copying each level first would cost time in proportion to
    // size times depth.
    for (qsizetype i = 0; i < dictionary.count(); ++i) {
        const auto& [key, value] = dictionary.entryAt(i);
        if (const auto childDictionary = cf_cast<CFDictionary>(value)) {
            if (m_depth >= MaxDepth) {
                whole = false;
                continue;
            }
            auto child = std::make_shared<CXML>();
            child->IsPlist = true;
            child->Name = key;
            child->parent = this;
            child->m_depth = m_depth + 1;
            whole = child->parseDictionary(*childDictionary) && whole;
            Containers.append(std::move(child));
        } else if (const auto text = plistValueText(value)) {
            Values.insert(key, *text);
        }
    }
    return whole;
}

void CXML::SaveToPlist()
{
    saveToPlistUnder(parent.get());
}

void CXML::saveToPlistUnder(CXML* parentNode)
{
    // The tree being converted passes itself down, so every child lands in the
    // dictionary of the node that holds it, whatever its parent link says.
    RootPlistDictionary = CFMutableDictionary::create();
    IsPlist = true;
    RootPlistDictionary->reserve(Values.count() + Containers.size());
    for (const auto& [key, text] : Values.entries())
        RootPlistDictionary->setString(key, text);
    for (const CXMLRef& child : Containers) {
        if (child)
            child->saveToPlistUnder(this);
    }
    if (parentNode && parentNode->RootPlistDictionary)
        parentNode->RootPlistDictionary->addValue(Name, RootPlistDictionary);
}
