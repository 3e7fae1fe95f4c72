/*
 * Hands out one shared calculator per kind, built on first request and owned by the center until
 * Clear or DestroyInstance.
 */
#include "options/CalcCenter.h"

#include "options/ArbitrageCalculator.h"
#include "options/OptionsCalculator.h"

namespace {
CalcCenter* gInstance = nullptr;

std::unique_ptr<CommonCalculator> MakeCalculator(int kind) {
    switch (kind) {
    case CalcCenter::kCommon: return std::make_unique<CommonCalculator>();
    case CalcCenter::kOptions: return std::make_unique<OptionsCalculator>();
    case CalcCenter::kArbitrage: return std::make_unique<ArbitrageCalculator>();
    default: return nullptr;
    }
}
} // namespace

CalcCenter* CalcCenter::Instance() {
    if (!gInstance) gInstance = new CalcCenter();
    return gInstance;
}

void CalcCenter::DestroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

CommonCalculator* CalcCenter::GetCalculator(int8_t kind) {
    auto it = calculators_.find(kind);
    if (it != calculators_.end()) return it->second.get();
    auto calculator = MakeCalculator(kind);
    // An unknown kind gives null and leaves no entry in the map.
    if (!calculator) return nullptr;
    return calculators_.emplace(kind, std::move(calculator)).first->second.get();
}

// Pointers from GetCalculator are dead after this; the next request builds a new calculator.
void CalcCenter::Clear() { calculators_.clear(); }
