// libFuzzer: shader sources read up to the compiler call. The first byte picks the way in: a
// plain file, an entry of a pack written around the bytes, or the bytes taken as a whole pack.
// The text handed to the compiler must hold the bytes read and end with a terminator.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tools/packtools/PackTools.h"

namespace {

// The shader family's readers with the compiler call replaced by a check of the text.
class CSourceShader : public C3DShader {
public:
    explicit CSourceShader(WorldContext* ctx) : C3DShader(ctx) {}
    void FromPacker(ResPacker* entry) { Compile(ReadPackerSource(entry, &m_text, &m_size)); }
    void FromFile(const char16_t* path) { Compile(ReadFileSource(path, &m_text, &m_size)); }

private:
    void Compile(QSTATUS read)
    {
        if (QSucceeded(read)) {
            if (!m_text || m_text[m_size] != 0)
                abort();
            QFREE(m_text);
        }
        m_text = nullptr;
        m_size = 0;
    }
    char* m_text = nullptr;
    uint32_t m_size = 0;
};

const std::string& Scratch()
{
    static const std::string path = "/tmp/fuzz_shader_source." + std::to_string(getpid());
    return path;
}

void ReadEntry(CSourceShader& shader, const char16_t* path, const char16_t* entry)
{
    ResPacker pack = {};
    if (QSucceeded(OpenResPacker(&pack, path))) {
        if (QSucceeded(FindResPackerEntry(entry, &pack)))
            shader.FromPacker(&pack);
        CloseResPacker(&pack);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WorldContext* ctx = new WorldContext();
    if (size < 1)
        return 0;
    const uint8_t way = data[0] % 3;
    const std::u16string path = QUtf8ToUtf16(Scratch());
    CSourceShader shader(ctx);
    if (way == 0) {
        if (!WriteWholeFile(Scratch(), data + 1, size - 1))
            return 0;
        shader.FromFile(path.c_str());
    } else if (way == 1) {
        CPackWriter writer;
        writer.Add("shaders/effect.fx", data + 1, size - 1);
        if (!writer.WriteFile(Scratch()))
            return 0;
        ReadEntry(shader, path.c_str(), u"shaders/effect.fx");
    } else {
        if (!WriteWholeFile(Scratch(), data + 1, size - 1))
            return 0;
        ReadEntry(shader, path.c_str(), u"shaders/effect.fx");
    }
    QFileDeleteW(path.c_str());
    return 0;
}
