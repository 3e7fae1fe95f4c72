/*
 * Answers one account request per connection from an in-memory table of users and passwords. Serve
 * reads a line and passes it to Answer, which records it, checks the password and then verifies or
 * changes the account. Sessions run on their own threads, so the table and the record share one
 * mutex.
 */
#include "testpeers/AccountServer.h"

#include "platform/Text.h"

namespace peers {

namespace {

std::vector<std::string> Fields(const std::string& line)
{
    // Starts with one empty field, so "M|u|old|" yields four fields, the last empty, which Answer
    // refuses as a new password.
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '|')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

} // namespace

std::vector<std::string> AccountServer::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::string AccountServer::PasswordOf(const std::string& user) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = accounts_.find(user);
    return it == accounts_.end() ? std::string() : it->second;
}

std::string AccountServer::Answer(const std::string& line)
{
    // Held for the whole request, so the password check and the change are one step to other
    // sessions.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    const auto f = Fields(line);
    // Too few fields take the same path as an unknown user, and f[1] and f[2] are not touched.
    auto account = f.size() >= 3 ? accounts_.find(f[1]) : accounts_.end();
    if (account == accounts_.end() || account->second != f[2])
        return "A|-1|" + u8"用户名或密码错误。"_gbk;
    if (f[0] == "V" && f.size() == 3)
        return notice_.empty() ? "A|0|" : "A|1|" + notice_;
    if (f[0] == "M" && f.size() == 4 && !f[3].empty()) {
        account->second = f[3];
        return "A|0|" + u8"密码已修改。"_gbk;
    }
    return "A|-2|" + u8"无效的请求。"_gbk;
}

void AccountServer::Serve(int fd)
{
    std::string line;
    if (!ReadUntil(fd, line, "\n", 128))
        return;
    line.pop_back();
    WriteAll(fd, Answer(line) + "\n");
}

} // namespace peers
