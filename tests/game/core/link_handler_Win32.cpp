// Stand-in web browser of the link tests: registered for http and https, it appends the link it
// is given (second argument) as a line to the marker file (first argument).
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    FILE* f = _wfopen(argv[1], L"ab");
    if (!f)
        return 1;
    char line[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, line, sizeof(line), nullptr, nullptr);
    if (n > 0)
        std::fprintf(f, "%s\n", line);
    std::fclose(f);
    return 0;
}
