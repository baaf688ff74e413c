#pragma once
#include <filesystem>
#include <string>

namespace server {

// One server per data folder: two would serve the same database file and mail outbox. The lock is a
// file in the folder that this process holds locked for its whole life; the kernel lets it go when
// the process ends however it ends, so a crash leaves nothing to clean up.
class DataFolderLock {
  public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the folder's lock; returns the problem (another server's pid in it), or empty.
    std::string Take(const std::filesystem::path& folder);

  private:
    int fd_ = -1;
};

}  // namespace server
