// The reader of a market's option.xml: the market name and date of the file
// and, per underlying trade code, the attributes of its Item element.
#pragma once

#include "foundation/DateTime.h"
#include "options/BaseParser.h"

#include <map>
#include <string>

namespace UtilitySpace {

class OptionsXMLParser : public CommonParser {
public:
    void StartElement(const std::string& name, const Attributes& attributes, int line, int column) override;

    // The raw value of an attribute of an item; empty when either is absent.
    std::string GetAttribute(const std::string& code, const std::string& attribute) const;

    std::string marketName;
    CTimeFields dateTime;
    std::map<std::string, Attributes> items;
};

} // namespace UtilitySpace
