// Writers of resource packs and scrambled parameter texts, with the same key as the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "QualtroUtils/UtilsParameters.h"

// Appends one entry: u32 data size, u32 name length (with NUL), the scrambled name, the data.
void PackAppendEntry(std::vector<uint8_t>& out, const std::string& name, const void* data, uint32_t size,
                     uint32_t key = QUALTRO_KEY);
// Appends the count record "*=<count>" (no data).
void PackAppendCount(std::vector<uint8_t>& out, uint32_t count, uint32_t key = QUALTRO_KEY);

class CPackWriter {
public:
    void Add(const std::string& name, const void* data, size_t size);
    void Add(const std::string& name, const std::string& text) { Add(name, text.data(), text.size()); }
    // Adds a file's contents; false when it cannot be read.
    bool AddFile(const std::string& name, const std::string& path);
    size_t GetCount() const { return m_entries.size(); }
    // The first name added a second time; empty when every name is there once.
    std::string FirstRepeatedName() const;

    // The pack: the count record first (unless withCount is false), then the entries in order.
    // False for a name that is empty or longer than 258 bytes, or data of 4 GB or more.
    bool Build(std::vector<uint8_t>& out, uint32_t key = QUALTRO_KEY, bool withCount = true) const;
    bool WriteFile(const std::string& path, uint32_t key = QUALTRO_KEY, bool withCount = true) const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
    };
    std::vector<Entry> m_entries;
};

// The entries of a pack's bytes in their order, without the count record; false when the bytes
// end inside an entry.
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> PackEntries;
bool ReadPackEntries(const std::vector<uint8_t>& pack, PackEntries& out, uint32_t key = QUALTRO_KEY);

// A plain text stored scrambled: a 4-byte word and a line end go before the text so that the
// stored first word equals the stored size; readers skip that first line (it has no section).
std::vector<uint8_t> ScrambleParameterText(const void* text, size_t size, uint32_t key = QUALTRO_KEY);

// Whole-file helpers (paths in the native narrow form).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
