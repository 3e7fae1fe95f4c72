#include "formula/FormulaHost.h"

#include <ctime>

KtLocalTime FormulaHost::GetLocalTime()
{
    std::time_t now = std::time(nullptr);
    std::tm t = *std::localtime(&now);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

namespace {
FormulaHost defaultHost;
FormulaHost* currentHost = &defaultHost;
}

FormulaHost& GetFormulaHost() { return *currentHost; }

void SetFormulaHost(FormulaHost* host) { currentHost = host ? host : &defaultHost; }
