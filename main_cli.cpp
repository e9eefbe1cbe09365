// The entry of the lean command line for automation (quarvel/app/maschinen_cli.hpp).
#include "quarvel/app/allokator.hpp"
#include "quarvel/app/start.hpp"

int main(int argc, char** argv) { return quarvel::maschinen_programm(argc, argv); }
