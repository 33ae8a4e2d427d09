// orvo-fix: prints, encodes and checks FIX messages (see fix_tool.h and `orvo-fix --help`).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "fix/fix_tool.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // FIX bytes pass through untouched: no CR LF translation on the standard streams.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return orvo_fix_tool::run(args, std::cin, std::cout, std::cerr);
}
