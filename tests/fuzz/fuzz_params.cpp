// Parameter texts, plain and scrambled, through every getter.
#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsParameters.h"

namespace {

const char16_t* const kSections[] = {u"S", u"WORLD", u"A", u"", u"world"};
const char16_t* const kKeys[] = {u"A", u"K", u"WIDTH", u"NAME", u"", u"X"};

// With 5 sections of 6 keys, n is 6 * section + key, so the getter is (section + key) % 5: each
// section shifts the turn by one and each key meets all five typed getters.
void Probe(CParameters& p, int mode)
{
    p.SetFindMode(mode);
    char16_t out[16];
    int n = 0;
    for (const char16_t* s : kSections)
        for (const char16_t* k : kKeys) {
            // One typed getter per pair, in turn, and the two string getters.
            switch (n++ % 5) {
            case 0: p.GetBool(s, k, false); break;
            case 1: p.GetInt(s, k, 0); break;
            case 2: p.GetChar(s, k, 0); break;
            case 3: p.GetHex(s, k, 0); break;
            default: p.GetDouble(s, k, 0.0); break;
            }
            // The size is passed in characters, 16, not in bytes.
            p.GetString(s, k, u"default", out, sizeof(out) / sizeof(out[0]));
            // Passes 4, less than the 7 characters of the prefix alone, to try the short-buffer
            // case.
            p.GetStringEx(s, k, u"d", out, 4, u"prefix/");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    CParametersStatic plain(data, (uint32_t)size);
    Probe(plain, 0);
    CParametersStaticCopy scrambled(data, (uint32_t)size, QUALTRO_KEY);
    // The same bytes run again through the keyed reader, with the other find mode.
    Probe(scrambled, 1);
    return 0;
}
