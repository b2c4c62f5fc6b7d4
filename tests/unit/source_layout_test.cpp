// The source tree keeps its own house rules: the operator catalogue names, for every operator, the
// folder whose file defines it, and every folder includes only its own files and those of the floors
// below it, and calls operators of those floors only (every operator is declared in the program layer's
// opcodes.h, so an include alone does not keep a call from running up).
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
    std::vector<std::string> includes;  // the quoted paths of its #include lines that are code
};

// A file below src/ from its path there and its text.
SourceFile ReadSource(const fs::path& relative, const std::string& text) {
    SourceFile file;
    file.path = relative.generic_string();
    file.folder = std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : "";
    file.code = CodeOnly(text);
    // The blanked code finds the directives outside comments; the path is read at the same place in the
    // text, where the literal is still there.
    std::istringstream lines(file.code);
    std::size_t at = 0;
    for (std::string line; std::getline(lines, line); at += line.size() + 1) {
        std::istringstream words(line);
        std::string hash, directive;
        words >> hash;
        if (hash == "#") words >> directive;
        if (hash != "#include" && directive != "include") continue;
        const std::size_t open = text.find('"', at), close = text.find('"', open + 1);
        if (open < at + line.size() && close < at + line.size())
            file.includes.push_back(text.substr(open + 1, close - open - 1));
    }
    return file;
}

const std::vector<SourceFile>& Sources() {
    static const std::vector<SourceFile> files = [] {
        std::vector<SourceFile> list;
        const fs::path root = DEMO_SOURCE_DIR;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".inc")) continue;
            list.push_back(ReadSource(fs::relative(entry.path(), root), ReadText(entry.path())));
        }
        return list;
    }();
    return files;
}

// Every operator defined in `files` and the folders of the files that define it.
std::map<std::string, std::set<std::string>> DefinedOperators(const std::vector<SourceFile>& files) {
    std::map<std::string, std::set<std::string>> defined;
    for (const SourceFile& file : files)
        for (const OperatorUse& use : OperatorUses(file.code))
            if (use.definition) defined[use.name].insert(file.folder);
    return defined;
}

// Whether code of `folder` may reach into `target`: its own folder, or a floor below its own. Folders
// that are no floor (none, for main.cpp) are not held to the rule.
bool Reaches(const std::string& folder, const std::string& target) {
    return FloorOf(folder) < 0 || FloorOf(target) < 0 || target == folder || FloorOf(target) < FloorOf(folder);
}

// What in `file` breaks the floor rule: includes of a folder of its own floor or above, and calls of
// operators defined there, one line each.
std::vector<std::string> FloorBreaches(const SourceFile& file,
                                       const std::map<std::string, std::set<std::string>>& defined) {
    std::vector<std::string> breaches;
    for (const std::string& include : file.includes) {
        const std::size_t slash = include.find('/');
        if (slash != std::string::npos && !Reaches(file.folder, include.substr(0, slash)))
            breaches.push_back(file.path + " includes " + include);
    }
    for (const OperatorUse& use : OperatorUses(file.code)) {
        if (use.definition || use.declaration) continue;
        const auto it = defined.find(use.name);
        if (it == defined.end()) continue;  // a helper of that name, not an operator
        for (const std::string& folder : it->second)
            if (!Reaches(file.folder, folder))
                breaches.push_back(file.path + " calls " + use.name + " (" + folder + ")");
    }
    return breaches;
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

    const std::map<std::string, std::set<std::string>> defined = DefinedOperators(Sources());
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

TEST(SourceLayout, EveryFolderIncludesAndCallsOnlyItsOwnAndTheFloorsBelow) {
    const std::map<std::string, std::set<std::string>> defined = DefinedOperators(Sources());
    ASSERT_FALSE(defined.empty());
    std::set<std::string> folders;
    std::size_t includes = 0;
    std::string breaches;
    for (const SourceFile& file : Sources()) {
        folders.insert(file.folder);
        includes += file.includes.size();
        for (const std::string& breach : FloorBreaches(file, defined)) breaches += "\n  " + breach;
    }
    EXPECT_EQ(folders,
              (std::set<std::string>{"", "platform", "runtime", "render", "geometry", "image", "sound", "player"}));
    EXPECT_GT(includes, 400u);
    EXPECT_TRUE(breaches.empty()) << "includes and calls that do not run down a floor:" << breaches;
}

// The check on small sources: what it must find and what it must let pass. The operators of the cases
// are defined in geometry (OpTorus) and image (OpBlur, OpSharpen).
TEST(SourceLayout, FloorCheckFindsIncludesAndCallsThatRunUpOrSideways) {
    const std::vector<SourceFile> operators = {
        ReadSource("geometry/generators.cpp", "void OpTorus() {}\n"),
        ReadSource("image/blur_passes.cpp", "void OpBlur() {}\nvoid OpSharpen() { OpBlur(); }\n"),
    };
    const std::map<std::string, std::set<std::string>> defined = DefinedOperators(operators);
    const struct Case {
        const char* path;
        const char* text;
        std::vector<std::string> breaches;
    } cases[] = {
        {"runtime/interpreter.cpp",
         "#include \"render/presets.h\"\nvoid Walk() { OpTorus(); }\n",
         {"runtime/interpreter.cpp includes render/presets.h", "runtime/interpreter.cpp calls OpTorus (geometry)"}},
        {"platform/gpu/device.cpp",
         "#include \"platform/gpu/math.h\"\n  #  include \"runtime/command.h\"\n",
         {"platform/gpu/device.cpp includes runtime/command.h"}},
        {"render/draw.cpp",
         "#include <vector>\n#include \"player/player.h\" // the driver\nvoid D() { OpBlur(); }\n",
         {"render/draw.cpp includes player/player.h", "render/draw.cpp calls OpBlur (image)"}},
        // The operator folders share a floor: none reaches into another.
        {"geometry/mosaic.cpp",
         "#include \"image/text.h\"\nvoid M() { OpBlur(); OpTorus(); }\n",
         {"geometry/mosaic.cpp includes image/text.h", "geometry/mosaic.cpp calls OpBlur (image)"}},
        // Down a floor, in its own folder, or only in comments, strings and declarations: nothing.
        {"player/frame.cpp",
         "#include \"geometry/grid.h\"\n#include \"sound/x.h\"\nvoid F() { OpTorus(); OpBlur(); }\n",
         {}},
        {"image/sharpen.cpp",
         "#include \"image/screen_pass.h\"\n#include \"runtime/opcodes.h\"\nvoid S() { OpSharpen(); }\n",
         {}},
        {"runtime/opcodes.h",
         "// #include \"player/player.h\"\n"
         "/*\n#include \"render/presets.h\"\n*/\n"
         "const char* s = \"#include \\\"sound/x.h\\\"\";\n"
         "void OpTorus();\n// OpBlur();\n",
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FloorBreaches(ReadSource(c.path, c.text), defined), c.breaches) << c.path;
}

}  // namespace
