// The lists of one trading login and the process-wide lists, with the
// operations the engine and the panel use on them.
#pragma once

#include "foundation/EArray.h"
#include "trading/records/ConditionOrder.h"
#include "trading/records/TradeRecords.h"

#include <cstring>

class OrderList : public EArray<CKestOrderField> {
public:
    OrderList() : EArray(128) {}
    // Appends a copy made by the selective copy below; index or -1.
    int AddOrder(const CKestOrderField& order);
    // Index of the library's order with that reference (case ignored), or
    // -1; open-trigger orders ('p') never match.
    int FindByRef(const char* orderRef) const;
};

// Copies what an order record knows into target: the codes and counts always,
// the price only when it is one, the texts only when they are not empty, so
// that an update never blanks what is known.
void MergeOrderFields(CKestOrderField& target, const CKestOrderField& from);

class TradeList : public EArray<Trade_Lite> {
public:
    TradeList() : EArray(256) {}
};

class PositionList : public EArray<InvestorPosition_Lite> {
public:
    PositionList() : EArray(16) {}
};

class BankEntryList : public EArray<CKestTransferBankField> {
public:
    BankEntryList() : EArray(4) {}
};

class TransferDetailList : public EArray<CKestTransferDetailField> {
public:
    TransferDetailList() : EArray(128) {}
};

// Makes to a copy of from; false (to unchanged) when memory runs out.
template <class T>
bool TakeList(EArray<T>& to, const EArray<T>& from)
{
    const int was = to.GetSize(), n = from.GetSize();
    if (to.SetSize(n) < n) {
        to.SetSize(was);
        return false;
    }
    if (n > 0)
        std::memcpy(static_cast<void*>(to.GetData()), from.GetData(), size_t(n) * sizeof(T));
    return true;
}

// The process-wide lists, made before main and destroyed after it.
extern EArray<ContractNameList> ContractGroups;
extern EArray<ShortContractName> ShortcutContracts;
extern EArray<ConditionOrder> ConditionOrders;
extern EArray<OptionShortcut> OptionShortcuts;
extern PositionList Positions;

// The contract table: one block replaced whole by every contract answer.
extern CContractInfo* ContractTable;
extern int ContractCount;
// Takes ownership of a block made with new[]; the old one is freed.
void ReplaceContractTable(CContractInfo* table, int count);
// The first contract with the code (case ignored), or with the instrument's
// market and index (its group byte is not compared).
CContractInfo* FindContract(const char* code);
CContractInfo* FindContractByStock(STKPTR instrument);

// Comparators for qsort.
int CompareContractByInstrument(const void* a, const void* b);
int CompareOrderByRef(const void* a, const void* b);
int ComparePositions(const void* a, const void* b);
int CompareTransferDetails(const void* a, const void* b);

// Numeric texts (order references, trade numbers) by value at any length:
// blanks and leading zeros skipped, then the longer run of digits is larger.
int CompareNumericText(const char* a, const char* b);
