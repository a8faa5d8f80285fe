// qscramble: stores a parameter text scrambled with the system key.
//   qscramble [-k KEY] IN OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/packtools/PackTools.h"

// The -k option is recognised only as the first argument and needs a value after it; exactly two
// arguments must then remain. The exit code is 2 for wrong usage and 1 for a failed read or write.
int main(int argc, char** argv)
{
    uint32_t key = QUALTRO_KEY;
    int i = 1;
    if (i + 1 < argc && !strcmp(argv[i], "-k")) {
        // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0.
        key = (uint32_t)strtoul(argv[i + 1], nullptr, 0);
        i += 2;
    }
    if (argc - i != 2) {
        fprintf(stderr, "usage: qscramble [-k KEY] IN OUT\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!ReadWholeFile(argv[i], text)) {
        fprintf(stderr, "qscramble: cannot read %s\n", argv[i]);
        return 1;
    }
    std::vector<uint8_t> out = ScrambleParameterText(text.data(), text.size(), key);
    if (!WriteWholeFile(argv[i + 1], out.data(), out.size())) {
        fprintf(stderr, "qscramble: cannot write %s\n", argv[i + 1]);
        return 1;
    }
    return 0;
}
