// A program that ends in an unhandled fault: its test shows that a crash under Wine fails at once
// instead of waiting in the debugger.
#include <cstdint>

int main()
{
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
}
