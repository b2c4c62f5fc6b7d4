// The source tree keeps its own house rules: the operator catalogue names, for every operator, the
// folder whose file defines it, and neither the program layer nor the platform calls an operator of a
// floor above them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The floors of the source tree from the ground up; the three operator folders share one floor.
int FloorOf(const std::string& folder) {
    static const std::map<std::string, int> kFloors = {
        {"platform", 0}, {"runtime", 1}, {"render", 2}, {"geometry", 3}, {"image", 3}, {"sound", 3}, {"player", 4},
    };
    const auto it = kFloors.find(folder);
    return it == kFloors.end() ? -1 : it->second;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with comments and string and character literals (raw strings too) turned into blanks, so that
// only code is left where names are looked for.
std::string CodeOnly(const std::string& text) {
    std::string code = text;
    const auto blank = [&code](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < code.size(); ++i)
            if (code[i] != '\n') code[i] = ' ';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? text.size() : close + 2;
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "R\"") == 0 &&
                   (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
            const std::size_t open = text.find('(', i + 2);
            const std::string closing = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t close = text.find(closing, open);
            const std::size_t end = close == std::string::npos ? text.size() : close + closing.size();
            blank(i, end);
            i = end;
        } else if (text[i] == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]))) {
            ++i;  // a digit separator
        } else if (text[i] == '"' || text[i] == '\'') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != text[i] && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            blank(i, end + 1);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// A name of the operator form (Op followed by a capital) where code uses it with a call's parenthesis.
struct OperatorUse {
    std::string name;
    bool definition;   // `void OpName() {`: the operator's own body
    bool declaration;  // `void OpName(...);`
};

std::vector<OperatorUse> OperatorUses(const std::string& code) {
    std::vector<OperatorUse> uses;
    std::string previousWord;
    std::size_t previousEnd = 0;
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const auto skipSpace = [&code](std::size_t at) {
        while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
        return at;
    };
    for (std::size_t i = 0; i < code.size();) {
        if (!isWord(code[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && isWord(code[end])) ++end;
        const std::string word = code.substr(i, end - i);
        const std::size_t paren = skipSpace(end);
        if (word.size() > 2 && word.compare(0, 2, "Op") == 0 && std::isupper(static_cast<unsigned char>(word[2])) &&
            paren < code.size() && code[paren] == '(') {
            const bool afterVoid = previousWord == "void" && skipSpace(previousEnd) == i;
            const std::size_t close = code.find(')', paren);
            const std::size_t after = close == std::string::npos ? code.size() : skipSpace(close + 1);
            const bool noArguments = close != std::string::npos && skipSpace(paren + 1) == close;
            uses.push_back({word, afterVoid && noArguments && after < code.size() && code[after] == '{',
                            afterVoid && after < code.size() && code[after] == ';'});
        }
        previousWord = word;
        previousEnd = end;
        i = end;
    }
    return uses;
}

struct SourceFile {
    std::string path;    // below src/
    std::string folder;  // the top folder below src/ (platform/gpu counts as platform)
    std::string code;
};

const std::vector<SourceFile>& Sources() {
    static const std::vector<SourceFile> files = [] {
        std::vector<SourceFile> list;
        const fs::path root = DEMO_SOURCE_DIR;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".inc")) continue;
            const fs::path relative = fs::relative(entry.path(), root);
            const std::string folder =
                std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : "";
            list.push_back({relative.generic_string(), folder, CodeOnly(ReadText(entry.path()))});
        }
        return list;
    }();
    return files;
}

// Every operator defined under src/ and the folders of the files that define it.
std::map<std::string, std::set<std::string>> DefinedOperators() {
    std::map<std::string, std::set<std::string>> defined;
    for (const SourceFile& file : Sources())
        for (const OperatorUse& use : OperatorUses(file.code))
            if (use.definition) defined[use.name].insert(file.folder);
    return defined;
}

struct CatalogueRow {
    int opcode;
    std::string name;  // empty for NO_OPERATOR
    std::string folder;
};

// The rows of the opcode catalogue, read as text: OPCODE and OPCODE_SHARED (procedure, kind, folder,
// chain) and NO_OPERATOR.
std::vector<CatalogueRow> Catalogue() {
    std::vector<CatalogueRow> rows;
    std::istringstream lines(ReadText(fs::path(DEMO_SOURCE_DIR) / "runtime" / "opcode_list.inc"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find('(');
        const std::string macro = line.substr(0, open);
        if (open == std::string::npos || (macro != "OPCODE" && macro != "OPCODE_SHARED" && macro != "NO_OPERATOR"))
            continue;
        std::vector<std::string> fields;
        std::string field;
        for (char c : line.substr(open + 1, line.rfind(')') - open - 1)) {
            if (c == ',') {
                fields.push_back(field);
                field.clear();
            } else if (!std::isspace(static_cast<unsigned char>(c))) {
                field += c;
            }
        }
        fields.push_back(field);
        if (macro == "NO_OPERATOR" && fields.size() == 1) rows.push_back({std::stoi(fields[0]), "", ""});
        else if (macro != "NO_OPERATOR" && fields.size() == 5)
            rows.push_back({std::stoi(fields[0]), fields[1], fields[3]});
        else ADD_FAILURE() << "unreadable catalogue row: " << line;
    }
    return rows;
}

TEST(SourceLayout, ScannerSeesCodeOnlyAndTellsDefinitionsFromCalls) {
    const std::string text =
        "// OpInComment();\n"
        "/* OpInBlock(); */ const char* s = \"OpInString()\"; const char* r = R\"x(OpInRaw(\"\"))x\";\n"
        "void OpDeclared();\n"
        "void OpDefined() {\n"
        "    int n = 1'000; OpCalled ();\n"
        "    int OpExpression(int x);\n"
        "    Option(1); Opacity(2); OpAddress = &OpTaken; char q = '\\''; OpAfterQuote();\n"
        "}\n";
    std::vector<std::string> seen;
    for (const OperatorUse& use : OperatorUses(CodeOnly(text)))
        seen.push_back(use.name + (use.definition ? " definition" : use.declaration ? " declaration" : " call"));
    EXPECT_EQ(seen, (std::vector<std::string>{"OpDeclared declaration", "OpDefined definition", "OpCalled call",
                                              "OpExpression call", "OpAfterQuote call"}));
}

TEST(SourceLayout, CatalogueNamesTheFolderThatDefinesEachOperator) {
    const std::vector<CatalogueRow> rows = Catalogue();
    std::vector<int> opcodes;
    for (const CatalogueRow& row : rows) opcodes.push_back(row.opcode);
    std::vector<int> everyOpcode(257);
    for (int op = 0; op < 257; ++op) everyOpcode[static_cast<std::size_t>(op)] = op;
    EXPECT_EQ(opcodes, everyOpcode) << "one row per opcode 0..256, in order";

    const std::map<std::string, std::set<std::string>> defined = DefinedOperators();
    std::string wrong;
    for (const CatalogueRow& row : rows) {
        if (row.name.empty()) continue;
        const auto it = defined.find(row.name);
        if (it == defined.end()) {
            wrong += "\n  " + row.name + ": no definition under src/";
        } else if (it->second != std::set<std::string>{row.folder}) {
            wrong += "\n  " + row.name + " (" + std::to_string(row.opcode) + "): the catalogue says " + row.folder +
                     ", defined in";
            for (const std::string& folder : it->second) wrong += " " + folder;
        }
    }
    EXPECT_TRUE(wrong.empty()) << "catalogue rows whose folder is not where the operator is defined:" << wrong;
}

TEST(SourceLayout, ProgramLayerAndPlatformCallNoOperatorFromAFloorAbove) {
    const std::map<std::string, std::set<std::string>> defined = DefinedOperators();
    ASSERT_FALSE(defined.empty());
    std::string upward;
    int filesRead = 0;
    for (const SourceFile& file : Sources()) {
        if (file.folder != "runtime" && file.folder != "platform") continue;
        ++filesRead;
        for (const OperatorUse& use : OperatorUses(file.code)) {
            if (use.definition || use.declaration) continue;
            const auto it = defined.find(use.name);
            if (it == defined.end()) continue;  // a helper of that name, not an operator
            for (const std::string& folder : it->second)
                if (FloorOf(folder) > FloorOf(file.folder))
                    upward += "\n  " + file.path + " calls " + use.name + " (" + folder + ")";
        }
    }
    EXPECT_GT(filesRead, 10);
    EXPECT_TRUE(upward.empty()) << "calls that run up a floor:" << upward;
}

}  // namespace
