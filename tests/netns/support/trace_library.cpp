// A shared library that leaves a file when anything loads it: hostile OpenVPN profiles
// name it as a plug-in or PKCS#11 provider, and the tests check that it never was.
#include <cstdlib>
#include <fstream>

__attribute__((constructor)) static void leaveTrace() {
  if (const char* path = std::getenv("KORVANTA_TRACE_LIBRARY_FILE")) std::ofstream(path) << "loaded\n";
}
