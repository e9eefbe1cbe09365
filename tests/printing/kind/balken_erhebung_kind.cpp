// The change-bar survey child role alone, as the program's start-up dispatch hands it over.
#include <string>
#include <vector>

#include "quarvel/printing/balken_erhebung.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--balken-erhebung") return 2;
    return quarvel::printing::erhebung_kind(std::vector<std::string>(argv + 2, argv + argc));
}
