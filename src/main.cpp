#include "platform/core/log.h"

int main(int, char**) {
  platform::log("tinselpark", "starting");
  return 0;
}
