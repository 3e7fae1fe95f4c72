// Components and string lists.
#include "platform/VclClasses.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

// ---- TComponent -----------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Newest first, so that a component outlives those made after it.
    while (!components_.empty())
        delete components_.back();
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    for (TComponent* c : components_)
        if (EqualsNoCase(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c)
{
    if (c->owner_)
        c->owner_->RemoveComponent(c);
    c->owner_ = this;
    components_.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c)
{
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end())
        components_.erase(it);
    c->owner_ = nullptr;
}

// ---- TStrings -------------------------------------------------------------------

void TStrings::Changed()
{
    if (updating_) {
        pending_ = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

void TStrings::EndUpdate()
{
    if (updating_ > 0 && --updating_ == 0 && pending_) {
        pending_ = false;
        Changed();
    }
}

void TStrings::SetStrings(int i, const AnsiString& s)
{
    items_.at(static_cast<size_t>(i)).first = s;
    Changed();
}

void TStrings::SetObjects(int i, TObject* o)
{
    items_.at(static_cast<size_t>(i)).second = o;
    Changed();
}

int TStrings::AddObject(const AnsiString& s, TObject* o)
{
    items_.emplace_back(s, o);
    Changed();
    return Count() - 1;
}

void TStrings::InsertObject(int i, const AnsiString& s, TObject* o)
{
    i = std::clamp(i, 0, Count());
    items_.insert(items_.begin() + i, {s, o});
    Changed();
}

void TStrings::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    items_.erase(items_.begin() + i);
    Changed();
}

void TStrings::Clear()
{
    if (items_.empty())
        return;
    items_.clear();
    Changed();
}

void TStrings::Exchange(int a, int b)
{
    std::swap(items_.at(static_cast<size_t>(a)), items_.at(static_cast<size_t>(b)));
    Changed();
}

void TStrings::Move(int from, int to)
{
    if (from == to || from < 0 || from >= Count() || to < 0 || to >= Count())
        return;
    auto item = items_[static_cast<size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
    Changed();
}

int TStrings::IndexOf(const AnsiString& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (EqualsNoCase(items_[static_cast<size_t>(i)].first, s))
            return i;
    return -1;
}

int TStrings::IndexOfObject(TObject* o) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].second == o)
            return i;
    return -1;
}

void TStrings::AddStrings(const TStrings* other)
{
    BeginUpdate();
    for (int i = 0; i < other->Count(); ++i)
        AddObject(other->Strings(i), other->Objects(i));
    EndUpdate();
}

void TStrings::Assign(const TStrings* other)
{
    BeginUpdate();
    Clear();
    AddStrings(other);
    EndUpdate();
}

AnsiString TStrings::Names(int i) const
{
    const AnsiString& s = Strings(i);
    size_t eq = s.find('=');
    return eq == AnsiString::npos ? AnsiString() : s.substr(0, eq);
}

int TStrings::IndexOfName(const AnsiString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const AnsiString& s = items_[static_cast<size_t>(i)].first;
        size_t eq = s.find('=');
        if (eq != AnsiString::npos && EqualsNoCase(s.substr(0, eq), name))
            return i;
    }
    return -1;
}

AnsiString TStrings::Values(const AnsiString& name) const
{
    int i = IndexOfName(name);
    return i < 0 ? AnsiString() : Strings(i).substr(name.size() + 1);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value)
{
    int i = IndexOfName(name);
    if (value.empty()) {
        Delete(i);
        return;
    }
    if (i < 0)
        Add(name + "=" + value);
    else
        SetStrings(i, name + "=" + value);
}

AnsiString TStrings::Text() const
{
    AnsiString out;
    for (auto& item : items_)
        out += item.first + "\r\n";
    return out;
}

void TStrings::SetText(const AnsiString& text)
{
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == AnsiString::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    EndUpdate();
}

namespace {

AnsiString Quoted(const AnsiString& s, char delimiter)
{
    bool plain = !s.empty() && s.find_first_of(std::string(" \"") + delimiter) == AnsiString::npos;
    if (plain)
        return s;
    AnsiString out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::vector<AnsiString> SplitDelimited(const AnsiString& text, char delimiter, bool spaceSplits)
{
    std::vector<AnsiString> out;
    size_t i = 0, n = text.size();
    auto isSep = [&](char c) { return c == delimiter || (spaceSplits && c == ' '); };
    while (i < n) {
        AnsiString item;
        if (text[i] == '"') {
            for (++i; i < n; ++i) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
            while (i < n && !isSep(text[i]))
                item += text[i++];
        } else {
            while (i < n && !isSep(text[i]))
                item += text[i++];
        }
        out.push_back(item);
        if (i < n)
            ++i;  // the separator
    }
    if (!text.empty() && isSep(text.back()))
        out.emplace_back();
    return out;
}

}  // namespace

AnsiString TStrings::DelimitedText() const
{
    AnsiString out;
    for (int i = 0; i < Count(); ++i) {
        if (i)
            out += Delimiter;
        out += Quoted(Strings(i), Delimiter);
    }
    return out;
}

void TStrings::SetDelimitedText(const AnsiString& text)
{
    BeginUpdate();
    Clear();
    for (auto& s : SplitDelimited(text, Delimiter, true))
        Add(s);
    EndUpdate();
}

AnsiString TStrings::CommaText() const
{
    AnsiString out;
    for (int i = 0; i < Count(); ++i) {
        if (i)
            out += ',';
        out += Quoted(Strings(i), ',');
    }
    return out;
}

void TStrings::SetCommaText(const AnsiString& text)
{
    BeginUpdate();
    Clear();
    for (auto& s : SplitDelimited(text, ',', true))
        Add(s);
    EndUpdate();
}

bool TStrings::LoadFromFile(const AnsiString& fileName)
{
    FILE* f = std::fopen(OsPath(fileName).c_str(), "rb");
    if (!f)
        return false;
    AnsiString text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    SetText(text);
    return true;
}

bool TStrings::SaveToFile(const AnsiString& fileName) const
{
    FILE* f = std::fopen(OsPath(fileName).c_str(), "wb");
    if (!f)
        return false;
    AnsiString text = Text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// ---- TStringList ----------------------------------------------------------------

int TStringList::Compare(const AnsiString& a, const AnsiString& b) const
{
    return caseSensitive_ ? a.compare(b) : StrICmpAscii(a, b);
}

bool TStringList::Find(const AnsiString& s, int& index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(items_[static_cast<size_t>(mid)].first, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::AddObject(const AnsiString& s, TObject* o)
{
    if (!sorted_)
        return TStrings::AddObject(s, o);
    int at;
    if (Find(s, at)) {
        if (Duplicates == dupIgnore)
            return at;
        if (Duplicates == dupError)
            throw std::runtime_error("String list does not allow duplicates");
    }
    InsertObject(at, s, o);
    return at;
}

void TStringList::Sort()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
    Changed();
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted && !sorted_ && Count() > 1) {
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& compare)
{
    // The comparison takes indices, so sort a permutation and apply it.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<std::pair<AnsiString, TObject*>> sorted;
    for (int i : order)
        sorted.push_back(items_[static_cast<size_t>(i)]);
    items_ = std::move(sorted);
    Changed();
}
