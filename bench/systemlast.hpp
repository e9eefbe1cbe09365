// The machine's load averages over 1, 5 and 15 minutes, printed beside a timing: a benchmark run
// on a busy machine says so.
#pragma once

#include <fstream>
#include <string>

inline std::string systemlast() {
    std::ifstream ein("/proc/loadavg");
    std::string a, b, c;
    ein >> a >> b >> c;
    return a + " " + b + " " + c;
}
