// The program entry: the start-up dispatch decides from the first words which role this process
// plays (quarvel/app/start.hpp).
#include "quarvel/app/allokator.hpp"
#include "quarvel/app/start.hpp"

int main(int argc, char** argv) { return quarvel::programm(argc, argv); }
