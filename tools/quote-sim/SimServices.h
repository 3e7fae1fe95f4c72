// The services quote-sim offers on top of login: the start-up downloads
// (version, market descriptors and dates, code tables, trade codes, finance,
// files with resume, blocks, bonds) and the data replies of the simulated
// market. Faults can be set per command: refuse, stall, drop the link, or
// cut an answer short.
#pragma once

#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimMarket.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
    Refuse, // an error answer
    Stall,  // no answer at all
    Drop,   // the link is closed instead of answering
    Cut,    // the first part of the answer is sent, then the link is closed
};

struct SimFault {
    uint8_t command;
    FaultKind kind;
    int after = 0; // requests of the command served normally first
    int times = 1; // then this many faulty ones
};

struct SimFile {
    std::string bytes;
    uint32_t stamp = 2026121108; // yyyymmddhh
};

struct SimBlock {
    uint32_t number;
    std::string name; // GBK, at most 16 bytes
    uint32_t stamp;
    std::vector<std::pair<uint16_t, std::string>> members; // market id, code
};

struct SimBlockType {
    uint8_t code;
    std::string name; // GBK
    std::vector<SimBlock> blocks;
};

struct ServiceOptions {
    uint32_t version = 0;       // answer of the version check
    size_t codeTableBatch = 100; // entries per code-table answer
    size_t fileChunk = 0;       // file bytes per answer; 0: the whole rest
    size_t tickBatch = 0;       // ticks per answer; 0: as many as asked
    size_t sortedListShortBy = 0; // records left off the end of each sorted-list answer
};

class MarketServices {
public:
    // Installs the handlers on the server; both must outlive the serving.
    MarketServices(QuoteSim& server, SimMarket& market, ServiceOptions options = {});

    // The files of the download list; the defaults are set at construction.
    void SetFile(const std::string& name, const std::string& bytes, uint32_t stamp = 2026121108);
    void RemoveFile(const std::string& name);
    std::map<std::string, SimFile> Files() const;
    std::vector<SimBlockType> Blocks() const;
    void SetBlocks(std::vector<SimBlockType> blocks);
    void AddFault(const SimFault& fault);
    void Step(int minutes = 1);
    ServiceOptions& Options() { return options_; }

    // The files as the terminal should keep them, for comparisons.
    std::string BlockTypeFile() const;
    std::string BlockIndexFile(const SimBlockType& type) const;
    static std::string BlockMemberFile(const SimBlock& block);
    std::string BondInfoRecords() const;        // 117-byte records
    std::string BondValueRecords(uint16_t marketId) const; // 59-byte records
    std::string TradeCodeRecords(int market) const;         // 42-byte records

private:
    using Parts = std::vector<std::string>;
    void Install();
    // Handles a request under the fault rules; make builds the answer.
    void Serve(Session& s, uint8_t command, const std::function<Parts()>& make);
    Parts FileAnswer(const std::string& request);
    Parts CodeTableAnswer(const std::string& request);
    Parts BlockFilesAnswer(const std::string& request);
    Parts FinanceAnswer(const std::string& request);
    void InstallDataReplies();
    // One sorted-list record of the layout the sort code asks for.
    std::string SortedListRecord(uint8_t code, int market, int instrument) const;

    QuoteSim& server_;
    SimMarket& market_;
    ServiceOptions options_;
    mutable std::mutex mutex_;
    std::map<std::string, SimFile> files_;
    std::vector<SimBlockType> blocks_;
    uint32_t blockStamp_ = 2026121101;
    std::vector<SimFault> faults_;
    std::map<uint8_t, int> served_;
};

// Cuts records into parts of at most 8,192 bytes, each led by head.
std::vector<std::string> PartsWithHead(const std::string& head, const std::string& records, size_t recordSize,
                                       const std::string& firstExtra = {});

} // namespace sim
