// A module that is only in the module folder of the build tree, to show that it is found there.
#ifdef _WIN32
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT int orvoFolderProbe() {
  return 42;
}
