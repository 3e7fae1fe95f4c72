// The arbitrage calculator (kind 2 of the registry): the common operations only.
#pragma once

#include "options/CommonCalculator.h"

class ArbitrageCalculator : public CommonCalculator {};
