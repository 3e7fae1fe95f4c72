// A small element tree read from an XML document with Expat, for the F10
// answers: elements, their attributes and their text, all UTF-8.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // the element's own character data, joined
    std::vector<std::unique_ptr<XmlElement>> children;

    // The first child of that name, or null.
    const XmlElement* Child(const std::string& childName) const;
};

// Parses a whole document; null when it is not well-formed, declares
// entities, nests deeper than 64 or holds no element.
std::unique_ptr<XmlElement> ParseXmlTree(const std::string& document);
