#pragma once
#include <ostream>
#include <streambuf>
#include <string>

namespace host {

// `text` with the password of every connection string in it left out: a "password=VALUE" item
// (any letter case, blanks around "=", VALUE quoted with '…' and backslash escapes or not) goes
// whole, and a URL's "user:password@" keeps only "user@". A value GDAL masked up to its first
// blank ("password=XXXX tail' …") goes with the tail of the quoted password. Nothing else
// changes. Never throws but for memory.
std::string withoutPassword(const std::string& text);

// While it lives, what is written to `stream` reaches the stream's own buffer with passwords
// left out, line by line (a password cannot be told apart from half of one).
class PasswordFreeStream {
public:
    explicit PasswordFreeStream(std::ostream& stream);
    // Passes on what is still held and gives the stream its buffer back.
    ~PasswordFreeStream();
    PasswordFreeStream(const PasswordFreeStream&) = delete;
    PasswordFreeStream& operator=(const PasswordFreeStream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::streambuf* target) : target_(target) {}
        // Passes on every whole line held, and with `all` the rest too.
        bool pass(bool all);

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        std::streambuf* target_;
        std::string held_;
        bool failed_ = false;
    };

    std::ostream& stream_;
    Buffer buffer_;
    std::streambuf* original_;
};

}  // namespace host
