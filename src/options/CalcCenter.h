// The process-wide registry of calculators: one per kind, made on first request.
#pragma once

#include "options/CommonCalculator.h"

#include <map>
#include <memory>

class CalcCenter {
public:
    enum : int8_t { kCommon = 0, kOptions = 1, kArbitrage = 2 };

    static CalcCenter* Instance();
    // Deletes the registry and its calculators; the next Instance is a new one.
    static void DestroyInstance();

    // The calculator of a kind (0 common, 1 options, 2 arbitrage), made on the
    // first request; null for any other kind.
    CommonCalculator* GetCalculator(int8_t kind);
    void Clear();
    size_t Count() const { return calculators_.size(); }

private:
    CalcCenter() = default;
    std::map<int, std::unique_ptr<CommonCalculator>> calculators_;
};
