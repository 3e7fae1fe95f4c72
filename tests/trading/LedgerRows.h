// The position rows of one side of a contract against the lots the tests'
// ledger holds: the part from before today and today's part where the
// exchange splits them, else one whole row.
#pragma once

#include "support/ClearingLedger.h"
#include "platform/Text.h"
#include "trading/records/TradeLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const InvestorPosition_Lite* PositionRow(const char* code, char direction, int part)
{
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (EqualsNoCase(r.Code, code) && r.Direction == direction && r.Part == part)
            return &r;
    }
    return nullptr;
}

inline void ExpectRowsHoldTheLots(const ledger::ClearingLedger& book, const char* code, char side, bool split,
                                  const std::string& when)
{
    SCOPED_TRACE(when);
    int rows = 0;
    for (const int part : split ? std::vector<int>{1, 2} : std::vector<int>{0}) {
        const ledger::Holding e = book.HeldPart(code, side, part);
        const InvestorPosition_Lite* r = PositionRow(code, side, part);
        if (e.volume == 0) {
            EXPECT_EQ(r, nullptr) << code << " part " << part;
            continue;
        }
        ++rows;
        ASSERT_NE(r, nullptr) << code << " part " << part;
        EXPECT_EQ(r->Volume, e.volume) << code << " part " << part;
        EXPECT_NEAR(r->OpenAvgPrice, e.openAverage, 1e-6) << code << " part " << part;
        EXPECT_NEAR(r->PositionAvgPrice, e.positionAverage, 1e-6) << code << " part " << part;
    }
    int held = 0;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        held += EqualsNoCase(r.Code, code) && r.Direction == side ? 1 : 0;
    }
    EXPECT_EQ(held, rows) << code;
}
