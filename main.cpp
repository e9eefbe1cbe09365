// The program entry: the first command-line words decide which role this process plays.
#include "quarvel/frame/start.hpp"

int main(int argc, char** argv) { return quarvel::programm(argc, argv); }
