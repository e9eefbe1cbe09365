#include "quarvel/frame/systemwerkzeug.hpp"

#include <gtest/gtest.h>
