// libFuzzer: string table files through the checked reader and the table edits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsStream.h"

// Loads the input as a string table and, if that succeeds, walks the strings to their 0 units and
// edits the table, so the edits run on offsets taken from the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    CStreamStatic stream(STREAM_READ, copy.data(), (uint32_t)copy.size(), 0);
    stream.Open();
    CStringsRaw table(nullptr);
    if (table.Load(&stream) == QS_OK) {
        size_t sum = 0;
        // The bound includes the count itself: that index must still give a readable, terminated
        // string.
        for (uint32_t i = 0; i <= table.GetCount(); i++) {
            const char16_t* s = table.GetString(i);
            while (*s++)
                sum++;
            sum += table.GetLength(i);
        }
        if (table.GetCount() > 1) {
            table.Move(0, table.GetCount());
            table.Replace(u"fuzz", 1);
            table.Delete(table.GetCount() - 1);
        }
        table.Insert(u"x", 0);
        (void)sum;
    }
    table.Release();
    return 0;
}
