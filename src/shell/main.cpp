#include <cstdio>

int main(int argc, char** argv)
{
    std::puts("kesta: the terminal's start-up is not built yet.");
    return 0;
}
