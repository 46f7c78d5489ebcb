// The books are read and written through the engine only. Outside src/engine (and the file
// layer, src/xbase) no source may
//   (a) name a field of the books' tables as a string literal: a literal equal to a field
//       name ("P_NOME", "DIAPAG03"), a stem a month field is built from ("DIAPAG"), a format
//       that becomes a field name once filled ("P%1%2", "DIAPAG%02d"), or an index-key
//       expression over such fields ("DTOS(DATALA)+LANCAM", any case);
//   (b) write a table: the file layer's writes (setStr, setScaled, setNumber, setDate,
//       setLogical, append(), appendFrom, deleteRecord, recall, pack, zap), the screens'
//       wrappers of them (core::setFieldText, core::appendRecord) and the typed records'
//       setters (setRaw, setMoney, setInteger, setDtos, setBalance, setPages). Which table is
//       written cannot be read from the source, so every such call counts, save in the few
//       files below whose own writes go only to tables outside the books.
// The books' tables and their fields come from the schema itself.
//
//   pemk_books_access <source folder>     prints each finding as "file:line: what"; exit 1
#include "engine/schema.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pemk;

namespace {

// Files (relative to the source folder) that call the file layer's writes on tables outside
// the books only. Each entry says which tables and why the file writes them itself.
const char* const kWritesOutsideTheBooks[] = {
    // The wrappers the screens write through (text in Windows-1252, the append's network
    // flag), declared and defined; their callers are checked by the wrappers' names.
    "core/tables.h",
    "core/tables.cpp",
    // The users' access table (name, password, last access date).
    "core/useraccess.cpp",
    // The accent conversion of the cash book's tables (livcaixa, historic).
    "core/accents.cpp",
    // The e-mail address book's own tables (contacts, groups, codes).
    "exchange/email.cpp",
    // The cash book's movement tables, restored from their backup copy.
    "exchange/cashrestore.cpp",
    // The municipalities table (MUNICIP).
    "registers/municip.cpp",
    // The referential charts (PLANOREF, PLANOECF) an import fills; the chart's own import
    // goes through engine/chartbook.
    "registers/chartimport.cpp",
};

struct Literal {
    int line;
    std::string text;
};

// The file with every comment and string or character literal blanked out (line breaks
// kept), and the string literals' texts with their lines.
void split(const std::string& src, std::string& code, std::vector<Literal>& literals)
{
    code = src;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = src.size();
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    auto countLines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (src[k] == '\n')
                ++line;
    };
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            const std::size_t end = src.find('\n', i);
            const std::size_t stop = end == std::string::npos ? n : end;
            blank(i, stop);
            i = stop;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            const std::size_t end = src.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            countLines(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && src[i + 1] == '"'
                   && (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_')
                       || src[i - 1] == 'u' || src[i - 1] == 'U' || src[i - 1] == 'L' || src[i - 1] == '8')) {
            // R"delim( ... )delim"
            const std::size_t open = src.find('(', i + 2);
            if (open == std::string::npos) {
                ++i;
                continue;
            }
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = src.find(close, open + 1);
            const std::size_t stop = end == std::string::npos ? n : end + close.size();
            literals.push_back({line, src.substr(open + 1, (end == std::string::npos ? n : end) - open - 1)});
            blank(i + 1, stop);
            countLines(i, stop);
            i = stop;
        } else if (c == '"' || c == '\'') {
            const int startLine = line;
            std::string text;
            std::size_t k = i + 1;
            while (k < n && src[k] != c && src[k] != '\n') {
                if (src[k] == '\\' && k + 1 < n) {
                    text += src[k];
                    ++k;
                }
                text += src[k];
                ++k;
            }
            if (c == '"')
                literals.push_back({startLine, text});
            blank(i + 1, k);
            i = k < n && src[k] == c ? k + 1 : k;
        } else {
            ++i;
        }
    }
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    return s;
}

class Fields {
public:
    Fields()
    {
        using namespace engine;
        const TableDef books[] = {SEMPRE09(), HISTOR(), CONTADOR(), CONTROLE(), CONTROyy("00"), DADOSENC(),
                                  PLANO(),    PLANOyy("00"), LOTE("01", "00"), DIAR("01", "00")};
        for (const TableDef& t : books)
            for (const auto& f : t.fields)
                names_.insert(upper(f.name));
        // The stems of the month fields (DIAPAG of DIAPAG01), when longer than a letter.
        static const std::regex monthField("([A-Z_]+)[0-9]{2}[A-Z]*");
        for (const std::string& name : names_) {
            std::smatch m;
            if (std::regex_match(name, m, monthField) && m[1].length() > 1)
                stems_.insert(m[1].str());
        }
    }

    std::size_t count() const { return names_.size(); }

    // Why the literal names a field of the books, or empty.
    std::string named(const std::string& literal) const
    {
        if (names_.count(literal))
            return "the field " + literal + " named as a literal";
        if (stems_.count(literal))
            return "a month field built from the literal " + literal;
        // A format that becomes a field name once filled: %1..%99, %d, %02d, %s.
        static const std::regex placeholder("%(?:[0-9]+|0?[0-9]*[ds])");
        if (std::regex_search(literal, placeholder)) {
            std::string pattern;
            std::size_t fixed = 0;
            auto it = std::sregex_iterator(literal.begin(), literal.end(), placeholder);
            std::size_t from = 0;
            for (; it != std::sregex_iterator(); ++it) {
                pattern += escaped(literal.substr(from, std::size_t(it->position()) - from));
                fixed += std::size_t(it->position()) - from;
                pattern += "[A-Z0-9]+";
                from = std::size_t(it->position() + it->length());
            }
            pattern += escaped(literal.substr(from));
            fixed += literal.size() - from;
            if (fixed > 0) {
                const std::regex built(pattern);
                for (const std::string& name : names_)
                    if (std::regex_match(name, built))
                        return "the field " + name + " built from the format \"" + literal + "\"";
            }
        }
        // An index-key or filter expression (no blanks, any case) over fields of the books.
        static const std::regex expression("[A-Za-z0-9_+()]+");
        static const std::regex token("[A-Za-z_][A-Za-z0-9_]*");
        if (std::regex_match(literal, expression)) {
            for (auto it = std::sregex_iterator(literal.begin(), literal.end(), token); it != std::sregex_iterator(); ++it)
                if (names_.count(upper(it->str())))
                    return "the field " + upper(it->str()) + " named in the expression \"" + literal + "\"";
        }
        return {};
    }

private:
    static std::string escaped(const std::string& s)
    {
        std::string out;
        for (char ch : s) {
            if (std::string_view("\\^$.|?*+()[]{}").find(ch) != std::string_view::npos)
                out += '\\';
            out += ch;
        }
        return out;
    }

    std::set<std::string> names_;
    std::set<std::string> stems_;
};

bool isSource(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: pemk_books_access <source folder>\n";
        return 2;
    }
    const fs::path root(argv[1]);
    const Fields fields;
    static const std::regex write(
        R"((?:\.|->)\s*(setStr|setScaled|setNumber|setDate|setLogical|appendFrom|deleteRecord|recall|pack|zap)"
        R"(|setRaw|setMoney|setInteger|setDtos|setBalance|setPages)\s*\()"
        R"(|(?:\.|->)\s*(append)\s*\(\s*\))"
        R"(|\b(setFieldText|appendRecord)\s*\()");
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && isSource(e.path()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const std::set<std::string> allowed(std::begin(kWritesOutsideTheBooks), std::end(kWritesOutsideTheBooks));
    int findings = 0;
    for (const fs::path& file : files) {
        const std::string rel = fs::relative(file, root).generic_string();
        if (rel.rfind("engine/", 0) == 0 || rel.rfind("xbase/", 0) == 0)
            continue;
        std::ifstream in(file, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        std::string code;
        std::vector<Literal> literals;
        split(buf.str(), code, literals);
        for (const Literal& l : literals)
            if (const std::string why = fields.named(l.text); !why.empty()) {
                std::cout << rel << ':' << l.line << ": " << why << '\n';
                ++findings;
            }
        if (allowed.count(rel))
            continue;
        int line = 1;
        std::size_t lineStart = 0;
        for (auto it = std::sregex_iterator(code.begin(), code.end(), write); it != std::sregex_iterator(); ++it) {
            const std::size_t at = std::size_t(it->position());
            line += int(std::count(code.begin() + std::ptrdiff_t(lineStart), code.begin() + std::ptrdiff_t(at), '\n'));
            lineStart = at;
            std::string call;
            for (std::size_t g = 1; g < it->size() && call.empty(); ++g)
                call = (*it)[g].str();
            std::cout << rel << ':' << line << ": writes a table (" << call << ")\n";
            ++findings;
        }
    }
    if (findings > 0) {
        std::cout << findings << " places outside the engine name a field of the books' tables or write a table ("
                  << fields.count() << " field names from the schema)\n";
        return 1;
    }
    std::cout << "no source outside the engine names a field of the books' tables or writes a table ("
              << fields.count() << " field names from the schema)\n";
    return 0;
}
