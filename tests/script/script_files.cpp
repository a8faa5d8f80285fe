// Module files: include splicing, compiled images (header, widths, truncation, host sets).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tests/script/ScriptTestHost.h"

namespace {

std::string Folder()
{
    std::string dir = std::string(QUALTRO_BINARY_DIR) + "/script_files/";
    QCreateDirectoryW(QUtf8ToUtf16(dir).c_str());
    QCreateDirectoryW(QUtf8ToUtf16(dir + "sub").c_str());
    return dir;
}

void Write(const std::string& path, const std::string& text)
{
    FILE* f = QFileOpenA(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

QSTATUS LoadFile(ScriptHost& h, const std::string& name)
{
    return BrixScriptLoadFromFile(h.ctx, h.mod, QUtf8ToUtf16(Folder()).c_str(), QUtf8ToUtf16(name).c_str());
}

std::vector<uint8_t> Image(ScriptHost& h)
{
    size_t n = 0;
    uint8_t* d = BrixScriptSaveCompiledToMemory(h.ctx, h.mod, &n);
    std::vector<uint8_t> v(d, d + n);
    BrixScriptFree(d);
    return v;
}

TEST(ScriptFiles, IncludesAreSplicedOnlyAtLineStarts)
{
    std::string dir = Folder();
    Write(dir + "sub/main.bs",
          "include \"first.inc\"\r\n"
          "var a = 1;\r\n"
          "// include \"never.inc\"\r\n"
          "/* include \"never.inc\" */\r\n"
          "  include \"second.inc\"\r\n"
          "function f() {\r\n"
          "  trace(a + b + c);\r\n"
          "  missing(1);\r\n"
          "}\r\n");
    Write(dir + "sub/first.inc", "var b = 2;\r\ninclude \"inner.inc\"\r\nvar c2 = c;\r\n");
    Write(dir + "sub/inner.inc", "var c = 3;\r\n");
    Write(dir + "sub/second.inc", "trace(\"second\");\r\n\r\nvar d = undefinedName;\r\n");
    ScriptHost h;
    EXPECT_EQ(LoadFile(h, "sub/main.bs"), BRIXSCRIPT_E_MISSING_VARIABLE);
    EXPECT_EQ(h.Error(),
              "Script error! the specified variable is missing: \"undefinedName\" (\"sub/second.inc\" : line=3)");
    Write(dir + "sub/second.inc", "trace(\"second\");\r\n");
    ASSERT_EQ(LoadFile(h, "sub/main.bs"), 0) << h.Error();
    ASSERT_EQ(BrixScriptGetFileCount(h.ctx, h.mod), 4u);
    EXPECT_STREQ(BrixScriptGetFileName(h.ctx, h.mod, 0), "sub/main.bs");
    EXPECT_STREQ(BrixScriptGetFileName(h.ctx, h.mod, 2), "sub/inner.inc");
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(h.Call("f"), BRIXSCRIPT_E_MISSING_FUNCTION);
    EXPECT_EQ(h.trace, "second;6;");
    EXPECT_EQ(h.Error(), "Script error! the specified function is missing: \"missing\" (\"sub/main.bs\" : line=8)");
}

TEST(ScriptFiles, InvalidIncludesAndOpenFailures)
{
    std::string dir = Folder();
    Write(dir + "bare_lf.bs", "var a = 1;\ninclude \"x.inc\"\nvar b;\n");
    Write(dir + "self.bs", "var a = 1;\r\ninclude \"self.bs\"\r\n");
    Write(dir + "mid.bs", "var a = 1; include \"nothing.inc\";\r\n");
    Write(dir + "tiny.bs", "x;");
    ScriptHost h;
    EXPECT_EQ(LoadFile(h, "bare_lf.bs"), BRIXSCRIPT_E_SYNTAX);
    EXPECT_EQ(h.Error(), "Script error! the 'include' command is invalid (\"bare_lf.bs\" : line=2)");
    EXPECT_EQ(LoadFile(h, "self.bs"), BRIXSCRIPT_E_SYNTAX);
    EXPECT_EQ(h.Error().find("the 'include' command is invalid"), 14u);
    // Not at the start of a line: the text stays and is compiled (include is no variable).
    EXPECT_EQ(LoadFile(h, "mid.bs"), BRIXSCRIPT_E_MISSING_VARIABLE);
    EXPECT_EQ(LoadFile(h, "absent.bs"), BRIXSCRIPT_E_OPEN);
    EXPECT_EQ(LoadFile(h, "tiny.bs"), BRIXSCRIPT_E_FILE);
}

TEST(ScriptFiles, CompiledFileRunsLikeItsSource)
{
    std::string dir = Folder();
    Write(dir + "run.bs", "var t = 0;\r\nfunction f(n) { for (var i = 0; i < n; i++) t += i; trace(t); }\r\n");
    ScriptHost h;
    ASSERT_EQ(LoadFile(h, "run.bs"), 0);
    ASSERT_EQ(BrixScriptSaveCompiled(h.ctx, h.mod, QUtf8ToUtf16(dir + "run.bsc").c_str()), 0);
    ScriptHost h2;
    ASSERT_EQ(LoadFile(h2, "run.bsc"), 0);
    EXPECT_STREQ(BrixScriptGetFileName(h2.ctx, h2.mod, 0), "run.bs");
    EXPECT_EQ(h.Listing(), h2.Listing());
    uintptr_t v[2] = {0, 5};
    for (ScriptHost* s : {&h, &h2}) {
        ASSERT_EQ(s->Call(nullptr), 0);
        ASSERT_EQ(BrixScriptCall(s->ctx, s->mod, "f", false, 0, v, 0x20000011u, -1), 0);
        EXPECT_EQ(s->trace, "10;");
    }
    // An image made in slot 0 loaded into slot 2: the module keeps its own index.
    ScriptHost h3;
    ASSERT_NE(BrixScriptCreateModule(h3.ctx, nullptr), nullptr);
    h3.mod = BrixScriptCreateModule(h3.ctx, nullptr);
    h3.Register(h3.mod);
    ASSERT_EQ(LoadFile(h3, "run.bsc"), 0);
    EXPECT_EQ(h3.mod->index, 2u);
    EXPECT_EQ(h3.mod->root.children[h3.mod->hostCount]->moduleIndex, 2u);
    ASSERT_EQ(h3.Call(nullptr), 0);
    ASSERT_EQ(BrixScriptCall(h3.ctx, h3.mod, "f", false, 0, v, 0x20000011u, -1), 0);
    EXPECT_EQ(h3.trace, "10;");
    EXPECT_EQ(BrixScriptDestroyModule(h3.ctx, h3.mod), 0);
    h3.mod = h3.ctx->modules[0];
    EXPECT_EQ(BrixScriptSaveCompiled(h.ctx, h.mod, QUtf8ToUtf16(dir + "no/such/dir/x.bsc").c_str()),
              BRIXSCRIPT_E_OPEN);
}

TEST(ScriptImages, HeaderErrorsAndTruncation)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("var g = 1;\nfunction f(a) { if (a) { trace(\"s\" + a); } while (g < 3) g++; return g; }"), 0);
    std::vector<uint8_t> image = Image(h);
    struct Case {
        size_t offset;
        uint8_t value;
        QSTATUS status;
    } cases[] = {{8, 2, BRIXSCRIPT_E_VERSION}, {12, 2, BRIXSCRIPT_E_FILE}, {16, 0, BRIXSCRIPT_E_FILE}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = image;
        bad[c.offset] = c.value;
        ScriptHost h2;
        EXPECT_EQ(h2.LoadImage(bad.data(), bad.size()), c.status) << c.offset;
    }
    // Every prefix of the image fails cleanly (the host trailer is optional, so it may be cut).
    size_t trailer = 8 + 6 + 5 + 8 + 9 + 5 + 8 + 5 + 9 + 5 + 6 + 4 * 9;  // tag, count, host names
    for (size_t n = 4; n < image.size(); ++n) {
        ScriptHost h2;
        QSTATUS st = h2.LoadImage(image.data(), n);
        if (n < image.size() - trailer) {
            ASSERT_LT(st, 0) << n;
        }
    }
}

TEST(ScriptImages, LayoutOfASmallImage)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = BrixScriptCreateModule(ctx, nullptr);
    ASSERT_EQ(BrixScriptLoadFromMemory(ctx, mod, "var x;", 6), 0);
    size_t n = 0;
    uint8_t* d = BrixScriptSaveCompiledToMemory(ctx, mod, &n);
    std::vector<uint8_t> image(d, d + n);
    BrixScriptFree(d);
    std::vector<uint8_t> expected;
    auto u8 = [&](uint8_t b) { expected.push_back(b); };
    auto u32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            expected.push_back((uint8_t)(x >> (8 * i)));
    };
    const uint32_t none = 0xFFFFFFFFu;
    u32(0x77191214), u32(0x00010000), u32(1), u32(1), u8(1);  // header
    u32(0);                                                   // module index
    // Root function: flags, module, index, file, line, has-return, parameters, no name, no parent.
    u8(0), u32(0), u32(none), u32(0), u32(0), u8(0), u32(0), u32(0), u32(none);
    // Root block with PUSH_VAR 0 -1 at line 1: the -1 makes every field 4 bytes wide.
    u32(none), u32(0), u32(none), u32(1);
    u8(4), u32(OP_PUSH_VAR), u32(OP_PUSH_VAR), u32(0), u32(none), u32(0), u32(1);
    u32(0);
    u32(0), u32(0);  // no other blocks, no children
    // One symbol: flags twice, file, line, no constant, the name.
    u32(1), u8(1), u8(1), u32(0), u32(1), u8(0), u32(2), u8('x'), u8(0);
    u32(1), u32(none);  // depth and index path
    u32(0);             // no file names
    u32(0x54534842), u32(0);  // host trailer: no host functions
    EXPECT_EQ(image, expected);
    BrixScriptDestroyContext(ctx);
}

TEST(ScriptImages, FieldWidths)
{
    // Only the line of "x = 1;" differs. Its PUSH_VAR instructions (operand -1) always take 4-byte
    // fields; ALIAS, ASSIGN and POP take 1, 2 or 4 bytes per field with the line.
    auto size = [](size_t newlines) {
        ScriptHost h;
        std::string src = "var x;\n" + std::string(newlines, '\n') + "x = 1;";
        EXPECT_EQ(h.Load(src), 0);
        return Image(h).size();
    };
    size_t narrow = size(0), wide = size(300), widest = size(70000);
    EXPECT_EQ(wide - narrow, 3u * 5u);
    EXPECT_EQ(widest - narrow, 3u * 15u);
}

TEST(ScriptImages, OtherHostSetsAreRefused)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function f() { value(); trace(1); }"), 0);
    std::vector<uint8_t> image = Image(h);
    // Another host set: the same names, two of them swapped.
    ScriptHost other;
    BrixScriptHostCallback cb = other.mod->hosts[0]->callback;
    BrixScriptResetModule(other.ctx, other.mod, true);
    for (const char* name : {"wait", "trace", "value", "novalue", "text", "stopall", "reset", "stopwait", "fail"})
        BrixScriptRegisterHostFunction(other.ctx, other.mod, name, cb, 0, 0, 0, 0);
    EXPECT_EQ(other.LoadImage(image.data(), image.size()), QS_FAIL);
    EXPECT_EQ(other.Error(), "Script error! the compiled module was made with other host functions (\"unknown\" : line=0)");
    // Fewer host functions: the stored child positions no longer match.
    ScriptHost fewer;
    BrixScriptResetModule(fewer.ctx, fewer.mod, true);
    BrixScriptRegisterHostFunction(fewer.ctx, fewer.mod, "trace", cb, 0, 0, 0, 0);
    EXPECT_EQ(fewer.LoadImage(image.data(), image.size()), QS_FAIL);
    // Without the trailer, positions and indexes are still checked against the registered set.
    size_t trailer = 8;
    for (uint32_t i = 0; i < h.mod->hostCount; ++i)
        trailer += 4 + strlen(h.mod->hosts[i]->name) + 1;
    std::vector<uint8_t> bare(image.begin(), image.end() - trailer);
    EXPECT_EQ(fewer.LoadImage(bare.data(), bare.size()), QS_FAIL);
    ScriptHost same;
    ASSERT_EQ(same.LoadImage(bare.data(), bare.size()), 0);
    ASSERT_EQ(same.Call("f"), 0);
    EXPECT_EQ(same.trace, "1;");
}

}  // namespace
