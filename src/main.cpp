// Process entry of vazerazed-ovora-devo.
#include "process_guard.h"
#include "standard_streams.h"
#include "token_command.h"

int main(int argc, char** argv) {
  // Comes before run_token_command, which brings the secret into memory that a core file would
  // show.
  vod::forbid_core_dumps();
  const vod::StandardStreams streams = vod::prepare_standard_streams();
  return vod::run_token_command(argc, argv, streams);
}
