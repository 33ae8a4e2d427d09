// Built against an installed orvo: the umbrella header compiles in the client's own language
// standard, and the library links, loads and is the version the headers name; with
// --localised, the installed localisation module serves its texts.
#include <orvo/orvo.h>

#include <cstdio>
#include <cstring>

#ifdef ORVO_CONSUMER_CXX20
static_assert(__cplusplus >= 202002L, "the client asked for C++20 and must get it");
#endif

// With --localised, the status texts must come from the installed localisation module.
bool localisedTextsLoad() {
  char language[] = "de";
  if (!CLocalWrapper::init(nullptr, language)) return false;
  GenericSessionStatus::initMessageTable();
  const char* text = GenericSessionStatus::getStatusMessage(ISessionStatus::MSGCODE_CONNECTED);
  const bool german = text != nullptr && std::strcmp(text, "Mit dem Server verbunden.") == 0;
  GenericSessionStatus::clearMessageTable();
  CLocalWrapper::finalize();
  return german;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--localised") == 0) {
    if (!localisedTextsLoad()) {
      std::puts("the localisation module did not load or did not serve German");
      return 1;
    }
  }
  UniversalMessage message("S1", "D");
  message.setValueInt("38", 1000);
  if (message.getValueInt("38") != 1000 || message.toString().empty()) return 1;
  if (orvo::libraryVersion() != ORVO_VERSION ||
      std::strcmp(orvo::libraryVersionString(), ORVO_VERSION_STRING) != 0) {
    std::printf("headers %s, library %s\n", ORVO_VERSION_STRING, orvo::libraryVersionString());
    return 1;
  }
  std::printf("orvo %s consumer ok (%u fields)\n", orvo::libraryVersionString(), message.size());
  return 0;
}
