// The folder entries of the group shown, listed on a thread of their own: first
// what the listing file kept from the run before, so the show starts at once, then
// each folder afresh, and again every 30 minutes while the run lasts. Each time the
// list of pictures changes, the window is told and takes it.
//
// A folder on a network share or a removable drive can hold a listing for minutes:
// the watch never waits for its thread. Going, it tells the thread to stop, which
// ends on its own after the folder it is in; the process may end before it.
#pragma once

#include "base/Classes.h"
#include "store/FolderListings.h"
#include "util/FolderListing.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct FolderWatchSettings {
    TStringList entries;        // the group's list as its file holds it
    std::string listingPath;    // the group's listing file
    bool writeListing = false;  // only the full-screen run writes it
    std::chrono::milliseconds relistEvery = std::chrono::minutes(30);
    // With a kept listing the folders are listed once the show has started
    // (ShowStarted), or after this time: the listing's work would slow the first
    // picture.
    std::chrono::milliseconds startWait = std::chrono::seconds(10);
    // A folder without a kept listing shows the pictures found so far while it is
    // listed: the first at once, then this often.
    std::chrono::milliseconds progressEvery = std::chrono::seconds(1);
    // Lists one folder entry's tree (folders::ListTree with the picture kinds).
    std::function<bool(const std::string& entry, const std::atomic<bool>& stop, folders::TreeListing& listing,
                       const folders::ListingProgress& progress)>
        listFolder;
};

// folders::ListTree keeping the files of the picture kinds table.
bool ListPictureTree(const std::string& entry, const std::atomic<bool>& stop, folders::TreeListing& listing,
                     const folders::ListingProgress& progress = {});

// A listing that failed in some subfolders keeps, for each of them, the paths the
// last listing had there; the result is in path order again.
std::vector<std::string> KeepUnreadFolders(const folders::TreeListing& listing, const std::vector<std::string>& before);

class FolderWatch {
public:
    // `onChange` is called on the watch's thread, never after the watch has gone.
    FolderWatch(FolderWatchSettings settings, std::function<void()> onChange);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The newest list of pictures not taken yet, null when there is none: the group's
    // entries with each folder entry replaced by its files. Never changed once made, so
    // the show and its reading thread share it as it is.
    std::shared_ptr<const TStringList> Take();
    // The show has its first picture on the screen: the folders may be listed now.
    void ShowStarted();
    // Whether the thread has ended, asked also after the watch has gone (for tests).
    std::function<bool()> EndedTest() const;
    // Whether a watch's thread of this process has not ended yet: the process must
    // not run its static destructors under one.
    static bool ThreadsRunning();

    struct State;

private:
    std::shared_ptr<State> state_;
};
