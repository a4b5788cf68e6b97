#include <cstdio>
#include <cstdlib>

#include "app/startup.h"

int main(int argc, char** argv) {
  int status = app::Main(argc, argv);
  // Serving threads may still be running: end without running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(status);
}
