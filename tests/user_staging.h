// Stages what another user needs to run the program, wherever the checkout lies.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"

namespace vod::testing {

// Copies of what another user needs to run the program (the program, a launcher's script, a
// launcher's log folder) in a folder that user can reach, wherever the checkout lies. Made once
// a test process, on first use. A folder the launcher names but that does not exist yet is not
// staged: the launcher must then cope as that user.
class Staging {
 public:
  Staging();

  // The path that user is to use for `path`: `path` itself when they can. A staged folder is
  // added to `folders` with the folder it stands for, so that what is written there can be
  // brought back.
  std::string place(const std::string& path,
                    std::vector<std::pair<std::string, std::string>>& folders);

 private:
  ScratchDir dir_;
  std::map<std::string, std::string> staged_;
};

// The test process's one staging folder.
Staging& staging();

// Brings back what the other user wrote in a staged folder, such as a launcher's logs.
void bring_back(const std::vector<std::pair<std::string, std::string>>& folders);

}  // namespace vod::testing
