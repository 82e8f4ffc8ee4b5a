// Stages what another user needs to run the program, wherever the checkout lies.
#include "user_staging.h"

#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

namespace vod::testing {
namespace {

// Whether every folder from `folder` up to the root lets others pass.
bool others_can_pass(std::filesystem::path folder) {
  for (;; folder = folder.parent_path()) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      return false;
    }
    if (folder == folder.root_path()) {
      return true;
    }
  }
}

// Whether user nobody, who neither owns nor shares a group with what the tests make, can use
// `path`: readable and, if it is a program or a folder, passable; and every folder above it open
// to them. Not a path at all: nothing to stage.
bool others_can_use(const std::string& path) {
  struct stat status {};
  if (path.empty() || path.front() != '/' || stat(path.c_str(), &status) != 0) {
    return true;
  }
  mode_t wanted = S_IROTH;
  if (S_ISDIR(status.st_mode) || (status.st_mode & S_IXUSR) != 0) {
    wanted |= S_IXOTH;
  }
  return (status.st_mode & wanted) == wanted &&
         others_can_pass(std::filesystem::path(path).parent_path());
}

}  // namespace

Staging::Staging() {
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  if (!others_can_pass(dir_.path())) {
    throw std::runtime_error("another user cannot reach " + dir_.path() + ": set TMPDIR");
  }
}

std::string Staging::place(const std::string& path,
                           std::vector<std::pair<std::string, std::string>>& folders) {
  if (others_can_use(path)) {
    return path;
  }
  auto found = staged_.find(path);
  if (found == staged_.end()) {
    const std::string copy = dir_.path() + "/" + std::to_string(staged_.size()) + "-" +
                             std::filesystem::path(path).filename().string();
    if (std::filesystem::is_directory(path)) {
      // Writable too, for a launcher's logs.
      std::filesystem::copy(path, copy, std::filesystem::copy_options::recursive);
      std::filesystem::permissions(copy, std::filesystem::perms(01777));
    } else {
      std::filesystem::copy_file(path, copy);
      std::filesystem::permissions(copy, std::filesystem::perms(0755));
    }
    found = staged_.emplace(path, copy).first;
  }
  if (std::filesystem::is_directory(found->second)) {
    folders.emplace_back(found->second, path);
  }
  return found->second;
}

Staging& staging() {
  static Staging staged;
  return staged;
}

// Brings back what the other user wrote in a staged folder, such as a launcher's logs.
void bring_back(const std::vector<std::pair<std::string, std::string>>& folders) {
  for (const auto& [staged, original] : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(staged)) {
      std::filesystem::copy_file(entry.path(), original + "/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

}  // namespace vod::testing
