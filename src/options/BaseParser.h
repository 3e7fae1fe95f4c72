// A small event-driven XML reader over Expat: a parser base that streams a
// file into virtual element and text events, and a base that tracks the
// element path and turns attribute text into the local code page.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace UtilitySpace {

// Attribute name -> value, both UTF-8 as the file holds them.
using Attributes = std::map<std::string, std::string>;

class BaseParser {
public:
    // Limits past which a file is refused as hostile or damaged.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxAttributeBytes = 4096;
    static constexpr size_t kMaxFileBytes = 32u << 20;

    virtual ~BaseParser() = default;

    // True when the whole file was parsed; false when it cannot be opened or
    // is refused (OnError then tells where).
    bool ParseFile(const std::string& path);

    virtual void StartElement(const std::string& name, const Attributes& attributes, int line, int column);
    virtual void EndElement(const std::string& name, int line, int column);
    virtual void Characters(const std::string& text, int line, int column);
    // Where and why a file was refused.
    virtual void OnError(int line, int column, const std::string& reason);

private:
    struct Session;
    friend struct Session;
};

class CommonParser : public BaseParser {
public:
    void StartElement(const std::string& name, const Attributes& attributes, int line, int column) override;
    void EndElement(const std::string& name, int line, int column) override;
    void Characters(const std::string&, int, int) override {}
    void OnError(int line, int column, const std::string& reason) override;

    // The named attribute in the local code page; empty when absent.
    static std::string GetAttributeText(const Attributes& attributes, const std::string& name);
    // Every well-formed UTF-8 sequence becomes its code point; bytes that
    // begin no valid sequence are dropped.
    static std::u32string Utf8ToWide(std::string_view utf8);
    static std::string Utf8ToLocal(std::string_view utf8);

    const std::string& Path() const { return path_; }
    int Error() const { return error_; }
    int ErrorLine() const { return errorLine_; }
    int ErrorColumn() const { return errorColumn_; }
    // "line L, column C: reason", empty while nothing was refused.
    const std::string& ErrorText() const { return errorText_; }

private:
    std::string path_;
    int error_ = 0;
    int errorLine_ = 0;
    int errorColumn_ = 0;
    std::string errorText_;
};

} // namespace UtilitySpace
