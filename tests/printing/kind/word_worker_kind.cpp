// The Word job child role alone, as the program's start-up dispatch hands it over.
#include <string>
#include <vector>

#include "quarvel/printing/word_worker.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--word-worker") return 2;
    return quarvel::printing::word_worker_main(std::vector<std::string>(argv + 2, argv + argc));
}
