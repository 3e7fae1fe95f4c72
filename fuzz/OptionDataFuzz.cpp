// Option data: the option.xml of a market through the option parser.
#include "FuzzSupport.h"

#include "options/OptionsXMLParser.h"
#include "quote-sim/SimMarket.h"

std::vector<std::string> FuzzSeeds()
{
    // The simulated market's option files, as the server hands them out.
    const sim::SimMarket market;
    std::vector<std::string> seeds;
    for (const sim::SimMarketInfo& m : market.Markets()) {
        const std::string xml = market.OptionFile(m.id);
        if (xml.find("<Item") != std::string::npos)
            seeds.push_back(xml);
    }
    seeds.push_back("<Root><List><Item Code=\"\xE4\xB8\xAD\" T3003=\"\"/></List></Root>");
    return seeds;
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWrite("user/option.xml", data, size);
    UtilitySpace::OptionsXMLParser parser;
    if (parser.ParseFile("..\\user\\option.xml"))
        parser.GetAttribute("510050", "T3003");
    return 0;
}
