// The base of the VCL-shaped classes: objects, owned components, events,
// string lists and the message record a control's window procedure gets.
// Texts (AnsiString) are std::string holding GBK. GUI thread only.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef std::string AnsiString;

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler from a member function of an object:
//   Button1->OnClick = Bind(this, &TLoginForm::Button1Click);
template <class C, class B, class R, class... A>
std::function<R(A...)> Bind(C* object, R (B::*method)(A...))
{
    B* target = object;
    return [target, method](A... args) -> R { return (target->*method)(std::forward<A>(args)...); };
}

// Shift, Alt, Ctrl and mouse buttons held during an input event.
enum TShiftStateFlag : unsigned {
    ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64,
};
struct TShiftState {
    unsigned bits = 0;
    TShiftState() = default;
    TShiftState(TShiftStateFlag f) : bits(f) {}
    bool Contains(TShiftStateFlag f) const { return (bits & f) != 0; }
    TShiftState& operator<<(TShiftStateFlag f) { bits |= f; return *this; }
    TShiftState& operator>>(TShiftStateFlag f) { bits &= ~static_cast<unsigned>(f); return *this; }
    bool operator==(const TShiftState& o) const { return bits == o.bits; }
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

typedef std::function<void(TObject* Sender)> TNotifyEvent;
typedef std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)> TKeyEvent;
typedef std::function<void(TObject* Sender, char& Key)> TKeyPressEvent;
typedef std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> TMouseEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> TMouseMoveEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, POINT MousePos, bool& Handled)>
    TMouseWheelEvent;

// What a control's window procedure receives; Result is its answer.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Components belong to an owner, which deletes them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_[static_cast<size_t>(i)]; }
    // The owned component of that name (ASCII case ignored), or null.
    TComponent* FindComponent(const AnsiString& name) const;
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& name) { name_ = name; }
    // Pointer-sized: forms keep object pointers in their components' tags.
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t tag) { tag_ = tag; }

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    AnsiString name_;
    intptr_t tag_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Strings with an object each. Controls that show a list (list boxes, combo
// boxes) hand out their TStrings; changing it changes what they show.
class TStrings : public TObject {
public:
    TNotifyEvent OnChange;

    int Count() const { return static_cast<int>(items_.size()); }
    const AnsiString& Strings(int i) const { return items_.at(static_cast<size_t>(i)).first; }
    const AnsiString& operator[](int i) const { return Strings(i); }
    void SetStrings(int i, const AnsiString& s);
    TObject* Objects(int i) const { return items_.at(static_cast<size_t>(i)).second; }
    void SetObjects(int i, TObject* o);

    virtual int Add(const AnsiString& s) { return AddObject(s, nullptr); }
    virtual int AddObject(const AnsiString& s, TObject* o);
    void Insert(int i, const AnsiString& s) { InsertObject(i, s, nullptr); }
    void InsertObject(int i, const AnsiString& s, TObject* o);
    void Delete(int i);
    void Clear();
    void Exchange(int a, int b);
    void Move(int from, int to);
    // Index of the exact string (ASCII case ignored, as the VCL compares), or -1.
    int IndexOf(const AnsiString& s) const;
    int IndexOfObject(TObject* o) const;
    void AddStrings(const TStrings* other);
    void Assign(const TStrings* other);

    // "name=value" lines.
    AnsiString Names(int i) const;
    AnsiString Values(const AnsiString& name) const;
    void SetValues(const AnsiString& name, const AnsiString& value);
    int IndexOfName(const AnsiString& name) const;

    // Lines joined by CR LF; setting splits at CR LF, LF or CR.
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    // Comma-separated, items with spaces, commas or quotes in double quotes.
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& text);
    char Delimiter = ',';
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& text);

    // Files hold the lines as GBK bytes; the name is GBK.
    bool LoadFromFile(const AnsiString& fileName);
    bool SaveToFile(const AnsiString& fileName) const;

    void BeginUpdate() { ++updating_; }
    void EndUpdate();

protected:
    virtual void Changed();
    std::vector<std::pair<AnsiString, TObject*>> items_;
    int updating_ = 0;
    bool pending_ = false;
};

class TStringList : public TStrings {
public:

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool cs) { caseSensitive_ = cs; }
    TDuplicates Duplicates = dupAccept;

    int AddObject(const AnsiString& s, TObject* o) override;
    // In a sorted list: whether s is present, and where it is or would go.
    bool Find(const AnsiString& s, int& index) const;
    void Sort();
    void CustomSort(const std::function<int(TStringList* list, int a, int b)>& compare);

private:
    int Compare(const AnsiString& a, const AnsiString& b) const;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};
