#pragma once
// One process at a time on a folder: an advisory lock on the folder itself,
// which every copy of the program takes before it writes there. The system
// drops it when the process ends, also in a crash, so a folder is never left
// locked.

#include <string>

namespace torvane {

class FolderLock {
 public:
  enum class State {
    Held,     // this process holds the folder
    InUse,    // another process holds it
    NoLocks,  // the folder's file system takes no locks: nothing is held
    Failed,   // the folder cannot be opened to lock it (error() says why)
  };

  // Takes the lock on the folder without waiting.
  explicit FolderLock(const std::string& folder);
  // Gives the lock back.
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  // Why the folder could not be opened (the system's reason, such as
  // "Permission denied" for a folder that cannot be listed); empty otherwise.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::Failed;
  std::string error_;
};

}  // namespace torvane
