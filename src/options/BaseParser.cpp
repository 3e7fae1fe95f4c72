/*
 * Feeds a file to Expat in small chunks and passes what it finds to the virtual methods of the
 * parser object. A Session on ParseFile's stack links the C callbacks to that object and records
 * the first refusal, whether a handler or the size check raised it. Every failure after the file
 * is open ends in a single OnError call. CommonParser adds the element path, the stored error and
 * the text conversion, which drops malformed bytes before the code page converter sees them.
 */
#include "options/BaseParser.h"

#include "foundation/FileHelpers.h"
#include "platform/Text.h"

#include <expat.h>

namespace UtilitySpace {

// One run of ParseFile: the Expat handle and what the handlers have seen.
struct BaseParser::Session {
    BaseParser& owner;
    XML_Parser expat;
    int depth = 0;
    bool refused = false;
    int line = 0;
    int column = 0;
    std::string reason;

    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(expat)); }
    int Column() const { return static_cast<int>(XML_GetCurrentColumnNumber(expat)); }

    // Stops Expat for good; ParseFile reports the reason given here.
    void Refuse(const std::string& why)
    {
        // Expat may still call a handler after it was told to stop, so only the first reason and
        // position are kept.
        if (refused)
            return;
        refused = true;
        line = Line();
        column = Column();
        reason = why;
        // XML_FALSE makes the stop final: the running XML_Parse returns an error, which takes
        // ParseFile to its failure branch.
        XML_StopParser(expat, XML_FALSE);
    }

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** list)
    {
        Session& s = *static_cast<Session*>(data);
        // The root element has depth 1, so 64 levels pass and the 65th is refused.
        if (++s.depth > kMaxDepth)
            return s.Refuse("elements nested too deep");
        Attributes attributes;
        // Expat's list alternates names and values and ends with a null, hence the step of two. A
        // value of exactly kMaxAttributeBytes passes. A refused element never reaches
        // StartElement.
        for (int i = 0; list[i]; i += 2) {
            const size_t bytes = std::char_traits<char>::length(list[i + 1]);
            if (bytes > kMaxAttributeBytes)
                return s.Refuse(std::string("attribute ") + list[i] + " too long");
            attributes[list[i]] = list[i + 1];
        }
        s.owner.StartElement(name, attributes, s.Line(), s.Column());
    }

    static void XMLCALL OnEnd(void* data, const XML_Char* name)
    {
        Session& s = *static_cast<Session*>(data);
        --s.depth;
        s.owner.EndElement(name, s.Line(), s.Column());
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length)
    {
        Session& s = *static_cast<Session*>(data);
        // The text has no terminator, so its length is needed. Expat may deliver one run of text
        // in several calls, and an override that wants it whole must join the pieces.
        s.owner.Characters(std::string(text, static_cast<size_t>(length)), s.Line(), s.Column());
    }

    // The files need no entities; declaring any is how expansion attacks start.
    static void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Session*>(data)->Refuse("entity declarations are not accepted");
    }
};

bool BaseParser::ParseFile(const std::string& path)
{
    // With no encoding given, Expat follows the document's own declaration; the handlers receive
    // UTF-8 either way.
    XML_Parser expat = XML_ParserCreate(nullptr);
    if (!expat)
        return false;
    Session session{*this, expat};
    XML_SetUserData(expat, &session);
    XML_SetElementHandler(expat, &Session::OnStart, &Session::OnEnd);
    XML_SetCharacterDataHandler(expat, &Session::OnText);
    XML_SetEntityDeclHandler(expat, &Session::OnEntity);

    const int file = EFileOpen(path.c_str(), "rb");
    // A file that does not open returns false without an OnError call.
    if (file == -1) {
        XML_ParserFree(expat);
        return false;
    }
    bool ok = true;
    size_t total = 0;
    for (bool final = false; !final;) {
        char chunk[1024];
        const int got = EFileRead(file, chunk, 1, sizeof chunk);
        // A short read marks the last chunk. A file of 2048 bytes gives two full chunks and then
        // an empty one, which tells Expat that the document is over.
        final = got < static_cast<int>(sizeof chunk);
        total += static_cast<size_t>(got);
        // Checked before parsing, so the chunk that crosses the limit is not parsed.
        if (total > kMaxFileBytes)
            session.Refuse("file too large");
        else if (XML_Parse(expat, chunk, got, final) != XML_STATUS_ERROR)
            continue;
        // After a refusal Expat would only report that parsing was aborted, so its own error text
        // is used just when no reason was recorded.
        if (!session.refused) {
            session.line = session.Line();
            session.column = session.Column();
            session.reason = XML_ErrorString(XML_GetErrorCode(expat));
        }
        OnError(session.line, session.column, session.reason);
        ok = false;
        break;
    }
    EFileClose(file);
    XML_ParserFree(expat);
    return ok;
}

void BaseParser::StartElement(const std::string&, const Attributes&, int, int) {}
void BaseParser::EndElement(const std::string&, int, int) {}
void BaseParser::Characters(const std::string&, int, int) {}
void BaseParser::OnError(int, int, const std::string&) {}

void CommonParser::StartElement(const std::string& name, const Attributes&, int, int)
{
    // An override in a derived class must call this one and EndElement too, or Path() goes wrong.
    // Inside b within a the path is "/a/b".
    path_ += "/";
    path_ += name;
}

void CommonParser::EndElement(const std::string&, int, int)
{
    // XML names cannot contain a slash, so the last one starts the innermost element: "/a/b"
    // becomes "/a", then empty.
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos)
        path_.erase(slash);
}

void CommonParser::OnError(int line, int column, const std::string& reason)
{
    error_ = 1;
    errorLine_ = line;
    errorColumn_ = column;
    errorText_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

std::string CommonParser::GetAttributeText(const Attributes& attributes, const std::string& name)
{
    // An absent attribute and an empty one give the same result.
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : Utf8ToLocal(it->second);
}

namespace {

// The length of the well-formed UTF-8 sequence at utf8[i] and its code point
// in *c; 0 when the byte begins no valid sequence.
size_t DecodeUtf8At(std::string_view utf8, size_t i, char32_t* c)
{
    // The caller keeps i below the size. *c may hold a partial value when 0 is returned, so the
    // length must be tested first.
    const size_t n = utf8.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    // The smallest code point that needs this length. The bytes C0 80 decode to 0, below 0x80, and
    // are rejected as overlong.
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1, *c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, *c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, *c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, *c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC. Text
    // that ends too early is rejected.
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= n || (byte(i + k) & 0xC0) != 0x80)
            return 0;
        *c = *c << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (length > 1 && (*c < least || (*c >= 0xD800 && *c <= 0xDFFF) || *c > 0x10FFFF))
        return 0;
    return length;
}

} // namespace

std::u32string CommonParser::Utf8ToWide(std::string_view utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8At(utf8, i, &c);
        if (length > 0)
            out += c;
        // Only one byte is skipped, so a valid character right after a broken lead byte survives:
        // E2 41 still yields 0x41.
        i += length > 0 ? length : 1; // a byte that starts no valid sequence is dropped
    }
    return out;
}

std::string CommonParser::Utf8ToLocal(std::string_view utf8)
{
    // Keep only what decodes, so the converter sees well-formed text.
    std::string clean;
    // The same walk as in Utf8ToWide, but it copies the original bytes instead of the code points.
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8At(utf8, i, &c);
        if (length > 0)
            clean.append(utf8.substr(i, length));
        i += length > 0 ? length : 1;
    }
    return Utf8ToGbk(clean);
}

} // namespace UtilitySpace
