// Refuses the co_await shapes that GCC 12 gets wrong (docs/style.md; the
// program co_await_shapes shows each on the compiler):
// - an operand that builds a temporary: the operand must be a name, std::move
//   of a name, or a call (or chain of calls) whose every argument is a name,
//   std::move of a name, an address, a smart pointer's get() or a number;
// - a co_await anywhere in the condition of an if or a switch, whatever its
//   operand: the value is awaited into a name on a statement of its own;
// - a coroutine declared with a parameter that defaults to braces (= {}):
//   leaving the argument out builds a braced temporary in the awaited call.
//
//   co_await_temporaries [--except <file>]... <file or folder>...
//
// A file named with --except is not read (the program that shows the refused
// shapes on the compiler holds them on purpose).
// Prints every refused co_await as file:line: co_await <operand> (why) and exits 1.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Kind { name, number, text, punct };

struct Token {
    Kind kind;
    std::string text;
    int line;
};

bool startsName(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool inName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits C++ source into tokens; comments and preprocessor lines are dropped,
// string and character literals (raw ones too) are one token with their suffix.
std::vector<Token> tokenize(const std::string &s)
{
    std::vector<Token> tokens;
    int line = 1;
    bool lineStart = true;
    size_t i = 0;
    const size_t n = s.size();
    auto countLines = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            line += s[k] == '\n';
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            // A preprocessor line, with its continuations.
            while (i < n && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                    ++line;
                    i += 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            countLines(i, stop);
            i = stop;
            continue;
        }
        const int startLine = line;
        // An encoding prefix (u8, u, U, L) and R of a raw literal belong to the literal.
        size_t p = i;
        while (p < n && p - i < 3 && (s[p] == 'u' || s[p] == 'U' || s[p] == 'L' || s[p] == '8'))
            ++p;
        const bool raw = p < n && s[p] == 'R' && p + 1 < n && s[p + 1] == '"';
        if (raw || (p < n && (s[p] == '"' || s[p] == '\''))) {
            size_t q = raw ? p + 1 : p;
            const char quote = s[q];
            if (raw) {
                const size_t open = s.find('(', q);
                const std::string delimiter = ")" + s.substr(q + 1, open - q - 1) + "\"";
                const size_t close = s.find(delimiter, open);
                q = close == std::string::npos ? n : close + delimiter.size();
            } else {
                ++q;
                while (q < n && s[q] != quote) {
                    if (s[q] == '\\')
                        ++q;
                    ++q;
                }
                ++q;
            }
            while (q < n && inName(s[q])) // a user-defined suffix such as _s
                ++q;
            countLines(i, q);
            tokens.push_back({Kind::text, s.substr(i, q - i), startLine});
            i = q;
            continue;
        }
        if (startsName(c)) {
            size_t q = i;
            while (q < n && inName(s[q]))
                ++q;
            tokens.push_back({Kind::name, s.substr(i, q - i), line});
            i = q;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t q = i;
            while (q < n && (inName(s[q]) || s[q] == '.' || s[q] == '\''
                             || ((s[q] == '+' || s[q] == '-') && (s[q - 1] == 'e' || s[q - 1] == 'E'))))
                ++q;
            tokens.push_back({Kind::number, s.substr(i, q - i), line});
            i = q;
            continue;
        }
        static const char *const pairs[] = {"::", "->", "&&", "||", "==", "!=", "<=", ">=", "++", "--",
                                            "+=", "-=", "*=", "/=", "<<"};
        std::string op(1, c);
        for (const char *pair : pairs) {
            if (s.compare(i, 2, pair) == 0) {
                op = pair;
                break;
            }
        }
        tokens.push_back({Kind::punct, op, line});
        i += op.size();
    }
    return tokens;
}

struct Finding {
    int line;
    std::string operand;
    std::string why;
};

class OperandCheck {
public:
    OperandCheck(const std::vector<Token> &tokens, size_t at)
        : t(tokens)
        , i(at)
    {
    }

    // Reads the operand of the co_await before position i; returns the reason
    // it is refused, or an empty string.
    std::string run()
    {
        while (is("*"))
            ++i;
        if (is("(")) {
            // A parenthesised operand: judged as the operand itself.
            ++i;
            std::string why = run();
            if (why.empty() && !is(")"))
                why = "an expression, not a name or a call";
            ++i;
            return why.empty() ? postfix() : why;
        }
        if (!isName())
            return "an expression, not a name or a call";
        std::string last = t[i].text;
        ++i;
        while (is("::") && i + 1 < t.size() && t[i + 1].kind == Kind::name) {
            last = t[i + 1].text;
            i += 2;
        }
        if (is("{"))
            return "a braced temporary " + last + "{...}";
        if (is("<"))
            return "a template argument list: name the awaited object first";
        if (is("(") && std::isupper(static_cast<unsigned char>(last[0])))
            return "a constructed temporary " + last + "(...)";
        if (last == "std::move")
            return {};
        return postfix();
    }

    size_t end() const { return i; }

private:
    const std::vector<Token> &t;
    size_t i;

    bool is(const char *text) const { return i < t.size() && t[i].kind == Kind::punct && t[i].text == text; }
    bool isName() const { return i < t.size() && t[i].kind == Kind::name; }

    // Member accesses and calls after the first name.
    std::string postfix()
    {
        for (;;) {
            if ((is(".") || is("->") || is("::")) && i + 1 < t.size() && t[i + 1].kind == Kind::name) {
                i += 2;
                if (is("{"))
                    return "a braced temporary " + t[i - 1].text + "{...}";
                continue;
            }
            if (is("(")) {
                ++i;
                std::string why = arguments();
                if (!why.empty())
                    return why;
                continue;
            }
            if (is("["))
                return "a subscript: name the awaited object first";
            return {};
        }
    }

    // The arguments of a call, up to and past its closing parenthesis.
    std::string arguments()
    {
        if (is(")")) {
            ++i;
            return {};
        }
        for (;;) {
            std::string why = argument();
            if (!why.empty())
                return why;
            if (is(",")) {
                ++i;
                continue;
            }
            if (is(")")) {
                ++i;
                return {};
            }
            return "an argument that is an expression" + near();
        }
    }

    std::string near() const { return i < t.size() ? " (at '" + t[i].text + "')" : std::string(); }

    // One argument: a name path, std::move of one, an address, a number or a
    // plain constant. Everything else may build a temporary.
    std::string argument()
    {
        if (i >= t.size())
            return "an unfinished call";
        const Token &first = t[i];
        if (first.kind == Kind::number) {
            ++i;
            return {};
        }
        if (first.kind == Kind::text)
            return "a literal argument " + first.text + ", which builds a temporary when it converts";
        if (is("{"))
            return "a braced argument {...}";
        if (is("["))
            return "a lambda argument";
        if (is("-") && i + 1 < t.size() && t[i + 1].kind == Kind::number) {
            i += 2;
            return {};
        }
        while (is("&") || is("*") || is("!"))
            ++i;
        if (!isName())
            return "an argument that is an expression" + near();
        if (t[i].text == "new")
            return "a new-expression argument: name the object first";
        std::string path = t[i].text;
        ++i;
        for (;;) {
            if ((is(".") || is("->") || is("::")) && i + 1 < t.size() && t[i + 1].kind == Kind::name) {
                path += t[i].text + t[i + 1].text;
                i += 2;
                continue;
            }
            break;
        }
        if (is("(") && i + 1 < t.size() && t[i + 1].text == ")" && path.size() > 4
            && (path.ends_with(".get") || path.ends_with("->get"))) {
            // A smart pointer's raw pointer.
            i += 2;
            return {};
        }
        if (is("(")) {
            if (path != "std::move")
                return "a call argument " + path + "(...), whose result is a temporary";
            ++i;
            if (!isName())
                return "std::move of an expression";
            ++i;
            while ((is(".") || is("->") || is("::")) && i + 1 < t.size() && t[i + 1].kind == Kind::name)
                i += 2;
            if (!is(")"))
                return "std::move of an expression";
            ++i;
            return {};
        }
        if (is("{"))
            return "a braced argument " + path + "{...}";
        if (is("<"))
            return "a template argument " + path + "<...>";
        return {};
    }
};

// For each token, whether it stands in the condition of an if or a switch:
// inside the parentheses that follow the keyword, and not in the body of a
// lambda written there.
std::vector<bool> inConditions(const std::vector<Token> &tokens)
{
    std::vector<bool> inside(tokens.size(), false);
    // One entry per open parenthesis or brace: true for a condition's parenthesis.
    std::vector<std::pair<char, bool>> open;
    bool conditionNext = false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token &token = tokens[k];
        for (auto it = open.rbegin(); it != open.rend() && it->first == '('; ++it) {
            if (it->second) {
                inside[k] = true;
                break;
            }
        }
        if (token.kind == Kind::name) {
            if (token.text == "if" || token.text == "switch")
                conditionNext = true;
            else if (token.text != "constexpr")
                conditionNext = false;
            continue;
        }
        if (token.kind == Kind::punct && (token.text == "(" || token.text == "{")) {
            open.push_back({token.text[0], token.text == "(" && conditionNext});
        } else if (token.kind == Kind::punct && (token.text == ")" || token.text == "}")) {
            if (!open.empty())
                open.pop_back();
        }
        conditionNext = false;
    }
    return inside;
}

// A coroutine (a function returning QCoro's Task) declared with a parameter
// that defaults to braces: a caller that leaves the argument out has GCC 12
// build it as a braced temporary in the awaited call, destroyed once more than
// it was made. Its type's name, T(), builds the same value soundly.
void checkBracedDefaults(const std::vector<Token> &tokens, std::vector<Finding> &findings)
{
    const auto is = [&tokens](size_t k, const char *text) {
        return k < tokens.size() && tokens[k].kind == Kind::punct && tokens[k].text == text;
    };
    for (size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k].kind != Kind::name || tokens[k].text != "Task" || !is(k + 1, "<"))
            continue;
        size_t m = k + 2;
        for (int depth = 1; m < tokens.size() && depth > 0; ++m) {
            if (is(m, "<"))
                ++depth;
            else if (is(m, ">"))
                --depth;
        }
        // The function's name, qualified or not; anything else is no declaration.
        const size_t nameAt = m;
        while (m < tokens.size() && (tokens[m].kind == Kind::name || is(m, "::")))
            ++m;
        if (m == nameAt || !is(m, "("))
            continue;
        const std::string name = tokens[m - 1].text;
        int depth = 0;
        for (; m < tokens.size(); ++m) {
            if (is(m, "(") || is(m, "{") || is(m, "[") || is(m, "<"))
                ++depth;
            else if (is(m, ")") || is(m, "}") || is(m, "]") || is(m, ">"))
                --depth;
            if (depth == 0)
                break;
            if (depth == 1 && is(m, "=") && is(m + 1, "{"))
                findings.push_back({tokens[m].line, name + "(... = {})",
                                    "a coroutine's parameter that defaults to {}: a caller that leaves it out "
                                    "awaits a braced temporary; default it to its type's name, T()"});
        }
    }
}

std::vector<Finding> check(const std::string &source, int &awaited)
{
    const std::vector<Token> tokens = tokenize(source);
    const std::vector<bool> conditions = inConditions(tokens);
    std::vector<Finding> findings;
    checkBracedDefaults(tokens, findings);
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != Kind::name || tokens[k].text != "co_await")
            continue;
        ++awaited;
        OperandCheck operand(tokens, k + 1);
        std::string why = operand.run();
        if (why.empty() && conditions[k])
            why = "in the condition of an if or a switch, where the awaited object is never destroyed: "
                  "await into a name first";
        if (why.empty())
            continue;
        std::string text;
        for (size_t m = k + 1; m < tokens.size() && m < k + 16; ++m) {
            if (tokens[m].kind == Kind::punct && tokens[m].text == ";")
                break;
            text += (text.empty() || tokens[m].kind == Kind::punct || tokens[m - 1].kind == Kind::punct ? "" : " ")
                    + tokens[m].text;
        }
        findings.push_back({tokens[k].line, text, why});
    }
    return findings;
}

bool isSource(const std::filesystem::path &path)
{
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc";
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::filesystem::path> roots;
    std::vector<std::filesystem::path> excepted;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--except" && a + 1 < argc)
            excepted.push_back(std::filesystem::weakly_canonical(argv[++a]));
        else
            roots.emplace_back(argv[a]);
    }
    if (roots.empty()) {
        std::cerr << "usage: co_await_temporaries [--except <file>]... <file or folder>...\n";
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path &root : roots) {
        if (std::filesystem::is_directory(root)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
                if (entry.is_regular_file() && isSource(entry.path()))
                    files.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(root)) {
            files.push_back(root);
        } else {
            std::cerr << "co_await_temporaries: no such file or folder: " << root.string() << "\n";
            return 2;
        }
    }
    std::erase_if(files, [&excepted](const std::filesystem::path &file) {
        return std::find(excepted.begin(), excepted.end(), std::filesystem::weakly_canonical(file)) != excepted.end();
    });
    std::sort(files.begin(), files.end());
    int refused = 0;
    int awaited = 0;
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        for (const Finding &finding : check(source, awaited)) {
            std::cout << file.string() << ":" << finding.line << ": co_await " << finding.operand << " ("
                      << finding.why << ")\n";
            ++refused;
        }
    }
    if (refused) {
        std::cout << refused
                  << " co_await expressions take a shape GCC 12 gets wrong: a temporary inside the awaited "
                     "expression, or a condition of an if or a switch. Name the awaiter, the task, the argument "
                     "or the awaited value first.\n";
        return 1;
    }
    std::cout << "co_await temporaries: " << files.size() << " files, " << awaited
              << " co_await expressions, none builds a temporary or stands in a condition\n";
    return 0;
}
