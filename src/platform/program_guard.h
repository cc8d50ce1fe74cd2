#pragma once
// Included first in every file of the program's own logic. The program reaches the
// world only through the platform: these names are poisoned here so that a call past it
// fails the build.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC poison exit _Exit quick_exit atexit getenv secure_getenv setenv putenv
#pragma GCC poison fopen freopen popen fork execl execv execvp system
#pragma GCC poison gettimeofday clock_gettime rand srand
