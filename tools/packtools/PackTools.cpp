/*
 * Builds and reads packs, which are plain runs of entries: data size, name length, name XORed with
 * the key, then the data as it is. CPackWriter collects entries in memory and lays them out in the
 * order they were added, while ReadPackEntries walks the same layout back. Both need the same key.
 * The file helpers at the end report failure by returning false.
 */
#include "tools/packtools/PackTools.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"

namespace {

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// The terminating zero is XORed along with the name, so the stored length is name.size() + 1.
void AppendName(std::vector<uint8_t>& out, const std::string& name, uint32_t key)
{
    std::vector<uint8_t> n(name.begin(), name.end());
    n.push_back(0);
    XorBuffer(n.data(), (uint32_t)n.size(), key);
    out.insert(out.end(), n.begin(), n.end());
}

}  // namespace

// A 3-byte entry named "a.txt" takes 4 + 4 + 6 + 3 = 17 bytes.
void PackAppendEntry(std::vector<uint8_t>& out, const std::string& name, const void* data, uint32_t size,
                     uint32_t key)
{
    AppendU32(out, size);
    AppendU32(out, (uint32_t)name.size() + 1);
    AppendName(out, name, key);
    if (size)
        out.insert(out.end(), (const uint8_t*)data, (const uint8_t*)data + size);
}

// The count travels in the name of an entry without data: 12 entries give "*=12", stored with
// length 5. The count entry does not count itself.
void PackAppendCount(std::vector<uint8_t>& out, uint32_t count, uint32_t key)
{
    std::string name = "*=" + std::to_string(count);
    AppendU32(out, 0);
    AppendU32(out, (uint32_t)name.size() + 1);
    AppendName(out, name, key);
}

void CPackWriter::Add(const std::string& name, const void* data, size_t size)
{
    Entry e;
    e.name = name;
    if (size)
        e.data.assign((const uint8_t*)data, (const uint8_t*)data + size);
    m_entries.push_back(std::move(e));
}

std::string CPackWriter::FirstRepeatedName() const
{
    std::set<std::string> names;
    for (const Entry& e : m_entries)
        if (!names.insert(e.name).second)
            return e.name;
    return std::string();
}

bool CPackWriter::AddFile(const std::string& name, const std::string& path)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data))
        return false;
    Add(name, data.data(), data.size());
    return true;
}

// On false, out can hold the entries laid out before the refused one. The name limit includes the
// terminator, hence >= in the check.
bool CPackWriter::Build(std::vector<uint8_t>& out, uint32_t key, bool withCount) const
{
    out.clear();
    if (withCount)
        PackAppendCount(out, (uint32_t)m_entries.size(), key);
    for (const Entry& e : m_entries) {
        if (e.name.empty() || e.name.size() >= RESPACKER_MAX_NAME_LENGTH || e.data.size() >= 0xFFFFFFFFu)
            return false;
        PackAppendEntry(out, e.name, e.data.data(), (uint32_t)e.data.size(), key);
    }
    return true;
}

bool CPackWriter::WriteFile(const std::string& path, uint32_t key, bool withCount) const
{
    std::vector<uint8_t> out;
    return Build(out, key, withCount) && WriteWholeFile(path, out.data(), out.size());
}

// Returns false at the first malformed entry, with the entries before it still in out. An empty
// pack succeeds with no entries.
bool ReadPackEntries(const std::vector<uint8_t>& pack, PackEntries& out, uint32_t key)
{
    out.clear();
    size_t at = 0;
    auto u32 = [&](uint32_t* v) {
        if (pack.size() - at < 4)
            return false;
        *v = (uint32_t)pack[at] | ((uint32_t)pack[at + 1] << 8) | ((uint32_t)pack[at + 2] << 16) |
             ((uint32_t)pack[at + 3] << 24);
        at += 4;
        return true;
    };
    while (at < pack.size()) {
        uint32_t size = 0, length = 0;
        // Since at never passes the end, comparing with the bytes left cannot wrap, as adding a
        // huge length to at could.
        if (!u32(&size) || !u32(&length) || length == 0 || pack.size() - at < length ||
            pack.size() - at - length < size)
            return false;
        std::vector<uint8_t> name(pack.begin() + at, pack.begin() + at + length);
        XorBuffer(name.data(), length, key);
        at += length;
        std::string text((const char*)name.data(), strnlen((const char*)name.data(), length));
        // Only an entry without data is taken for the count; its number is not compared with the
        // entries found.
        if (!(size == 0 && text.compare(0, 2, "*=") == 0))
            out.emplace_back(text, std::vector<uint8_t>(pack.begin() + at, pack.begin() + at + size));
        at += size;
    }
    return true;
}

// Puts a 4-byte word and a newline before the text, then XORs everything. A 3-byte text gives a
// total of 4 + 1 + 3 = 8.
std::vector<uint8_t> ScrambleParameterText(const void* text, size_t size, uint32_t key)
{
    std::vector<uint8_t> out(5);
    out[4] = '\n';
    if (size)
        out.insert(out.end(), (const uint8_t*)text, (const uint8_t*)text + size);
    uint32_t total = (uint32_t)out.size();
    // Stored word = total, so the plain word is total XOR key.
    uint32_t plain = total ^ key;
    for (int i = 0; i < 4; i++)
        out[i] = (uint8_t)(plain >> (8 * i));
    XorBuffer(out.data(), total, key);
    return out;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    FILE* f = QFileOpenA(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error, so ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = QFileOpenA(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    // Buffered bytes may reach the disk only at closing, so its result counts; fclose stands first
    // so that it runs even after a failed write.
    ok = fclose(f) == 0 && ok;
    return ok;
}
