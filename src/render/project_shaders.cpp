// Shader-text commands: the marker lines and the "//vars" block of a project shader text, its compile
// into one of the 64 shader slots, and the edit-buffer compile under a name.
#include "render/project_shaders.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/message_box.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"

ShaderSlot g_shaderSlots[kShaderSlots];
char* g_shaderEditBuffer = nullptr;
std::int32_t g_shaderEditLength = 0;

namespace {

std::string s_lastCompileLog;
std::int32_t s_editedShaderCommand = 0;  // position of the last OpCompileEditedShader

// Position of the first `needle` in text[from, length), or -1.
int FindText(const char* text, int length, int from, std::string_view needle) {
    const std::string_view haystack(text, static_cast<std::size_t>(length));
    const std::size_t at = haystack.find(needle, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int FindChar(const char* text, int length, int from, char c) {
    return FindText(text, length, from, std::string_view(&c, 1));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The entry name after a marker, up to the end of its line: with n characters between the marker and
// the line feed, n below 31 gives the first n - 1 (dropping the carriage return), 31 or more the first 31.
// Without the marker or the line feed the name stays as it was.
void ReadEntryName(const char* text, int length, std::string_view marker, char* name) {
    const int at = FindText(text, length, 0, marker);
    if (at < 0) {
        return;
    }
    const int start = at + static_cast<int>(marker.size());
    const int lineFeed = FindChar(text, length, start, '\n');
    if (lineFeed < 0) {
        return;
    }
    const int n = lineFeed - start;
    int take = n < kShaderEntryNameChars ? n - 1 : kShaderEntryNameChars;
    if (take < 0) {
        take = 0;
    }
    std::memset(name, 0, 64);
    std::memcpy(name, text + start, static_cast<std::size_t>(take));
}

void StoreVariable(ShaderSlot& slot, int* entry, const char* name, int nameLength, int kind) {
    if (*entry >= kShaderVariables) {
        return;  // the record holds 64 entries; later declarations are dropped
    }
    ShaderVariable& v = slot.variables[*entry];
    const int chars = nameLength < kShaderVariableNameChars ? nameLength : kShaderVariableNameChars;
    std::memset(v.name, 0, sizeof v.name);
    std::memcpy(v.name, name, static_cast<std::size_t>(chars));
    v.kind = kind;
    ++*entry;
}

// Scans the "//vars" block letter by letter: "int" starts an integer parameter, "sampler" a texture whose
// kind is the character after the first "s" past the next "(", minus '0'.
void ReadVariables(const char* text, int length, ShaderSlot& slot) {
    const int vars = FindText(text, length, 0, "//vars");
    if (vars < 0) {
        return;
    }
    const int lineFeed = FindChar(text, length, vars, '\n');
    if (lineFeed < 0) {
        return;
    }
    const int end = FindText(text, length, lineFeed, "//endvars");
    if (end < 0 || end - (lineFeed + 1) <= 0) {
        return;
    }
    const char* block = text + lineFeed + 1;
    const int size = end - (lineFeed + 1);
    auto startsWith = [&](int at, std::string_view word) {
        return size - at >= static_cast<int>(word.size()) &&
               std::memcmp(block + at, word.data(), word.size()) == 0;
    };
    int entry = 2;
    int l = 0;
    while (l < size) {
        if (!IsLetter(block[l])) {
            ++l;
        } else if (startsWith(l, "int")) {
            int p = l + 3;
            while (p < size && block[p] == ' ') ++p;
            const int name = p;
            while (p < size && block[p] != ';' && block[p] != ' ') ++p;
            StoreVariable(slot, &entry, block + name, p - name, -1);
            l = p + 1;
        } else if (startsWith(l, "sampler")) {
            int p = l + 7;
            while (p < size && block[p] == ' ') ++p;
            const int name = p;
            while (p < size && block[p] != ':' && block[p] != ' ') ++p;
            const int nameLength = p - name;
            while (p < size && block[p] != '(') ++p;
            while (p < size && block[p] != 's') ++p;
            // At the block's end this reads the second '/' of "//endvars", giving -1.
            const int kind = block[p + 1] - '0';
            StoreVariable(slot, &entry, block + name, nameLength, kind);
            l = p + 1;
        } else {
            ++l;
        }
    }
}

// Compiles one stage and, on success, replaces the slot's shader of that stage together with its table.
bool CompileStage(std::string_view source, const char* entry, gpu::ShaderStage stage, int slot) {
    const bool vertex = stage == gpu::ShaderStage::Vertex;
    gpu::HlslShader compiled;
    std::string log;
    gpu::ShaderId id = gpu::kNoShader;
    if (gpu::CompileHlsl(source, entry, stage, &compiled, &log) && g_device != nullptr) {
        id = g_device->CreateShader(stage, compiled.glsl, &log);
    }
    if (id == gpu::kNoShader) {
        s_lastCompileLog = std::string(vertex ? "vertex" : "pixel") + " shader \"" + entry + "\" of slot " +
                           std::to_string(slot) + ":\n" + log;
        std::fprintf(stderr, "shader compile failed: %s\n", s_lastCompileLog.c_str());
        return false;
    }
    ShaderSlot& s = g_shaderSlots[slot];
    gpu::ShaderId& shader = vertex ? s.vertexShader : s.pixelShader;
    if (shader != gpu::kNoShader) {
        g_device->ReleaseShader(shader);
    }
    shader = id;
    (vertex ? s.vertexConstants : s.pixelConstants) =
        std::make_shared<const gpu::ConstantTable>(std::move(compiled.constants));
    return true;
}

int CompileBoth(std::string_view source, const char* vertexEntry, const char* pixelEntry, int slot) {
    int result = 0;
    if (!CompileStage(source, vertexEntry, gpu::ShaderStage::Vertex, slot)) {
        result |= 1;
    }
    if (!CompileStage(source, pixelEntry, gpu::ShaderStage::Pixel, slot)) {
        result |= 2;
    }
    return result;
}

}  // namespace

const std::string& LastShaderCompileLog() { return s_lastCompileLog; }

int ParseShaderText(const char* text, int slot) {
    if (slot < 0 || slot >= kShaderSlots || text == nullptr) {
        return 3;
    }
    ShaderSlot& s = g_shaderSlots[slot];
    for (ShaderVariable& v : s.variables) {
        std::memset(v.name, 0, sizeof v.name);
        v.kind = -1;
    }
    const int length = static_cast<int>(strnlen(text, kShaderTextMaxChars));
    if (length == 0) {
        return 0;
    }
    ReadEntryName(text, length, "//vs:", s.vertexEntry);
    ReadEntryName(text, length, "//ps:", s.pixelEntry);
    ReadVariables(text, length, s);
    // The last character (the ';' or blank that ends the project's texts) is not compiled.
    const std::string_view source(text, static_cast<std::size_t>(length - 1));
    const int result = CompileBoth(source, s.vertexEntry, s.pixelEntry, slot);
    const char last = text[length - 1];
    if (result != 0 && last != '\n' && last != '\r' && last != ' ' && last != ';') {
        const std::string hint = "the last character of the text of slot " + std::to_string(slot) + " ('" +
                                 std::string(1, last) + "') is never compiled: end the text with a line break";
        s_lastCompileLog += hint + "\n";
        std::fprintf(stderr, "shader compile failed: %s\n", hint.c_str());
    }
    return result;
}

int CompileShaderSlotByName(const char* source, int length, const char* name) {
    const int slot = ReadParam(s_editedShaderCommand, 1);
    if (slot < 0 || slot >= kShaderSlots || source == nullptr || length <= 0) {
        s_lastCompileLog = "nothing to compile";
        return 3;
    }
    const std::string vertexEntry = std::string("vs_") + name;
    const std::string pixelEntry = std::string("ps_") + name;
    return CompileBoth(std::string_view(source, static_cast<std::size_t>(length)), vertexEntry.c_str(),
                       pixelEntry.c_str(), slot);
}

// p1 shader slot; the shader text follows from byte 4 of the command.
void OpShaderText() {
    ParseShaderText(reinterpret_cast<const char*>(g_project + g_pc + kShaderTextOffset), ReadParam(g_pc, 1));
}

// p1 shader slot; string: the name the edit buffer's entry points are compiled under.
void OpCompileEditedShader() {
    const int slot = ReadParam(g_pc, 1);
    if (slot < 0 || slot >= kShaderSlots || g_shaderNameTable == nullptr) {
        return;
    }
    char* name = g_shaderNameTable + slot * 64;
    std::memcpy(name, g_project + g_pc + kStringOffset, kRecordSize - kStringOffset);
    s_editedShaderCommand = g_pc;
    const int length = g_shaderEditBuffer == nullptr ? 0
                       : g_shaderEditLength < kShaderEditBufferBytes ? g_shaderEditLength
                                                                     : kShaderEditBufferBytes;
    const int result = CompileShaderSlotByName(g_shaderEditBuffer, length, name);
    static const char* const kMessages[4] = {nullptr, "vs error", "ps error", "error"};
    if (result >= 1 && result <= 3) {
        platform::MessageBox(kMessages[result], name);
    }
}
