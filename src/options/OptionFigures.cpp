/*
 * Decodes pushed option figures and writes them into the records of the options data centre.
 * ApplyOptionValues cuts the bytes into items, and ApplyOptionValue routes each by its field id.
 * Style and expiry are converted and go through their own setters, while the other figures are
 * stored as the doubles they arrive as.
 */
#include "options/OptionFigures.h"

#include "marketdata/DataAccess.h"
#include "options/OptionsDataCenter.h"

#include <cmath>
#include <cstring>

namespace {
// The feed's doubles carry whole numbers for style and date; a value that is
// no number or does not fit an int32 counts as 0.
int32_t Truncated(double value)
{
    // The limits lie one outside the int32 range because the cast drops fractions: 2147483647.9
    // still gives 2147483647, while 2147483648.0 gives 0.
    return std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : 0;
}
} // namespace

void ApplyOptionValue(STKPTR option, uint16_t fieldId, double value)
{
    OptionsDataCenter& centre = *GetOptionsDataCenter();
    if (!centre.IsOption(option))
        return;
    auto set = [&](OptionsField field) { centre.SetField(option, field, &value, sizeof value); };
    switch (fieldId) {
    case 6: set(OptionsField::HistoricalVolatility); break;
    case 3003: SetOptionExerciseStyle(option, Truncated(value)); break;
    case 3005: SetOptionExpiry(option, YmdToBarTime(Truncated(value))); break;
    case 3008: set(OptionsField::ImpliedVolatility); break;
    case 3009: set(OptionsField::Delta); break;
    case 3010: set(OptionsField::Gamma); break;
    case 3011: set(OptionsField::Rho); break;
    case 3012: set(OptionsField::Theta); break;
    case 3013: set(OptionsField::Vega); break;
    default: break;
    }
}

void SetOptionExerciseStyle(STKPTR option, int32_t style)
{
    GetOptionsDataCenter()->SetField(option, OptionsField::ExerciseStyle, &style, sizeof style);
}

void SetOptionExpiry(STKPTR option, BarTime expiry)
{
    OptionsDataCenter& centre = *GetOptionsDataCenter();
    // The dates are set by the style the record holds at this moment.
    centre.SetExpiry(option, expiry);
    const uint8_t known = 1;
    centre.SetField(option, OptionsField::ExpiryKnown, &known, sizeof known);
}

void ApplyOptionValues(STKPTR option, const uint8_t* items, size_t bytes)
{
    if (!items)
        return;
    for (size_t at = 0; at + kOptionItemBytes <= bytes; at += kOptionItemBytes) {
        uint16_t id;
        double value;
        // The value starts at byte 2 of an item and may be unaligned, so both parts are copied
        // out.
        std::memcpy(&id, items + at, sizeof id);
        std::memcpy(&value, items + at + sizeof id, sizeof value);
        ApplyOptionValue(option, id, value);
    }
}
