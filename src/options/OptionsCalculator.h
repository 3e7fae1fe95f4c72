// The option calculator (kind 1 of the registry).
#pragma once

#include "options/CommonCalculator.h"

class OptionsCalculator : public CommonCalculator {};
