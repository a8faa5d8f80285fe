// qpack: writes a resource pack.
//   qpack [-k KEY] [--no-count] OUT.pak ITEM...
// ITEM is NAME=PATH (one file under that entry name), a folder (every file below it, named by
// its path relative to the folder with '/' separators) or a file (named by its file name).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/packtools/PackTools.h"

namespace fs = std::filesystem;

static int Usage()
{
    fprintf(stderr, "usage: qpack [-k KEY] [--no-count] OUT.pak NAME=PATH|FOLDER|FILE...\n");
    return 2;
}

int main(int argc, char** argv)
{
    uint32_t key = QUALTRO_KEY;
    bool withCount = true;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (!strcmp(argv[i], "-k") && i + 1 < argc)
            key = (uint32_t)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--no-count"))
            withCount = false;
        else
            return Usage();
    }
    if (argc - i < 2)
        return Usage();
    std::string out = argv[i++];
    CPackWriter pack;
    for (; i < argc; i++) {
        std::string item = argv[i];
        size_t eq = item.find('=');
        std::error_code ec;
        if (eq != std::string::npos && eq > 0) {
            if (!pack.AddFile(item.substr(0, eq), item.substr(eq + 1))) {
                fprintf(stderr, "qpack: cannot read %s\n", item.c_str() + eq + 1);
                return 1;
            }
        } else if (fs::is_directory(item, ec)) {
            for (auto it = fs::recursive_directory_iterator(item, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (!it->is_regular_file(ec))
                    continue;
                std::string name = fs::relative(it->path(), item, ec).generic_string();
                if (!pack.AddFile(name, it->path().string())) {
                    fprintf(stderr, "qpack: cannot read %s\n", it->path().string().c_str());
                    return 1;
                }
            }
        } else if (!pack.AddFile(fs::path(item).filename().string(), item)) {
            fprintf(stderr, "qpack: cannot read %s\n", item.c_str());
            return 1;
        }
    }
    if (!pack.WriteFile(out, key, withCount)) {
        fprintf(stderr, "qpack: cannot write %s (names must have 1 to 258 bytes)\n", out.c_str());
        return 1;
    }
    printf("qpack: %zu entries -> %s\n", pack.GetCount(), out.c_str());
    return 0;
}
