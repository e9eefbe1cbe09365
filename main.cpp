// Start-up dispatch: the first command-line word decides which role this process plays.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: semvora ORIGINAL REVISED [options]");
        return 0;
    }
    std::fputs("usage: semvora ORIGINAL REVISED [options]\n", stderr);
    return 2;
}
