/*
 * Collects a market's name, date and items while the base parser walks its option.xml.
 * StartElement picks out two kinds of element by their place in the tree, and GetAttribute answers
 * from the filled item table afterwards.
 */
#include "options/OptionsXMLParser.h"

#include "foundation/ConfigureMgr.h"
#include "options/CommonCalculator.h"

#include <vector>

namespace UtilitySpace {

namespace {
// "yyyy-mm-dd hh:mm:ss"; any other shape leaves the value as it was.
void ReadDateTime(const std::string& text, CTimeFields& out)
{
    std::vector<std::string> halves, date, time;
    CommonCalculator::Split(text, " ", halves);
    if (halves.size() != 2)
        return;
    CommonCalculator::Split(halves[0], "-", date);
    CommonCalculator::Split(halves[1], ":", time);
    if (date.size() != 3 || time.size() != 3)
        return;
    // Only the number of parts is checked, not their ranges; a time of "09:30:05" gives 9, 30 and
    // 5.
    out = CTimeFields(ParseLeadingInt(date[0]), ParseLeadingInt(date[1]), ParseLeadingInt(date[2]),
                      ParseLeadingInt(time[0]), ParseLeadingInt(time[1]), ParseLeadingInt(time[2]));
}
} // namespace

void OptionsXMLParser::StartElement(const std::string& name, const Attributes& attributes, int line, int column)
{
    // Path() still names the parent here, so the tests must run before the base call below.
    if (Path() == "/Root" && name == "Class") {
        marketName = GetAttributeText(attributes, "Market");
        ReadDateTime(GetAttributeText(attributes, "DateTime"), dateTime);
    } else if (Path() == "/Root/List" && name == "Item") {
        // A second Item with the same Code replaces the first one's attributes.
        items[GetAttributeText(attributes, "Code")] = attributes;
    }
    CommonParser::StartElement(name, attributes, line, column);
}

std::string OptionsXMLParser::GetAttribute(const std::string& code, const std::string& attribute) const
{
    auto item = items.find(code);
    if (item == items.end())
        return {};
    // An attribute present with an empty value looks the same to the caller as a missing one.
    auto value = item->second.find(attribute);
    return value == item->second.end() ? std::string() : value->second;
}

} // namespace UtilitySpace
