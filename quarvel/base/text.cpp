#include "quarvel/base/text.hpp"
