// The folder entries of the group shown, listed on a thread of their own: the kept
// listing first, the folders as they are now after it, again at every interval; a
// folder that cannot be listed keeps what it held, and a listing that hangs never
// holds the end of the run.
#include "show/FolderWatch.h"

#include "base/Files.h"
#include "picture/PictureKinds.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kEntry = "E:\\写真\\";

TStringList listOf(const std::vector<std::string>& paths) {
    TStringList list;
    for (const std::string& path : paths) list.Add(path);
    return list;
}

// Folders as the listing finds them, each listing held at a gate the test opens.
struct ModelFolders {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int listings = 0;
    std::map<std::string, std::vector<std::string>> trees;
    std::set<std::string> unreadable;
    std::map<std::string, std::vector<std::string>> partial;

    bool list(const std::string& entry, folders::TreeListing& listing, const folders::ListingProgress& progress) {
        std::unique_lock<std::mutex> lock(mutex);
        // The first folders of the tree, told before the rest of it is listed.
        if (const auto first = partial.find(entry); first != partial.end() && progress) {
            folders::TreeListing soFar;
            soFar.paths = first->second;
            lock.unlock();
            progress(soFar);
            lock.lock();
        }
        ++listings;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        if (unreadable.count(entry)) return false;
        listing.paths = trees[entry];
        return true;
    }
    void setOpen(bool value) {
        std::lock_guard<std::mutex> lock(mutex);
        open = value;
        changed.notify_all();
    }
    void setTree(const std::string& entry, std::vector<std::string> paths) {
        std::lock_guard<std::mutex> lock(mutex);
        trees[entry] = std::move(paths);
    }
    bool waitListings(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return listings >= count; });
    }
};

// Polls a condition with a generous deadline.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class FolderWatchTest : public ::testing::Test {
protected:
    ~FolderWatchTest() override {
        // Every thread started here has ended before the folders it lists go.
        watch.reset();
        model->setOpen(true);
        for (const auto& ended : endedTests) EXPECT_TRUE(eventually(ended));
    }

    void Start(const std::vector<std::string>& entries, bool writeListing,
               std::chrono::milliseconds relistEvery = std::chrono::minutes(30),
               std::chrono::milliseconds startWait = std::chrono::hours(1)) {
        FolderWatchSettings settings;
        settings.entries = listOf(entries);
        settings.listingPath = listingPath;
        settings.writeListing = writeListing;
        settings.relistEvery = relistEvery;
        settings.startWait = startWait;
        settings.progressEvery = std::chrono::milliseconds(0);
        settings.listFolder = [model = model](const std::string& entry, const std::atomic<bool>&,
                                              folders::TreeListing& listing, const folders::ListingProgress& progress) {
            return model->list(entry, listing, progress);
        };
        watch = std::make_unique<FolderWatch>(std::move(settings), [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++changes;
            woken.notify_all();
        });
        endedTests.push_back(watch->EndedTest());
    }

    // The next list of pictures the watch says it has. A word may come for a list
    // already taken with the word before it: the list after it is waited for then.
    std::vector<std::string> NextList() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            if (!woken.wait_until(lock, deadline, [this] { return changes > taken; }))
                return std::vector<std::string>{"(nothing)"};
            taken = changes;
            lock.unlock();
            if (std::shared_ptr<const TStringList> pictures = watch->Take()) return pictures->Items();
        }
    }

    std::string ListingBytes() const {
        files::ReadingFile file(listingPath);
        if (file.openError() != 0 || file.readToEnd() != 0) return "";
        return file.bytes();
    }

    TempFolder folder;
    const std::string listingPath = folder.path("TOLVEX0.FLD");
    std::shared_ptr<ModelFolders> model = std::make_shared<ModelFolders>();
    std::unique_ptr<FolderWatch> watch;
    std::vector<std::function<bool()>> endedTests;
    std::mutex mutex;
    std::condition_variable woken;
    int changes = 0;
    int taken = 0;
};

TEST_F(FolderWatchTest, TheKeptListingComesFirstThenTheFolderAsItIsNow) {
    store::WriteFolderListingFile(listingPath, {{kEntry, {kEntry + "a.jpg", kEntry + "gone.jpg"}}});
    model->setTree(kEntry, {kEntry + "a.jpg", kEntry + "sub\\IMG_2.jpg", kEntry + "sub\\IMG_10.jpg"});
    model->setOpen(false);
    Start({"C:\\one.jpg", kEntry, "C:\\two.jpg"}, true);
    EXPECT_EQ(NextList(),
              (std::vector<std::string>{"C:\\one.jpg", kEntry + "a.jpg", kEntry + "gone.jpg", "C:\\two.jpg"}));
    watch->ShowStarted();
    model->setOpen(true);
    const std::vector<std::string> now = {"C:\\one.jpg", kEntry + "a.jpg", kEntry + "sub\\IMG_2.jpg",
                                          kEntry + "sub\\IMG_10.jpg", "C:\\two.jpg"};
    EXPECT_EQ(NextList(), now);
    // The full-screen run keeps what it found for the next run.
    EXPECT_TRUE(eventually([&] {
        return store::ParseFolderListings(ListingBytes()).count(kEntry) == 1 &&
               store::ParseFolderListings(ListingBytes()).at(kEntry).size() == 3;
    }));
}

// Listing a large tree would slow the first picture, which the kept listing gives
// at once: the folders are listed once the show has started, or after a while.
TEST_F(FolderWatchTest, WithAKeptListingTheFoldersAreListedOnceTheShowHasStarted) {
    store::WriteFolderListingFile(listingPath, {{kEntry, {kEntry + "a.jpg"}}});
    model->setTree(kEntry, {kEntry + "a.jpg", kEntry + "b.jpg"});
    Start({kEntry}, false);
    EXPECT_EQ(NextList(), std::vector<std::string>{kEntry + "a.jpg"});
    watch->ShowStarted();
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", kEntry + "b.jpg"}));
    // Without the word, the wait ends on its own.
    watch.reset();
    Start({kEntry}, false, std::chrono::minutes(30), std::chrono::milliseconds(10));
    EXPECT_EQ(NextList(), std::vector<std::string>{kEntry + "a.jpg"});
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", kEntry + "b.jpg"}));
}

TEST_F(FolderWatchTest, WithoutAKeptListingTheShowStartsWithTheOtherPictures) {
    model->setTree(kEntry, {kEntry + "a.jpg"});
    model->setOpen(false);
    Start({kEntry, "C:\\one.jpg"}, true);
    EXPECT_EQ(NextList(), std::vector<std::string>{"C:\\one.jpg"});
    model->setOpen(true);
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", "C:\\one.jpg"}));
}

// The first run over a large tree on a slow share: its pictures come as they are
// found; a folder listed before keeps its kept listing until its listing is whole.
TEST_F(FolderWatchTest, AFolderListedForTheFirstTimeShowsThePicturesFoundSoFar) {
    model->partial[kEntry] = {kEntry + "a.jpg"};
    model->setTree(kEntry, {kEntry + "a.jpg", kEntry + "b.jpg"});
    model->setOpen(false);
    Start({kEntry}, true);
    // The empty start and the first pictures may come as one.
    std::vector<std::string> first = NextList();
    if (first.empty()) first = NextList();
    EXPECT_EQ(first, std::vector<std::string>{kEntry + "a.jpg"});
    model->setOpen(true);
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", kEntry + "b.jpg"}));
    watch.reset();
    for (const auto& ended : endedTests) ASSERT_TRUE(eventually(ended));
    // Next time the kept listing stands until the folder is listed whole.
    model->setOpen(false);
    changes = taken = 0;
    Start({kEntry}, true);
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", kEntry + "b.jpg"}));
    watch->ShowStarted();
    ASSERT_TRUE(model->waitListings(2));
    model->setTree(kEntry, {kEntry + "a.jpg", kEntry + "b.jpg", kEntry + "c.jpg"});
    model->setOpen(true);
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", kEntry + "b.jpg", kEntry + "c.jpg"}));
}

TEST_F(FolderWatchTest, AFolderThatCannotBeListedKeepsItsLastListing) {
    const store::FolderListings kept = {{kEntry, {kEntry + "a.jpg"}}, {"F:\\", {"F:\\b.jpg"}}};
    store::WriteFolderListingFile(listingPath, kept);
    const std::string before = ListingBytes();
    model->unreadable = {kEntry};
    model->setTree("F:\\", {"F:\\b.jpg"});
    Start({kEntry, "F:\\"}, true);
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", "F:\\b.jpg"}));
    watch->ShowStarted();
    ASSERT_TRUE(model->waitListings(2));
    watch.reset();
    for (const auto& ended : endedTests) ASSERT_TRUE(eventually(ended));
    // Nothing changed: nothing was said, nothing written.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ListingBytes(), before);
}

TEST_F(FolderWatchTest, ThePreviewReadsTheKeptListingButWritesNone) {
    model->setTree(kEntry, {kEntry + "a.jpg"});
    Start({kEntry}, false);
    EXPECT_TRUE(eventually([&] {
        std::shared_ptr<const TStringList> pictures = watch->Take();
        return pictures && pictures->Count() == 1;
    }));
    watch.reset();
    for (const auto& ended : endedTests) ASSERT_TRUE(eventually(ended));
    EXPECT_FALSE(files::fileExists(listingPath));
}

TEST_F(FolderWatchTest, ARunThatLastsListsAgainAtEveryInterval) {
    model->setTree(kEntry, {kEntry + "a.jpg"});
    model->setOpen(false);
    Start({kEntry}, true, 20ms);
    EXPECT_EQ(NextList(), std::vector<std::string>{});
    model->setOpen(true);
    EXPECT_EQ(NextList(), std::vector<std::string>{kEntry + "a.jpg"});
    ASSERT_TRUE(model->waitListings(3));  // listed again: nothing new, nothing said
    model->setTree(kEntry, {kEntry + "a.jpg", kEntry + "new\\b.jpg"});
    EXPECT_EQ(NextList(), (std::vector<std::string>{kEntry + "a.jpg", kEntry + "new\\b.jpg"}));
}

// A network folder that hangs: the watch goes at once, says nothing more, and its
// thread ends on its own once the file system lets it go.
TEST_F(FolderWatchTest, GoingDoesNotWaitForAListingThatHangs) {
    model->setTree(kEntry, {kEntry + "a.jpg"});
    model->setOpen(false);
    Start({kEntry}, true);
    EXPECT_EQ(NextList(), std::vector<std::string>{});
    ASSERT_TRUE(model->waitListings(1));
    watch.reset();  // returns while the listing still hangs
    EXPECT_FALSE(endedTests.back()());
    // The process's end knows not to run its static destructors under it.
    EXPECT_TRUE(FolderWatch::ThreadsRunning());
    model->setOpen(true);
    EXPECT_TRUE(eventually(endedTests.back()));
    EXPECT_TRUE(eventually([] { return !FolderWatch::ThreadsRunning(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(files::fileExists(listingPath));
}

TEST(KeepUnreadFolders, ASubfolderThatCouldNotBeListedKeepsItsPictures) {
    const std::vector<std::string> before = {"E:\\p\\a.jpg", "E:\\p\\net\\1.jpg", "E:\\p\\net\\sub\\2.jpg",
                                             "E:\\p\\network.jpg", "E:\\p\\z.jpg"};
    folders::TreeListing listing;
    listing.paths = {"E:\\p\\a.jpg", "E:\\p\\b.jpg", "E:\\p\\network.jpg"};
    EXPECT_EQ(KeepUnreadFolders(listing, before), listing.paths);
    listing.unreadFolders = {"E:\\p\\net"};
    EXPECT_EQ(KeepUnreadFolders(listing, before),
              (std::vector<std::string>{"E:\\p\\a.jpg", "E:\\p\\b.jpg", "E:\\p\\net\\1.jpg", "E:\\p\\net\\sub\\2.jpg",
                                        "E:\\p\\network.jpg"}));
}

// The listing keeps the files of the picture kinds table, by extension in any case.
TEST(ListPictureTree, KeepsTheFilesOfThePictureKinds) {
    TempFolder folder;
    const std::vector<std::string> names = {"a.JPG", "b.Heic", "c.jpg.txt", "d.",       "e",     "f.jpeg",
                                            "g.JpE", "h.webp", "i.avif",    "j.bmp",    "k.gif", "l.png",
                                            "m.tif", "n.hif",  "o.jpeg2",   "p.ｊｐｇ", ".jpg"};
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        files::writeAllReplacing(folder.path(name), "x");
        if (PictureKindOf(name)) expected.push_back(folder.path(name));
    }
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return folders::PathBefore(a, b); });
    ASSERT_EQ(expected.size(), 10u);
    const std::atomic<bool> stop{false};
    folders::TreeListing listing;
    ASSERT_TRUE(ListPictureTree(folder.path(), stop, listing));
    EXPECT_EQ(listing.paths, expected);
}

}  // namespace
