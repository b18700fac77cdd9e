// A strict recursive reader of JSON text: it accepts only well-formed documents
// and reports where the first fault is.
#include "bench/link/json_check.h"

#include <cctype>
#include <cstring>

namespace Quillet::Bench {

namespace {

// Reads the text once from left to right with a single cursor and builds no values. value() picks
// the rule by the next character and calls itself for the contents of objects and arrays;
// document() allows blanks around one value and nothing else. On success the cursor stands after
// what was read, and on failure it stays where reading stopped, which isValidJson passes on as the
// offset. The text is held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& text) : t_(text) {}

    bool document() {
        blanks();
        if (!value(0))
            return false;
        blanks();
        return i_ == t_.size();
    }
    size_t at() const { return i_; }

private:
    static constexpr int kDepthMax = 200;

    void blanks() {
        // strchr also matches the terminator of its list, so without the last test a zero byte
        // would pass as a blank.
        while (i_ < t_.size() && std::strchr(" \t\r\n", t_[i_]) != nullptr && t_[i_] != '\0')
            ++i_;
    }
    bool take(char c) {
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(const char* w) {
        const size_t n = std::strlen(w);
        if (t_.compare(i_, n, w) != 0)
            return false;
        i_ += n;
        return true;
    }
    bool digits() {
        const size_t start = i_;
        while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_])))
            ++i_;
        return i_ > start;
    }
    bool number() {
        take('-');
        // A leading zero stands alone: for "01" this succeeds after the 0, and document() then
        // fails on the 1 left over.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            // Takes at most one sign, so "1e+-5" fails at digits().
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }
    bool string() {
        if (!take('"'))
            return false;
        while (i_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[i_++]);
            if (c == '"')
                return true;
            // Raw control characters must be escaped in JSON. The unsigned cast matters here, as
            // bytes from 0x80 up could otherwise be negative and be refused.
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (i_ >= t_.size())
                return false;
            const char e = t_[i_++];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k)
                    if (i_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[i_++])))
                        return false;
            } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                return false;
            }
        }
        return false;
    }
    bool value(int depth) {
        // Bounds the recursion so that deep nesting cannot exhaust the stack. The outermost value
        // has depth 0, so 201 nested arrays pass and 202 fail.
        if (depth > kDepthMax || i_ >= t_.size())
            return false;
        const char c = t_[i_];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            blanks();
            // Empty containers are accepted only here. Inside the loop a comma must be followed by
            // another member, so "[1,]" fails.
            if (take(close))
                return true;
            for (;;) {
                blanks();
                if (c == '{') {
                    if (!string())
                        return false;
                    blanks();
                    if (!take(':'))
                        return false;
                    blanks();
                }
                if (!value(depth + 1))
                    return false;
                blanks();
                if (take(close))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        if (c == '"')
            return string();
        if (c == 't')
            return word("true");
        if (c == 'f')
            return word("false");
        if (c == 'n')
            return word("null");
        // Whatever is left must be a number; "+1" or a stray letter fails at its first character.
        return number();
    }

    const std::string& t_;
    size_t i_ = 0;
};

} // namespace

bool isValidJson(const std::string& text, size_t* where) {
    Reader reader(text);
    const bool ok = reader.document();
    if (!ok && where != nullptr)
        *where = reader.at();
    return ok;
}

} // namespace Quillet::Bench
