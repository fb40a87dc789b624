#include "show/FolderWatch.h"

#include "picture/PictureKinds.h"
#include "store/PictureOrder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

struct FolderWatch::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};
    bool started = false;
    std::function<void()> onChange;  // cleared when the watch goes
    std::shared_ptr<const TStringList> changed;
};

namespace {

// PictureKindOf by the name's extension, without its upper-cased copy for the
// usual ASCII extension: a tree of 100,000 files asks it 100,000 times.
bool isPictureName(const std::string& name) {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> all;
        for (const PictureKind& kind : PictureKinds()) all.push_back(kind.extension);
        return all;
    }();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > 8) return false;
    char upper[8];
    const size_t length = name.size() - dot;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[dot + i];
        if (static_cast<unsigned char>(c) >= 0x80) return PictureKindOf(name) != nullptr;
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const std::string& extension : extensions)
        if (extension.size() == length && extension.compare(0, length, upper, length) == 0) return true;
    return false;
}

}  // namespace

bool ListPictureTree(const std::string& entry, const std::atomic<bool>& stop, folders::TreeListing& listing,
                     const folders::ListingProgress& progress) {
    return folders::ListTree(entry, isPictureName, stop, listing, progress);
}

std::vector<std::string> KeepUnreadFolders(const folders::TreeListing& listing,
                                           const std::vector<std::string>& before) {
    std::vector<std::string> paths = listing.paths;
    if (listing.unreadFolders.empty()) return paths;
    for (const std::string& path : before)
        for (const std::string& folder : listing.unreadFolders)
            if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                (path[folder.size()] == '\\' || path[folder.size()] == '/')) {
                paths.push_back(path);
                break;
            }
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return folders::PathBefore(a, b); });
    return paths;
}

namespace {

// The watch threads that have not ended. Never destroyed: a thread left running may
// end after the static destructors ran.
std::atomic<int>& runningThreads() {
    static auto* count = new std::atomic<int>(0);
    return *count;
}

uint64_t listFingerprint(const TStringList& list) {
    uint64_t hash = 14695981039346656037ull;
    for (const std::string& path : list.Items()) {
        hash = (hash ^ store::PathFingerprint(path)) * 1099511628211ull;
    }
    return hash;
}

void publish(FolderWatch::State& state, std::shared_ptr<const TStringList> pictures) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.stopping) return;
    state.changed = std::move(pictures);
    if (state.onChange) state.onChange();
}

void publish(FolderWatch::State& state, TStringList pictures) {
    publish(state, std::make_shared<const TStringList>(std::move(pictures)));
}

void watch(const std::shared_ptr<FolderWatch::State>& state, const FolderWatchSettings& settings) {
    std::vector<std::string> folderEntries;
    std::set<std::string> seen;
    for (const std::string& entry : settings.entries.Items())
        if (store::IsFolderEntry(entry) && seen.insert(entry).second) folderEntries.push_back(entry);
    // Only the group's own folders are kept.
    const auto keptListings = [&] {
        store::FolderListings listings = store::ReadFolderListingFile(settings.listingPath);
        for (auto at = listings.begin(); at != listings.end();)
            at = seen.count(at->first) ? std::next(at) : listings.erase(at);
        return listings;
    };
    // The show starts with the pictures of the kept listing, taken rather than copied
    // (copying 100,000 paths would hold its first picture); the file is read again for
    // the comparisons once the show has them.
    store::FolderListings lastListings = keptListings();
    const bool startsWithKept = !lastListings.empty();
    std::shared_ptr<const TStringList> first =
        std::make_shared<const TStringList>(store::ExpandFolderEntries(settings.entries, std::move(lastListings)));
    publish(*state, first);
    // What was said last is known by its fingerprint: a second copy of a large list
    // would only be kept for the comparison. Taken once the show has the list, which
    // nobody changes; the show alone holds it then.
    uint64_t shown = listFingerprint(*first);
    first.reset();
    if (startsWithKept) {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->wake.wait_for(lock, settings.startWait, [&] { return state->started || state->stopping.load(); });
    }
    store::FolderListings listings = keptListings();
    bool keptAll = listings.size() == folderEntries.size();
    for (;;) {
        bool changed = false;
        for (const std::string& entry : folderEntries) {
            if (state->stopping) return;
            folders::TreeListing listing;
            const bool listedBefore = listings.count(entry) > 0;
            folders::ListingProgress progress;
            std::optional<std::chrono::steady_clock::time_point> lastShown;
            if (!listedBefore)
                // A folder never listed before shows its pictures as they are found, the
                // first at once: a large tree on a slow share can take minutes.
                progress = [&](const folders::TreeListing& soFar) {
                    const auto now = std::chrono::steady_clock::now();
                    if (soFar.paths.empty() || (lastShown && now - *lastShown < settings.progressEvery)) return;
                    lastShown = now;
                    listings[entry] = soFar.paths;
                    TStringList pictures = store::ExpandFolderEntries(settings.entries, listings);
                    if (const uint64_t print = listFingerprint(pictures); print != shown) {
                        shown = print;
                        publish(*state, std::move(pictures));
                    }
                };
            const bool complete = settings.listFolder(entry, state->stopping, listing, progress);
            if (state->stopping) return;
            // A folder that cannot be listed now keeps what it held.
            if (!complete) {
                if (!listedBefore) listings.erase(entry);
                continue;
            }
            const auto kept = listings.find(entry);
            std::vector<std::string> paths =
                KeepUnreadFolders(listing, kept != listings.end() ? kept->second : std::vector<std::string>{});
            if (kept != listings.end() && kept->second == paths) continue;
            listings[entry] = std::move(paths);
            changed = true;
            // The pictures found join the show as each folder is listed.
            TStringList pictures = store::ExpandFolderEntries(settings.entries, listings);
            if (const uint64_t print = listFingerprint(pictures); print != shown) {
                shown = print;
                publish(*state, std::move(pictures));
            }
        }
        if ((changed || !keptAll) && settings.writeListing) {
            try {
                store::WriteFolderListingFile(settings.listingPath, listings);
                keptAll = true;
            } catch (const std::exception&) {
                // a folder without write access: the next run lists as if new
            }
        }
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->wake.wait_for(lock, settings.relistEvery, [&] { return state->stopping.load(); })) return;
    }
}

}  // namespace

FolderWatch::FolderWatch(FolderWatchSettings settings, std::function<void()> onChange)
    : state_(std::make_shared<State>()) {
    state_->onChange = std::move(onChange);
    if (!settings.listFolder) settings.listFolder = ListPictureTree;
    ++runningThreads();
    try {
        std::thread([state = state_, settings = std::move(settings)] {
            try {
                watch(state, settings);
            } catch (const std::exception&) {
                // no memory for a listing: the show goes on with the pictures it has
            }
            state->ended = true;
            --runningThreads();
        }).detach();
    } catch (...) {
        --runningThreads();
        throw;
    }
}

FolderWatch::~FolderWatch() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        state_->onChange = nullptr;
    }
    state_->wake.notify_all();
}

std::shared_ptr<const TStringList> FolderWatch::Take() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::move(state_->changed);
}

void FolderWatch::ShowStarted() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->started = true;
    }
    state_->wake.notify_all();
}

bool FolderWatch::ThreadsRunning() { return runningThreads() > 0; }

std::function<bool()> FolderWatch::EndedTest() const {
    return [state = state_] { return state->ended.load(); };
}
