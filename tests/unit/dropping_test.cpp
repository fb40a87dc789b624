// What one dropped name adds to the picture list, on a model of a file system: long
// names, folders listed once without recursion, the picture filter on every candidate.
#include "config/Dropping.h"
#include "picture/PictureKinds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const char* const kFilter = "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.webp";

// Folders with their listings as the disk would give them; short names mapped to long.
struct ModelFiles {
    std::map<std::string, std::string> longNames;
    std::map<std::string, std::vector<std::string>> folders;
    std::vector<std::string> listed;  // every folder ListFiles was asked for
    bool recursed = false;

    std::string GetLongPath(const std::string& path) {
        const auto found = longNames.find(path);
        return found == longNames.end() ? path : found->second;
    }
    bool DirExists(const std::string& path) { return folders.count(path) > 0; }
    void ListFiles(TStringList& list, const std::string& folder, bool recurse) {
        listed.push_back(folder);
        recursed = recursed || recurse;
        for (const std::string& entry : folders.at(folder)) list.Add(entry);
    }
};

std::vector<std::string> dropped(ModelFiles& files, const std::vector<std::string>& names, TStringList& scratch) {
    std::vector<std::string> appended;
    for (const std::string& name : names)
        dropping::AppendDroppedName(files, name, kFilter, scratch,
                                    [&](const std::string& entry) { appended.push_back(entry); });
    return appended;
}

struct DropCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> expected;
};

TEST(Dropping, EachNameAddsItsPicturesInTheShellsOrder) {
    ModelFiles files;
    files.longNames = {{"C:\\PICTUR~1\\LONGNA~1.JPG", "C:\\Pictures\\long name.jpg"}, {"C:\\PICTUR~1", "C:\\Pictures"}};
    files.folders = {
        {"C:\\Pictures", {"C:\\Pictures\\b.jpg", "C:\\Pictures\\notes.txt", "C:\\Pictures\\a.BMP"}},
        {"C:\\年表", {"C:\\年表\\x.jpeg", "C:\\年表\\y.tif", "C:\\年表\\z.PNG", "C:\\年表\\w.webp"}},
        {"C:", {"C:\\root.jpg", "C:\\boot.ini"}},
        {"C:\\Empty", {}},
    };
    const std::vector<DropCase> cases = {
        {"one file", {"C:\\Pictures\\b.jpg"}, {"C:\\Pictures\\b.jpg"}},
        {"a tif", {"C:\\Pictures\\y.tif"}, {}},
        {"a gif", {"C:\\Pictures\\y.gif"}, {"C:\\Pictures\\y.gif"}},
        {"a name without an extension", {"C:\\Pictures\\readme"}, {}},
        {"a short name", {"C:\\PICTUR~1\\LONGNA~1.JPG"}, {"C:\\Pictures\\long name.jpg"}},
        {"a folder", {"C:\\Pictures"}, {"C:\\Pictures\\b.jpg", "C:\\Pictures\\a.BMP"}},
        {"a folder by its short name", {"C:\\PICTUR~1"}, {"C:\\Pictures\\b.jpg", "C:\\Pictures\\a.BMP"}},
        {"two folders",
         {"C:\\年表", "C:\\Pictures"},
         {"C:\\年表\\x.jpeg", "C:\\年表\\z.PNG", "C:\\年表\\w.webp", "C:\\Pictures\\b.jpg", "C:\\Pictures\\a.BMP"}},
        {"file, folder, file",
         {"D:\\1.jpg", "C:\\年表", "D:\\2.bmp"},
         {"D:\\1.jpg", "C:\\年表\\x.jpeg", "C:\\年表\\z.PNG", "C:\\年表\\w.webp", "D:\\2.bmp"}},
        {"an empty folder after a full one",
         {"C:\\Pictures", "C:\\Empty"},
         {"C:\\Pictures\\b.jpg", "C:\\Pictures\\a.BMP"}},
        {"a drive root", {"C:"}, {"C:\\root.jpg"}},
        {"the same file twice", {"D:\\1.jpg", "D:\\1.jpg"}, {"D:\\1.jpg", "D:\\1.jpg"}},
    };
    for (const DropCase& c : cases) {
        TStringList scratch;
        EXPECT_EQ(dropped(files, c.names, scratch), c.expected) << c.what;
    }
    EXPECT_FALSE(files.recursed);
}

TEST(Dropping, AFolderIsListedOnceUnderItsLongNameIntoAnEmptiedScratchList) {
    ModelFiles files;
    files.longNames = {{"C:\\PICTUR~1", "C:\\Pictures"}};
    files.folders = {{"C:\\Pictures", {"C:\\Pictures\\b.jpg"}}, {"C:\\Other", {"C:\\Other\\c.jpg"}}};
    TStringList scratch;
    scratch.Add("C:\\left over\\from before.jpg");
    EXPECT_EQ(dropped(files, {"C:\\PICTUR~1", "C:\\Other"}, scratch),
              (std::vector<std::string>{"C:\\Pictures\\b.jpg", "C:\\Other\\c.jpg"}));
    EXPECT_EQ(files.listed, (std::vector<std::string>{"C:\\Pictures", "C:\\Other"}));
    EXPECT_EQ(scratch.Items(), std::vector<std::string>{"C:\\Other\\c.jpg"});
}

// The filter of the picture kinds themselves: a folder holding a file of each kind
// gives each of them, in its listing's order, and nothing else.
TEST(Dropping, AFolderOfEveryKindGivesEachPictureWithThePictureKindsFilter) {
    ModelFiles files;
    const std::vector<std::string> pictures = {
        "C:\\写真\\a.bmp",  "C:\\写真\\b.JPG",  "C:\\写真\\c.jpeg", "C:\\写真\\d.png", "C:\\写真\\e.gif",
        "C:\\写真\\f.webp", "C:\\写真\\g.HEIC", "C:\\写真\\h.heif", "C:\\写真\\i.hif", "C:\\写真\\j.avif"};
    files.folders = {{"C:\\写真", pictures}};
    files.folders["C:\\写真"].insert(files.folders["C:\\写真"].begin() + 3, "C:\\写真\\movie.mp4");
    files.folders["C:\\写真"].push_back("C:\\写真\\notes.txt");
    std::vector<std::string> appended;
    TStringList scratch;
    dropping::AppendDroppedName(files, "C:\\写真", PicturePatterns(), scratch,
                                [&](const std::string& entry) { appended.push_back(entry); });
    EXPECT_EQ(appended, pictures);
}

// With folder entries chosen, a dropped folder is one entry, its path and a
// backslash, and is not listed; files are added as before.
TEST(Dropping, AFolderBecomesOneFolderEntryWhenChosen) {
    ModelFiles files;
    files.longNames = {{"C:\\PICTUR~1", "C:\\Pictures"}};
    files.folders = {{"C:\\Pictures", {"C:\\Pictures\\b.jpg"}}, {"C:", {"C:\\root.jpg"}}, {"C:\\年表", {}}};
    const std::vector<DropCase> cases = {
        {"a folder", {"C:\\Pictures"}, {"C:\\Pictures\\"}},
        {"a folder by its short name", {"C:\\PICTUR~1"}, {"C:\\Pictures\\"}},
        {"a drive root", {"C:"}, {"C:\\"}},
        {"a folder whose name ends in a trail byte of 0x5C", {"C:\\年表"}, {"C:\\年表\\"}},
        {"file, folder, file", {"D:\\1.jpg", "C:\\Pictures", "D:\\2.txt"}, {"D:\\1.jpg", "C:\\Pictures\\"}},
    };
    for (const DropCase& c : cases) {
        std::vector<std::string> appended;
        TStringList scratch;
        for (const std::string& name : c.names)
            dropping::AppendDroppedName(
                files, name, kFilter, scratch, [&](const std::string& entry) { appended.push_back(entry); },
                dropping::FolderDrop::Entry);
        EXPECT_EQ(appended, c.expected) << c.what;
    }
    EXPECT_TRUE(files.listed.empty());
}

}  // namespace
