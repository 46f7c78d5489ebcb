// The program's process-wide values (core::App) are read in the core and at the start of the
// upper-case entry routines only: the routines the menu, the bar and the driver call by name
// read them once and hand values (the session, the period, a report job) to everything below.
// Outside src/core this prints every `App::get()` whose enclosing function is not such a
// routine: a lower-case function, a member defined in a class, or code outside a function.
//
// The enclosing function is the definition that starts in the first column before the call
// (the house style: a definition's first line and its braces in column 1, bodies indented);
// its name is the identifier before its first parenthesis.
//
//   pemk_app_context <source folder>     prints each finding as "file:line: in what"; exit 1
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isUpperCaseName(const std::string& name)
{
    if (name.empty() || !std::isupper(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
    });
}

// A line in column 1 that may open a definition (not a brace, comment, directive, label or
// access specifier).
bool startsDefinition(const std::string& line)
{
    if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])))
        return false;
    const char c = line[0];
    if (c == '{' || c == '}' || c == '#' || c == '/' || c == ')' || line.rfind("namespace", 0) == 0)
        return false;
    return line.rfind("public:", 0) != 0 && line.rfind("private:", 0) != 0 && line.rfind("protected:", 0) != 0;
}

// The name of the function a definition line (with the lines after it up to its parenthesis)
// defines; empty when it is no function (a class, a variable, an enumeration).
std::string definedName(const std::vector<std::string>& lines, size_t at)
{
    std::string text;
    for (size_t i = at; i < lines.size() && i < at + 4; ++i) {
        text += lines[i];
        text += ' ';
        if (lines[i].find_first_of("({;") != std::string::npos)
            break;
    }
    const size_t paren = text.find('(');
    const size_t eq = text.find('=');
    if (paren == std::string::npos || (eq != std::string::npos && eq < paren))
        return {};
    size_t end = paren;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    size_t begin = end;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_'))
        --begin;
    const std::string head = text.substr(0, begin);
    if (head.rfind("class ", 0) == 0 || head.rfind("struct ", 0) == 0)
        return {};
    return text.substr(begin, end - begin);
}

int checkFile(const fs::path& file, const std::string& shown)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t at = line.find("App::get()");
        if (at == std::string::npos)
            continue;
        const size_t comment = line.find("//");
        if (comment != std::string::npos && comment < at)
            continue;
        std::string where = "code outside a function";
        for (size_t j = i + 1; j-- > 0;) {
            if (!startsDefinition(lines[j]))
                continue;
            const std::string name = definedName(lines, j);
            where = name.empty() ? "a class or a declaration" : name;
            break;
        }
        if (isUpperCaseName(where))
            continue;
        std::cout << shown << ':' << (i + 1) << ": in " << where << '\n';
        ++found;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: pemk_app_context <source folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h"))
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    int found = 0;
    for (const fs::path& f : files) {
        const std::string rel = fs::relative(f, root).generic_string();
        if (rel.rfind("core/", 0) == 0)
            continue;
        found += checkFile(f, rel);
    }
    if (found) {
        std::cout << found << " places outside the core and the entry routines\n";
        return 1;
    }
    return 0;
}
