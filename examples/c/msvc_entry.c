/* The program's entry for a build for Visual C++'s target without Visual C++'s own runtime
 * (the test command's clang-cl and lld-link, with only msvcrt.dll's import library): what the
 * runtime's start-up does for main, done with msvcrt.dll's own functions. A Visual Studio build
 * leaves this file out; its runtime starts main. */
#include <stdlib.h>

int __cdecl __getmainargs(/* NOLINT(bugprone-reserved-identifier): msvcrt.dll's name */
                          int* argc, char*** argv, char*** environment, int expand_wildcards,
                          int* start_info);
int main(int argc, char** argv);

void __cdecl orvo_example_entry(void) {
  int argc = 0;
  char** argv = NULL;
  char** environment = NULL;
  int start_info = 0;
  if (__getmainargs(&argc, &argv, &environment, 0, &start_info) != 0) exit(3);
  exit(main(argc, argv));
}
