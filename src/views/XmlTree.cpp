/*
 * Builds an element tree from Expat's callbacks. The root owns everything below it, while a stack
 * of plain pointers names the elements still open, so text and children go to the innermost one.
 * Refusing a document sets a flag and stops the parser, and ParseXmlTree then gives no tree.
 */
#include "views/XmlTree.h"

#include <expat.h>

namespace {

constexpr size_t kMaxDepth = 64;

struct TreeBuilder {
    XML_Parser expat = nullptr;
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;
    bool refused = false;

    void Refuse()
    {
        refused = true;
        XML_StopParser(expat, XML_FALSE);
    }

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** list)
    {
        auto& b = *static_cast<TreeBuilder*>(data);
        // With 64 elements open, the start of a 65th level is refused.
        if (b.open.size() >= kMaxDepth)
            return b.Refuse();
        auto element = std::make_unique<XmlElement>();
        element->name = name;
        // Expat passes names and values in turn, ended by a null, hence the step of two.
        for (int i = 0; list[i]; i += 2)
            element->attributes[list[i]] = list[i + 1];
        // Taken before the move empties element. The address stays valid when a children vector
        // grows, because the vector holds pointers.
        XmlElement* raw = element.get();
        if (b.open.empty())
            b.root = std::move(element);
        else
            b.open.back()->children.push_back(std::move(element));
        b.open.push_back(raw);
    }

    static void XMLCALL OnEnd(void* data, const XML_Char*)
    {
        auto& b = *static_cast<TreeBuilder*>(data);
        if (!b.open.empty())
            b.open.pop_back();
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length)
    {
        auto& b = *static_cast<TreeBuilder*>(data);
        // Expat may deliver one run of text in several calls, so the pieces are appended.
        if (!b.open.empty())
            b.open.back()->text.append(text, static_cast<size_t>(length));
    }

    // Answers need no entities; declaring them is how expansion attacks start.
    static void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*>(data)->Refuse();
    }
};

} // namespace

const XmlElement* XmlElement::Child(const std::string& childName) const
{
    for (const auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

std::unique_ptr<XmlElement> ParseXmlTree(const std::string& document)
{
    TreeBuilder b;
    b.expat = XML_ParserCreate("UTF-8");
    if (!b.expat)
        return nullptr;
    XML_SetUserData(b.expat, &b);
    XML_SetElementHandler(b.expat, &TreeBuilder::OnStart, &TreeBuilder::OnEnd);
    XML_SetCharacterDataHandler(b.expat, &TreeBuilder::OnText);
    XML_SetEntityDeclHandler(b.expat, &TreeBuilder::OnEntity);
    // XML_TRUE marks this as the last piece, so a document that breaks off is an error.
    const bool ok = XML_Parse(b.expat, document.data(), static_cast<int>(document.size()), XML_TRUE) !=
                    XML_STATUS_ERROR;
    XML_ParserFree(b.expat);
    if (!ok || b.refused)
        return nullptr;
    return std::move(b.root);
}
