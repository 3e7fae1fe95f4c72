/*
 * Reads indicator definitions from text, compiles them and files them in the manager's groups.
 * Each line goes through a small state machine: header lines are split into a keyword and its
 * argument, while formula and notes lines are collected as they are until END. An indicator must
 * come after a GROUP and is held by the reader until END compiles it and passes it to that group.
 * The first error stops the reading with a numbered message, but groups and indicators added
 * before it stay in the manager.
 */
#include "formula/KtIndexSource.h"

#include <cstring>
#include <memory>
#include <sstream>

#include "formula/KtIndexManager.h"
#include "platform/Text.h"

namespace {

struct SourceReader {
    CKtIndexManager& manager;
    std::string* error;
    CKtIndexGroup* group = nullptr;
    // Set from INDEX until a successful END; being non-null is what marks a definition as open.
    std::unique_ptr<CKtIndex> index;
    uint32_t place = 0;
    std::string formula, notes;
    enum { HEADER, FORMULA, NOTES } mode = HEADER;
    int lineNumber = 0;

    // Returns false in every case, so callers can report and leave in one statement. It writes
    // through error unconditionally, so that pointer must not be null.
    bool Fail(const std::string& message)
    {
        *error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    }

    bool Finish()
    {
        if (!index)
            return Fail("END without INDEX");
        const std::string name = GbkToUtf8(index->name);   // a failed compile empties the indicator
        if (!index->Compile(Utf8ToGbk(formula).c_str(), true))
            return Fail(name + ": " + GbkToUtf8(index->errorText));
        index->SetNotes(Utf8ToGbk(notes).c_str());
        index->flags |= INDEX_SYSTEM | place;
        // Releasing also empties the pointer, which lets the next GROUP or INDEX through and
        // satisfies the check at the end of the text.
        group->AddIndex(index.release());
        mode = HEADER;
        return true;
    }

    bool Header(const std::string& line)
    {
        std::istringstream words(line);
        std::string word, rest;
        words >> word;
        std::getline(words >> std::ws, rest);
        // The stored fields hold GBK: their limits count its bytes.
        const std::string text = Utf8ToGbk(rest);
        if ((word == "GROUP" || word == "INDEX") && index)
            return Fail(GbkToUtf8(index->name) + " has no END");
        if (word == "GROUP") {
            // Only the size of the field is taken, so group may still be null here. The strict
            // limit leaves room for the terminating zero.
            if (text.size() >= sizeof group->name)
                return Fail("a group name has at most 31 bytes");
            // Naming an existing group again reopens it, so its indicators may be spread over
            // several places in the text.
            group = manager.FindGroup(text.c_str());
            if (!group) {
                group = new CKtIndexGroup(text.c_str());
                manager.AddGroup(group);
            }
            return true;
        }
        if (word == "INDEX") {
            if (!group)
                return Fail("INDEX before GROUP");
            if (text.empty() || text.size() >= sizeof index->name)
                return Fail("an indicator name has 1 to 15 bytes");
            index = std::make_unique<CKtIndex>();
            std::strncpy(index->name, text.c_str(), sizeof index->name - 1);
            place = 0;
            formula.clear();
            notes.clear();
            return true;
        }
        if (!index)
            return Fail("\"" + word + "\" outside an indicator");
        if (word == "DESCRIPTION") {
            if (text.size() >= sizeof index->description)
                return Fail("a description has at most 511 bytes");
            std::strncpy(index->description, text.c_str(), sizeof index->description - 1);
            return true;
        }
        if (word == "PLACE") {
            if (rest != "sub" && rest != "overlay" && rest != "main")
                return Fail("PLACE is sub, overlay or main");
            place = rest == "sub" ? 0 : rest == "overlay" ? 1 : 2;
            return true;
        }
        // The numbers come as min, max, default, step: "N 1 100 5 1" allows 1 to 100 and starts at
        // 5. The name ends at the first blank.
        if (word == "PARAM") {
            CKtIndexParam p{};
            std::istringstream values(rest);
            std::string name;
            if (!(values >> name >> p.min >> p.max >> p.defaultValue >> p.step) ||
                Utf8ToGbk(name).size() >= sizeof p.name)
                return Fail("PARAM name min max default step");
            std::strncpy(p.name, Utf8ToGbk(name).c_str(), sizeof p.name - 1);
            p.value = p.defaultValue;
            if (!index->AddParam(p))
                return Fail("parameter " + name + " repeated or beyond the 16th");
            return true;
        }
        if (word == "FORMULA") {
            mode = FORMULA;
            return true;
        }
        if (word == "END")
            return Finish();
        return Fail("unknown word \"" + word + "\"");
    }

    bool Line(const std::string& line)
    {
        ++lineNumber;
        if (mode == HEADER && (line.empty() || line[0] == '#'))
            return true;
        // In formula and notes only a line that is exactly END closes the indicator; with a blank
        // before or after it, it is ordinary text. Empty lines and lines starting with # are text
        // there too.
        if (mode != HEADER && line == "END")
            return Finish();
        if (mode == FORMULA && line == "NOTES") {
            mode = NOTES;
            return true;
        }
        if (mode != HEADER) {
            std::string& text = mode == FORMULA ? formula : notes;
            // Breaks go between lines, not after the last: A and B become "A\r\nB". Blank lines
            // before the first text vanish, because the string is still empty when the next line
            // arrives.
            text += text.empty() ? line : "\r\n" + line;
            return true;
        }
        return Header(line);
    }
};

} // namespace

bool ReadIndicatorSource(const std::string& text, CKtIndexManager& manager, std::string* error)
{
    SourceReader reader{manager, error};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Drops the carriage return of a CRLF file, which would otherwise keep END and NOTES from
        // matching.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!reader.Line(line))
            return false;
    }
    if (reader.index)
        return reader.Fail("the last indicator has no END");
    return true;
}
