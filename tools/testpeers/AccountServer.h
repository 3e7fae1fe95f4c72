// The account server behind the account library stand-in. One request line
// per connection: "V|user|password\n" verifies, "M|user|old|new\n" changes
// the password; the answer is "A|code|text\n" (code < 0 refused, 0 accepted,
// > 0 accepted with a notice).
#pragma once

#include "testpeers/PeerServer.h"

#include <map>

namespace peers {

class AccountServer : public PeerServer {
public:
    explicit AccountServer(std::map<std::string, std::string> accounts, std::string notice = {})
        : accounts_(std::move(accounts)), notice_(std::move(notice)) {}
    ~AccountServer() override { Stop(); }

    std::vector<std::string> Lines() const;
    std::string PasswordOf(const std::string& user) const;

protected:
    void Serve(int fd) override;

private:
    std::string Answer(const std::string& line);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> accounts_;
    std::string notice_;
    std::vector<std::string> lines_;
};

} // namespace peers
