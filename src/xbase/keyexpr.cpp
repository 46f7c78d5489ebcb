#include "xbase/keyexpr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <vector>

namespace pemk::xbase {

std::string encodeNumericKey(double value)
{
    if (value == 0.0) {
        value = 0.0; // folds -0.0 into +0.0
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits & 0x8000000000000000ULL) {
        bits = ~bits;
    } else {
        bits |= 0x8000000000000000ULL;
    }
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    }
    return out;
}

double decodeNumericKey(std::string_view key8)
{
    if (key8.size() < 8) {
        return 0.0;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(key8[i]);
    }
    if (bits & 0x8000000000000000ULL) {
        bits &= ~0x8000000000000000ULL;
    } else {
        bits = ~bits;
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

long julianDay(int year, int month, int day)
{
    const long a = (14 - month) / 12;
    const long y = year + 4800 - a;
    const long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

namespace {

bool digits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int toInt(std::string_view s)
{
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

std::string encodeDateKey(std::string_view yyyymmdd)
{
    long jd = 0;
    if (yyyymmdd.size() == 8 && digits(yyyymmdd)) {
        const int y = toInt(yyyymmdd.substr(0, 4));
        const int m = toInt(yyyymmdd.substr(4, 2));
        const int d = toInt(yyyymmdd.substr(6, 2));
        if (m >= 1 && m <= 12 && d >= 1 && d <= 31) {
            jd = julianDay(y, m, d);
        }
    }
    return encodeNumericKey(static_cast<double>(jd));
}

char upper1252(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') {
        return static_cast<char>(u - 0x20);
    }
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) { // à..þ except ÷
        return static_cast<char>(u - 0x20);
    }
    switch (u) {
    case 0x9A: return static_cast<char>(0x8A); // š
    case 0x9C: return static_cast<char>(0x8C); // œ
    case 0x9E: return static_cast<char>(0x8E); // ž
    case 0xFF: return static_cast<char>(0x9F); // ÿ
    default: return c;
    }
}

std::string upper1252(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = upper1252(c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Expression tree

struct KeyExpr::Node {
    enum Kind { Field, Concat, Dtoc, Dtos, Upper, Str, Substr } kind = Field;
    char type = 'C'; // 'C' text of `width` bytes, 'D' date ("yyyymmdd"), 'N' number
    int width = 0;
    FieldDef field;
    std::vector<std::unique_ptr<Node>> args;
    int a = 0; // STR length / SUBSTR start (0-based)
    int b = 0; // STR decimals / SUBSTR length

    struct Value {
        std::string text;
        double number = 0;
    };

    Value eval(std::string_view rec) const
    {
        Value v;
        switch (kind) {
        case Field: {
            if (field.offset < 0 || static_cast<size_t>(field.offset) + field.length > rec.size()) {
                throw XbaseError("record buffer too short for field " + field.name);
            }
            std::string_view raw = rec.substr(field.offset, field.length);
            if (type == 'N') {
                size_t b0 = raw.find_first_not_of(' ');
                size_t e0 = raw.find_last_not_of(' ');
                if (b0 != std::string_view::npos) {
                    std::string_view t = raw.substr(b0, e0 - b0 + 1);
                    if (!t.empty() && t.front() == '+') {
                        t.remove_prefix(1);
                    }
                    double d = 0;
                    auto res = std::from_chars(t.data(), t.data() + t.size(), d);
                    v.number = res.ec == std::errc() ? d : 0.0;
                }
            } else {
                v.text.assign(raw);
            }
            return v;
        }
        case Concat:
            for (const auto& n : args) {
                v.text += n->eval(rec).text;
            }
            return v;
        case Dtoc: {
            const std::string d = args[0]->eval(rec).text;  // "yyyymmdd", 8 bytes
            char out[10];
            std::memcpy(out, d.data() + 6, 2);
            out[2] = '/';
            std::memcpy(out + 3, d.data() + 4, 2);
            out[5] = '/';
            std::memcpy(out + 6, d.data(), 4);
            v.text.assign(out, sizeof out);
            return v;
        }
        case Dtos:
            v.text = args[0]->eval(rec).text;
            return v;
        case Upper:
            v.text = upper1252(args[0]->eval(rec).text);
            return v;
        case Str: {
            double n = args[0]->eval(rec).number;
            const double scale = std::pow(10.0, b);
            n = std::round(n * scale) / scale;
            if (n == 0.0) {
                n = 0.0;
            }
            char buf[400];
            int len = std::snprintf(buf, sizeof buf, "%*.*f", a, b, n);
            if (len < 0 || len > a) {
                v.text.assign(static_cast<size_t>(a), '*');
            } else {
                v.text.assign(buf, static_cast<size_t>(len));
            }
            return v;
        }
        case Substr: {
            const std::string s = args[0]->eval(rec).text;
            v.text = s.substr(std::min<size_t>(static_cast<size_t>(a), s.size()), static_cast<size_t>(b));
            v.text.resize(static_cast<size_t>(b), ' ');
            return v;
        }
        }
        return v;
    }
};

namespace {

class Parser {
public:
    using Node = KeyExpr::Node;

    Parser(std::string_view text, const FieldList& fields) : s_(text), fields_(fields) {}

    std::unique_ptr<Node> parseAll()
    {
        auto n = parseConcat();
        skipBlanks();
        if (pos_ != s_.size()) {
            fail("unexpected text");
        }
        return n;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw XbaseError("invalid key expression \"" + std::string(s_) + "\": " + why);
    }

    void skipBlanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) {
            ++pos_;
        }
    }

    bool take(char c)
    {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!take(c)) {
            fail(std::string("expected '") + c + "'");
        }
    }

    std::string identifier()
    {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
            ++pos_;
        }
        if (start == pos_ || std::isdigit(static_cast<unsigned char>(s_[start]))) {
            fail("expected a name");
        }
        return upper1252(s_.substr(start, pos_ - start));
    }

    int integer()
    {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            ++pos_;
        }
        if (start == pos_ || pos_ - start > 4) {
            fail("expected a number");
        }
        return toInt(s_.substr(start, pos_ - start));
    }

    std::unique_ptr<Node> parseConcat()
    {
        auto first = parseTerm();
        if (!take('+')) {
            return first;
        }
        auto cat = std::make_unique<Node>();
        cat->kind = Node::Concat;
        cat->type = 'C';
        cat->args.push_back(std::move(first));
        do {
            cat->args.push_back(parseTerm());
        } while (take('+'));
        for (const auto& a : cat->args) {
            if (a->type != 'C') {
                fail("only text can be joined with '+'");
            }
            cat->width += a->width;
        }
        return cat;
    }

    std::unique_ptr<Node> parseTerm()
    {
        if (take('(')) {
            auto n = parseConcat();
            expect(')');
            return n;
        }
        const std::string name = identifier();
        if (!take('(')) {
            for (const auto& f : fields_) {
                if (upper1252(f.name) == name) {
                    if (f.type != 'C' && f.type != 'N' && f.type != 'D') {
                        fail("field " + name + " cannot be indexed");
                    }
                    auto n = std::make_unique<Node>();
                    n->kind = Node::Field;
                    n->field = f;
                    n->type = f.type;
                    n->width = f.type == 'D' ? 8 : f.length;
                    if (f.type == 'D' && f.length != 8) {
                        fail("date field " + name + " must be 8 bytes wide");
                    }
                    return n;
                }
            }
            fail("unknown field " + name);
        }
        auto n = std::make_unique<Node>();
        n->args.push_back(parseConcat());
        const Node& arg = *n->args[0];
        if (name == "DTOC" || name == "DTOS") {
            if (arg.type != 'D') {
                fail(name + " needs a date");
            }
            n->kind = name == "DTOC" ? Node::Dtoc : Node::Dtos;
            n->width = name == "DTOC" ? 10 : 8;
        } else if (name == "UPPER") {
            if (arg.type != 'C') {
                fail("UPPER needs text");
            }
            n->kind = Node::Upper;
            n->width = arg.width;
        } else if (name == "STR") {
            if (arg.type != 'N') {
                fail("STR needs a number");
            }
            n->kind = Node::Str;
            n->a = 10;
            n->b = 0;
            if (take(',')) {
                n->a = integer();
                if (take(',')) {
                    n->b = integer();
                }
            }
            if (n->a < 1 || n->a > 240 || n->b > 15 || (n->b > 0 && n->b + 2 > n->a)) {
                fail("bad STR length");
            }
            n->width = n->a;
        } else if (name == "SUBSTR") {
            if (arg.type != 'C') {
                fail("SUBSTR needs text");
            }
            n->kind = Node::Substr;
            expect(',');
            const int start = integer();
            if (start < 1) {
                fail("SUBSTR start must be 1 or more");
            }
            n->a = start - 1;
            const int rest = std::max(0, arg.width - n->a);
            n->b = rest;
            if (take(',')) {
                n->b = std::min(integer(), rest);
            }
            n->width = n->b;
        } else {
            fail("unknown function " + name);
        }
        n->type = 'C';
        expect(')');
        return n;
    }

    std::string_view s_;
    const FieldList& fields_;
    size_t pos_ = 0;
};

} // namespace

KeyExpr::KeyExpr(std::string_view expression, const FieldList& fields) : text_(expression)
{
    root_ = Parser(expression, fields).parseAll();
    if (root_->type == 'C') {
        keyType_ = 'C';
        keyLength_ = root_->width;
        if (keyLength_ < 1 || keyLength_ > 240) {
            throw XbaseError("key expression \"" + text_ + "\" gives a key of " +
                             std::to_string(keyLength_) + " bytes (1 to 240 allowed)");
        }
    } else {
        keyType_ = 'N';
        keyLength_ = 8;
    }
}

KeyExpr::~KeyExpr() = default;
KeyExpr::KeyExpr(KeyExpr&&) noexcept = default;
KeyExpr& KeyExpr::operator=(KeyExpr&&) noexcept = default;

std::string KeyExpr::evaluate(std::string_view record) const
{
    Node::Value v = root_->eval(record);
    switch (root_->type) {
    case 'N': return encodeNumericKey(v.number);
    case 'D': return encodeDateKey(v.text);
    default: return v.text;
    }
}

} // namespace pemk::xbase
