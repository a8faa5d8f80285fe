// make_fuzz_seeds OUT: writes a small seed corpus for each fuzzer into OUT/fuzz_<name>/.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QualtroUtils/Chunk.h"
#include "tools/packtools/PackTools.h"

namespace fs = std::filesystem;

namespace {

std::string g_out;
int g_count = 0;

bool Seed(const std::string& fuzzer, const std::string& name, const std::vector<uint8_t>& bytes)
{
    fs::path dir = fs::path(g_out) / fuzzer;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!WriteWholeFile((dir / name).string(), bytes.data(), bytes.size())) {
        fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).string().c_str());
        return false;
    }
    g_count++;
    return true;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

const char kParams[] =
    "; settings\n"
    "[ WORLD ]\n"
    "WIDTH = 800\n"
    "NAME=  hello ; kept\n"
    "COLOR=0x00FF00FF\n"
    "[S]\r\n"
    "A=1.5\r\n"
    "K=-12\r\n"
    "[A]\n"
    "K=1\n"
    "X=last";

bool ParamSeeds()
{
    std::string plain = kParams;
    std::vector<uint8_t> scrambled = ScrambleParameterText(plain.data(), plain.size());
    return Seed("fuzz_params", "plain.ini", Bytes(plain)) &&
           Seed("fuzz_params", "scrambled.ini", scrambled) &&
           Seed("fuzz_params", "crlf.ini", Bytes("[S]\r\nA=1\r\nK=x\r\n"));
}

// A memory stream's bytes after the writes of fill.
template <typename Fill>
std::vector<uint8_t> Written(Fill fill)
{
    CStreamStatic s(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    s.Open();
    fill(s);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool StreamSeeds()
{
    // Two leading bytes drive the fuzzer (operation order and flags).
    auto records = Written([](CStream& s) {
        uint8_t head[2] = {0, 0};
        s.Write(head, 1, 2);
        s.WriteStringW(u"wide text", false);
        s.WriteStringA("narrow", false);
        uint32_t v[3] = {1, 2, 3};
        s.Write(v, 4, 1);
        s.WriteStringW(nullptr, false);
        s.WriteStringW(u"", false);
    });
    auto inverted = Written([](CStream& s) {
        uint8_t head[2] = {0, 2};
        s.Write(head, 1, 2);
        s.WriteStringW(u"Hi", true);
        s.WriteStringA("ok", true);
    });
    return Seed("fuzz_stream", "records.bin", records) && Seed("fuzz_stream", "inverted.bin", inverted);
}

bool ChunkSeeds()
{
    auto tree = Written([](CStream& s) {
        CChunkDocument doc(&s, 0);
        CChunk* root = doc.CreateChunk(1, nullptr);
        root->Write("root", 1, 4);
        root->WriteStringW(u"name", true);
        CChunk* a = doc.CreateChunk(2, root);
        a->WriteStringA("Letters", true);
        CChunk* b = doc.CreateChunk(3, root);
        doc.CreateChunk(4, b)->Write("g", 1, 1);
        doc.CreateChunk(5, b);
        doc.CreateChunk(6, nullptr)->WriteStringW(nullptr, false);
        doc.Save();
    });
    return Seed("fuzz_chunk", "tree.sav", tree);
}

bool PackSeeds()
{
    std::string ini = "[S]\nA=1\n";
    std::vector<uint8_t> scrambled = ScrambleParameterText(ini.data(), ini.size());
    CPackWriter w;
    w.Add("a.txt", "alpha");
    w.Add("b.txt", "bravo");
    w.Add("dir/c.bin", std::string("\0\1\2\3", 4));
    w.Add("params.ini", scrambled.data(), scrambled.size());
    w.Add("a.txt", "again");
    w.Add("z", "");
    std::vector<uint8_t> counted, uncounted, single;
    w.Build(counted);
    w.Build(uncounted, QUALTRO_KEY, false);
    CPackWriter one;
    one.Add("x", "y");
    one.Build(single);
    return Seed("fuzz_pack", "counted.pak", counted) && Seed("fuzz_pack", "uncounted.pak", uncounted) &&
           Seed("fuzz_pack", "single.pak", single);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds OUT\n");
        return 2;
    }
    g_out = argv[1];
    if (!ParamSeeds() || !StreamSeeds() || !ChunkSeeds() || !PackSeeds())
        return 1;
    printf("make_fuzz_seeds: %d seeds in %s\n", g_count, g_out.c_str());
    return 0;
}
