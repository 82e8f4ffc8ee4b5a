// Process entry of vazerazed-ovora-devo.
#include "standard_streams.h"
#include "token_command.h"

int main(int argc, char** argv) {
  if (!vod::prepare_standard_streams()) {
    return 1;
  }
  return vod::run_token_command(argc, argv);
}
