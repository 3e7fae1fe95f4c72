// Stands in for the other trading system's program: records its arguments
// and its standard input in its working folder.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    std::ofstream args("vedudadoz-args.txt");
    for (int i = 1; i < argc; ++i)
        args << argv[i] << '\n';
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::ofstream("vedudadoz-input.txt") << input;
    return 0;
}
