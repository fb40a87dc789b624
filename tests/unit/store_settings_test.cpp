// The settings file through TIniFile: defaults, the text forms, the dialog's writing
// with its flush, and the bytes of the file. Natively against the stand-in, under
// Wine against the platform's private-profile functions.
#include "base/SysUtils.h"
#include "store/Settings.h"
#include "tests/unit/StoreTestFolder.h"

#include <gtest/gtest.h>

namespace {

// Pins down how the settings file is read and written, down to its exact text. Each case gets its
// own folder, puts an ".INI" there or leaves it out, reads it with ReadSlideshowSettings or writes
// it with SaveDialogSettings, then compares values or the file's whole content. Reading does not
// fail on odd text: integers fall back to a default, and the colour stays text until it is asked
// for. Saving writes its keys in a fixed order, flushes them, then calls the list callback, so the
// expected strings depend on that order. Names are stored in Shift-JIS, hence the constant for
// comparing raw bytes.
const std::string kStandardAnsi = "\x95\x57\x8f\x80";  // 標準 in Shift-JIS

TEST(SettingsPaths, SettingsFileIsTheBasePathWithIniNotUpperCased) {
    const std::string exe = "C:\\Program Files\\表示\\tolvex.scr";
    EXPECT_EQ(store::BasePath(exe), "C:\\Program Files\\表示\\tolvex");
    EXPECT_EQ(store::SettingsFilePath(store::BasePath(exe)), "C:\\Program Files\\表示\\tolvex.INI");
    // The dot in a folder name is not taken for the start of an extension, so a path whose last
    // part has none comes back whole.
    EXPECT_EQ(store::BasePath("C:\\dir.d\\Tolvex"), "C:\\dir.d\\Tolvex");
}

TEST(SettingsRead, MissingFileGivesEveryDefault) {
    StoreTestFolder folder;
    // Opening a file that does not exist raises nothing, and the last check of this test makes
    // sure that reading does not create it either.
    const TIniFile ini(folder.file(".INI"));
    const store::Settings settings = store::ReadSlideshowSettings(ini);
    EXPECT_EQ(settings.timeCount, 20);
    // The count is in tenths of a second: 20 gives 20 * 100 = 2000 ms.
    EXPECT_EQ(settings.IntervalMilliseconds(), 2000);
    EXPECT_EQ(settings.sizeMode, 0);
    EXPECT_EQ(settings.BackColor(), clBlack);
    EXPECT_EQ(settings.groupName, "標準");
    EXPECT_EQ(settings.fileCount, 0);
    EXPECT_EQ(settings.autoRotate, 1);
    EXPECT_TRUE(settings.AutoRotate());
    EXPECT_EQ(settings.monitors, 2);
    EXPECT_TRUE(settings.MatchShape());
    EXPECT_EQ(settings.order, 0);
    EXPECT_EQ(settings.Order(), store::omFromFirst);
    EXPECT_EQ(settings.fade, 0);
    EXPECT_FALSE(folder.exists(".INI"));
}

// "Show"/"Order": 1 and 2 are their modes, anything else is list order from the first.
TEST(SettingsRead, OrderKeyGivesItsModeAndTheFirstForAnythingElse) {
    // The text is parsed as an integer before the mode is chosen, so "$2" is hexadecimal 2 and
    // means shuffled. "abc" and "" do not parse and end as list order, the same as the numbers
    // outside 1 and 2.
    const std::pair<const char*, store::OrderMode> cases[] = {
        {"0", store::omFromFirst}, {"1", store::omContinue},   {"2", store::omShuffled},    {"$2", store::omShuffled},
        {"3", store::omFromFirst}, {"-1", store::omFromFirst}, {"abc", store::omFromFirst}, {"", store::omFromFirst},
    };
    for (const auto& [text, expected] : cases) {
        // A new folder for each case keeps the file of one case from being read by the next.
        StoreTestFolder folder;
        folder.write(".INI", std::string("[Show]\r\nOrder=") + text + "\r\n");
        EXPECT_EQ(store::ReadSlideshowSettings(TIniFile(folder.file(".INI"))).Order(), expected) << text;
    }
}

TEST(SettingsRead, IntegerTextForms) {
    // Text that does not parse as a whole gives the default 20, never a partial number: "30a" is
    // 20, not 30. Hexadecimal may start with "$", "0x" or "x" in either case, but not after a
    // minus sign. It may fill all 32 bits, so "$FFFFFFFF" wraps to -1, while decimal must fit the
    // signed range: 2147483648 is one too many and gives 20, -2147483648 just fits.
    const std::pair<const char*, int32_t> cases[] = {
        {"30", 30},
        {"+30", 30},
        {"$1E", 30},
        {"0x1E", 30},
        {"0X1e", 30},
        {"x1E", 30},
        {"X1e", 30},
        {"5", 5},
        {"-7", -7},
        {"abc", 20},
        {"", 20},
        {"-0x1E", 20},
        {"30a", 20},
        {"$", 20},
        {"$FFFFFFFF", -1},
        {"2147483648", 20},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& [text, expected] : cases) {
        StoreTestFolder folder;
        folder.write(".INI", std::string("[Time]\r\nCount=") + text + "\r\n");
        const TIniFile ini(folder.file(".INI"));
        EXPECT_EQ(store::ReadSlideshowSettings(ini).timeCount, expected) << text;
    }
}

TEST(SettingsRead, PresentEmptyValueIsEmptyAndSectionAndKeyIgnoreCase) {
    StoreTestFolder folder;
    // A key that is present but empty counts as a value for text, so the name becomes "" and not
    // the default "標準". For integers an empty value gives the default instead.
    folder.write(".INI", "[file]\r\ngroupname=\r\n[SHOW]\r\nSIZE=2\r\n");
    const store::Settings settings = store::ReadSlideshowSettings(TIniFile(folder.file(".INI")));
    EXPECT_EQ(settings.groupName, "");
    EXPECT_EQ(settings.sizeMode, 2);
}

TEST(SettingsRead, ColourTextForms) {
    // A colour may be a name in any case, "$" with hexadecimal digits, or plain decimal. Red is
    // the lowest byte, so $000000FF and 255 are both clRed.
    const std::pair<const char*, TColor> cases[] = {
        {"clRed", clRed}, {"CLRED", clRed},         {"$000000FF", clRed},
        {"255", clRed},   {"clBtnFace", clBtnFace}, {"$00804020", 0x00804020},
    };
    for (const auto& [text, expected] : cases) {
        StoreTestFolder folder;
        folder.write(".INI", std::string("[Show]\r\nBackColor=") + text + "\r\n");
        EXPECT_EQ(store::ReadSlideshowSettings(TIniFile(folder.file(".INI"))).BackColor(), expected) << text;
    }
}

// The colour is kept as text while the file is read and is converted in BackColor(). A bad one
// therefore does not stop the other settings from loading; the caller of BackColor() has to expect
// the EConvertError.
TEST(SettingsRead, BadColourRaisesOnlyWhenApplied) {
    StoreTestFolder folder;
    folder.write(".INI", "[Time]\r\nCount=5\r\n[Show]\r\nBackColor=red\r\n");
    const store::Settings settings = store::ReadSlideshowSettings(TIniFile(folder.file(".INI")));
    EXPECT_EQ(settings.timeCount, 5);
    EXPECT_EQ(settings.IntervalMilliseconds(), 500);
    try {
        settings.BackColor();
        // Reached when nothing was thrown; without it a BackColor() that accepted "red" would let
        // the test pass.
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'red' は整数ではありません");
    }
}

TEST(SettingsRead, LongValueIsCutTo2047Bytes) {
    StoreTestFolder folder;
    const std::string path(3000, 'p');
    folder.write(".INI", "[File]\r\nCount=1\r\nFile_1=" + path + "\r\n");
    const TIniFile ini(folder.file(".INI"));
    // The cut is silent: of 3000 bytes the last 953 are lost and no error is raised.
    EXPECT_EQ(ini.ReadString("File", store::keys::LegacyPathKey(1), ""), path.substr(0, 2047));
}

TEST(SettingsWrite, FirstCloseMakesTheFileWithSectionsInOrderOfTheWrites) {
    StoreTestFolder folder;
    bool listSaved = false;
    {
        TIniFile ini(folder.file(".INI"));
        // The braces fill the dialog's values by position, and members left out keep their own
        // defaults, which is where AutoRotate=1, Monitors=2 and the zeros below come from. A
        // member inserted among the first ones would shift the meaning of these lists throughout
        // the tests.
        store::SaveDialogSettings(ini, {20, 0, clBlack, "標準"}, [&] { listSaved = true; });
    }
    EXPECT_TRUE(listSaved);
    // A section is created by the first write into it, so [Time], [Show] and [File] appear in the
    // order of the first keys written. The whole content is compared, so a new key or a changed
    // order has to be entered in every such expectation.
    EXPECT_EQ(folder.read(".INI"),
              "[Time]\r\nCount=20\r\n[Show]\r\nSize=0\r\nBackColor=clBlack\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape="
              "1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\n"
              "GroupName=" +
                  kStandardAnsi + "\r\nFolderEntries=0\r\n");
}

TEST(SettingsRead, AutoRotateIsOffOnlyAtZero) {
    // "" and "x" do not parse and take the default 1, so they mean on. "00" parses to 0 and means
    // off.
    const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true}, {"2", true},  {"-1", true},
                                                  {"", true},   {"x", true}, {"00", false}};
    for (const auto& [text, on] : cases) {
        StoreTestFolder folder;
        folder.write(".INI", std::string("[Show]\r\nAutoRotate=") + text + "\r\n");
        const TIniFile ini(folder.file(".INI"));
        EXPECT_EQ(store::ReadSlideshowSettings(ini).AutoRotate(), on) << text;
        // The single-key read must agree with the reading of all settings, since both look at the
        // same stored number.
        EXPECT_EQ(store::Read(ini, store::keys::AutoRotate) != 0, on) << text;
    }
}

// The key is written after the four others, into the section it shares with two
// of them; a file written before it existed keeps its keys in their order.
TEST(SettingsWrite, AutoRotateIsWrittenAfterTheFourKeysAsOneOrZero) {
    for (const bool on : {true, false}) {
        StoreTestFolder folder;
        // BackColor stands before Size here, the reverse of the order in which they are saved. The
        // result keeps this arrangement: existing keys are replaced in place, new keys go to the
        // end of their section, and a new section goes to the end of the file.
        folder.write(".INI", "[Show]\r\nBackColor=clRed\r\nSize=1\r\n[Time]\r\nCount=50\r\n");
        {
            TIniFile ini(folder.file(".INI"));
            // An empty callback is allowed: the keys are written and no list is saved.
            store::SaveDialogSettings(ini, {30, 2, clBlack, "a", on}, nullptr);
        }
        EXPECT_EQ(folder.read(".INI"), std::string("[Show]\r\nBackColor=clBlack\r\nSize=2\r\nAutoRotate=") +
                                           (on ? "1" : "0") +
                                           "\r\nMonitors=2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\n"
                                           "Caption=0\r\n[Time]\r\nCount=30\r\n[File]\r\nGroupName=a\r\n"
                                           "FolderEntries=0\r\n");
        EXPECT_EQ(store::ReadSlideshowSettings(TIniFile(folder.file(".INI"))).AutoRotate(), on);
    }
}

// Closing writes "Order" after "MatchShape", the selected entry or -1; read back as its mode.
TEST(SettingsWrite, OrderFollowsMatchShape) {
    const std::pair<int32_t, store::OrderMode> cases[] = {
        {0, store::omFromFirst}, {1, store::omContinue}, {2, store::omShuffled}, {-1, store::omFromFirst}};
    for (const auto& [index, mode] : cases) {
        StoreTestFolder folder;
        {
            TIniFile ini(folder.file(".INI"));
            // The values after the name are, by position, auto rotate, monitors, match shape and
            // order.
            store::SaveDialogSettings(ini, {30, 2, clBlack, "a", true, 2, true, index}, nullptr);
        }
        EXPECT_EQ(folder.read(".INI"),
                  "[Time]\r\nCount=30\r\n[Show]\r\nSize=2\r\nBackColor=clBlack\r\nAutoRotate=1\r\n"
                  "Monitors=2\r\nMatchShape=1\r\nOrder=" +
                      std::to_string(index) +
                      "\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\nGroupName=a\r\nFolderEntries=0\r\n");
        const TIniFile ini(folder.file(".INI"));
        // The -1 of a list with no selection stays -1 in the file. It becomes list order from the
        // first when Order() interprets it, while the raw read below still returns -1.
        EXPECT_EQ(store::ReadSlideshowSettings(ini).Order(), mode);
        EXPECT_EQ(store::Read(ini, store::keys::Order), index);  // as the dialog reads it
    }
}

// Both monitor keys are read in both orders; closing writes them after AutoRotate.
TEST(SettingsWrite, MonitorsAndMatchShapeFollowAutoRotate) {
    const struct {
        int32_t monitors;
        bool matchShape;
        const char* written;
    } cases[] = {
        {0, false, "Monitors=0\r\nMatchShape=0\r\nOrder=0"},
        {1, true, "Monitors=1\r\nMatchShape=1\r\nOrder=0"},
        {2, false, "Monitors=2\r\nMatchShape=0\r\nOrder=0"},
        {-1, true, "Monitors=-1\r\nMatchShape=1\r\nOrder=0"},
    };
    for (const auto& c : cases) {
        StoreTestFolder folder;
        {
            TIniFile ini(folder.file(".INI"));
            // Auto rotate is off here, unlike the default, so the expected AutoRotate=0 shows that
            // the two monitor values are not mistaken for it.
            store::SaveDialogSettings(ini, {30, 2, clBlack, "a", false, c.monitors, c.matchShape}, nullptr);
        }
        EXPECT_EQ(folder.read(".INI"), std::string("[Time]\r\nCount=30\r\n[Show]\r\nSize=2\r\nBackColor=clBlack\r\n"
                                                   "AutoRotate=0\r\n") +
                                           c.written +
                                           "\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\nGroupName=a\r\n"
                                           "FolderEntries=0\r\n");
        const TIniFile ini(folder.file(".INI"));
        const store::Settings settings = store::ReadSlideshowSettings(ini);
        // The monitor number is not limited to a range: -1 is written and read back as -1.
        EXPECT_EQ(settings.monitors, c.monitors);
        EXPECT_EQ(settings.MatchShape(), c.matchShape);
        EXPECT_EQ(store::Read(ini, store::keys::Monitors), c.monitors);  // as the dialog reads it
        EXPECT_EQ(store::Read(ini, store::keys::MatchShape) != 0, c.matchShape);
    }
}

// "Show"/"Fade": read as stored; the dialog's list offers four times, and a time it
// does not offer is shown as no entry and written back as it was.
TEST(SettingsWrite, FadeFollowsOrderAndATimeNotOfferedIsKept) {
    // The offered times are 0, 5, 10 and 20 tenths at entries 0 to 3. 7 and 50 are valid numbers
    // without an entry, so their index is -1. "x" is no number, reads as the default 0 and so does
    // match entry 0; saving then replaces it with 0.
    const struct {
        const char* stored;  // nullptr: no key
        int32_t read;
        int index;  // of the dialog's list
    } cases[] = {
        {nullptr, 0, 0}, {"0", 0, 0},  {"5", 5, 1},    {"10", 10, 2},
        {"20", 20, 3},   {"7", 7, -1}, {"50", 50, -1}, {"x", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        StoreTestFolder folder;
        // Without a key the file still exists but is empty, so the save adds the sections from
        // nothing.
        folder.write(".INI", c.stored ? std::string("[Show]\r\nFade=") + c.stored + "\r\n" : std::string());
        {
            TIniFile ini(folder.file(".INI"));
            const store::Settings settings = store::ReadSlideshowSettings(ini);
            EXPECT_EQ(settings.fade, c.read);
            EXPECT_EQ(store::FadeChoiceIndex(store::Read(ini, store::keys::Fade)), c.index);
            store::DialogValues values{30, 2, clBlack, "a"};
            // An index outside the list returns the second argument. For the stored 7 the index is
            // -1 and 7 comes back; passing anything but the value just read would change a time
            // the user never touched.
            values.fade = store::FadeChoiceTenths(c.index, settings.fade);
            store::SaveDialogSettings(ini, values, nullptr);
        }
        // In its place when the file had it, after MatchShape and Order when new.
        const std::string written = folder.read(".INI");
        // When Fade was the first key of [Show] it must still follow the section line directly.
        // When it was absent it must come right after the newly written Order.
        const std::string expected = std::string(c.stored ? "[Show]\r\n" : "MatchShape=1\r\nOrder=0\r\n") +
                                     "Fade=" + std::to_string(c.read) + "\r\n";
        EXPECT_NE(written.find(expected), std::string::npos) << written;
        EXPECT_EQ(store::ReadSlideshowSettings(TIniFile(folder.file(".INI"))).fade, c.read);
    }
    // Choosing an entry stores its time.
    EXPECT_EQ(store::FadeChoiceTenths(2, 7), 10);
    EXPECT_EQ(store::FadeChoiceTenths(4, 7), 7);
}

// "Show"/"Motion", "File"/"FolderEntries" and "Show"/"Caption": read as stored, each
// with its meaning; closing writes them after "Fade" in this order, a motion or
// caption not offered written back as it was, a folder drop as 1 or 0.
TEST(SettingsWrite, MotionFolderEntriesAndCaptionFollowFade) {
    // The text before "|" is expected in [Show] and the digit after it is the value in [File],
    // because the three keys are spread over two sections. In the fourth case motion 7 and caption
    // -1 act as none but are kept in the file, while folder entries 2 acts as off and is rewritten
    // as 0.
    const struct {
        const char* stored;  // the three lines, "" for no keys
        store::MotionMode motion;
        bool folderEntries;
        store::CaptionMode caption;
        const char* written;  // of the keys in [Show] after Fade, and of FolderEntries
    } cases[] = {
        {"", store::moNone, false, store::cmNone, "Motion=0\r\nCaption=0|0"},
        {"[Show]\r\nMotion=1\r\nCaption=2\r\n[File]\r\nFolderEntries=1\r\n", store::moGentle, true,
         store::cmDateAndFolder, "Motion=1\r\nCaption=2|1"},
        {"[Show]\r\nMotion=2\r\nCaption=3\r\n[File]\r\nFolderEntries=0\r\n", store::moStrong, false, store::cmFileName,
         "Motion=2\r\nCaption=3|0"},
        {"[Show]\r\nMotion=7\r\nCaption=-1\r\n[File]\r\nFolderEntries=2\r\n", store::moNone, false, store::cmNone,
         "Motion=7\r\nCaption=-1|0"},
        {"[Show]\r\nMotion=x\r\nCaption=1\r\n[File]\r\nFolderEntries=-1\r\n", store::moNone, false, store::cmDateTaken,
         "Motion=0\r\nCaption=1|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreTestFolder folder;
        folder.write(".INI", std::string("[Time]\r\nCount=30\r\n") + c.stored);
        {
            TIniFile ini(folder.file(".INI"));
            const store::Settings settings = store::ReadSlideshowSettings(ini);
            EXPECT_EQ(settings.Motion(), c.motion);
            EXPECT_EQ(settings.FolderEntries(), c.folderEntries);
            EXPECT_EQ(settings.Caption(), c.caption);
            // As the dialog keeps them: the stored motion and caption, the folder drop's entry.
            store::DialogValues values{30, 2, clBlack, "a"};
            // -1 stands for no entry chosen, so the stored number is passed through. The check
            // after the loop covers the other side: with entry 1 chosen, the stored 7 is dropped.
            values.motion = store::EntryOrKept(-1, store::Read(ini, store::keys::Motion));
            // Exactly 1 counts as on; 2 and -1 are off, unlike AutoRotate, where every number but
            // 0 is on.
            values.folderEntries = store::Read(ini, store::keys::FolderEntries) == 1;
            values.caption = store::EntryOrKept(-1, store::Read(ini, store::keys::Caption));
            store::SaveDialogSettings(ini, values, nullptr);
        }
        const std::string written = c.written;
        // For "Motion=7\r\nCaption=-1|0" this takes the two lines before the mark, and the next
        // line takes the "0" after it.
        const std::string show = written.substr(0, written.find('|'));
        const std::string folderEntries = written.substr(written.find('|') + 1);
        // The expected order depends on whether the file had the keys. If so, Motion and Caption
        // stay at the head of [Show] and FolderEntries stays before the added GroupName; if not,
        // they come last in their sections.
        EXPECT_EQ(folder.read(".INI"),
                  *c.stored ? "[Time]\r\nCount=30\r\n[Show]\r\n" + show +
                                  "\r\nSize=2\r\nBackColor=clBlack\r\nAutoRotate=1\r\n"
                                  "Monitors=2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\n"
                                  "[File]\r\nFolderEntries=" +
                                  folderEntries + "\r\nGroupName=a\r\n"
                            : "[Time]\r\nCount=30\r\n[Show]\r\nSize=2\r\nBackColor=clBlack\r\n"
                              "AutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\nOrder=0\r\n"
                              "Fade=0\r\n" +
                                  show + "\r\n[File]\r\nGroupName=a\r\nFolderEntries=" + folderEntries + "\r\n");
    }
    EXPECT_EQ(store::EntryOrKept(1, 7), 1);
}

TEST(SettingsWrite, ValuesRoundTripInTheirTextForms) {
    // A colour with a name is written by name, including clBtnFace and clNone. One without a name
    // is written as "$" and eight hexadecimal digits.
    const std::pair<TColor, const char*> colours[] = {
        {clRed, "clRed"}, {clBtnFace, "clBtnFace"}, {0x00804020, "$00804020"}, {clNone, "clNone"}};
    for (const auto& [colour, text] : colours) {
        StoreTestFolder folder;
        {
            TIniFile ini(folder.file(".INI"));
            // The half-width kana mixed with a kanji check that the name survives the conversion
            // to the file's encoding and back. A size of -1 is kept as it is.
            store::SaveDialogSettings(ini, {300, -1, colour, "ｸﾞﾙｰﾌﾟ表"}, nullptr);
        }
        const TIniFile ini(folder.file(".INI"));
        EXPECT_EQ(ini.ReadString("Show", "BackColor", ""), text);
        const store::Settings settings = store::ReadSlideshowSettings(ini);
        EXPECT_EQ(settings.BackColor(), colour);
        EXPECT_EQ(settings.timeCount, 300);
        EXPECT_EQ(settings.sizeMode, -1);
        EXPECT_EQ(settings.groupName, "ｸﾞﾙｰﾌﾟ表");
    }
}

TEST(SettingsWrite, OlderFileKeepsItsLegacyKeysAndGetsGroupNameBesideThem) {
    StoreTestFolder folder;
    // Count in [File] is the number of legacy pictures and has nothing to do with Count in [Time].
    // Saving writes 20 to the latter and must leave this 2 alone.
    const std::string legacy = "[File]\r\nCount=2\r\nFile_1=C:\\a.jpg\r\nFile_2=C:\\b.jpg\r\n";
    folder.write(".INI", legacy);
    {
        TIniFile ini(folder.file(".INI"));
        store::SaveDialogSettings(ini, {20, 1, clBlack, "abc"}, nullptr);
    }
    EXPECT_EQ(folder.read(".INI"),
              legacy +
                  "GroupName=abc\r\nFolderEntries=0\r\n[Time]\r\nCount=20\r\n[Show]\r\nSize=1\r\n"
                  "BackColor=clBlack\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\n"
                  "Motion=0\r\nCaption=0\r\n");
    const TIniFile ini(folder.file(".INI"));
    EXPECT_EQ(store::ReadSlideshowSettings(ini).fileCount, 2);
    EXPECT_EQ(ini.ReadString("File", "File_2", ""), "C:\\b.jpg");
}

TEST(SettingsWrite, FailingListSaveStillFlushesTheKeysWrittenBefore) {
    StoreTestFolder folder;
    folder.write(".INI", "[Time]\r\nCount=50\r\n");
    // This object is still alive when the file is read below, so the content proves that
    // SaveDialogSettings flushed by itself and did not leave it to the end of the object's life.
    TIniFile ini(folder.file(".INI"));
    // The callback's exception reaches the caller unchanged in type, after the keys are already in
    // the file. A failed list save thus does not undo the settings.
    EXPECT_THROW(
        store::SaveDialogSettings(ini, {70, 2, clRed, "x"}, [] { throw EFCreateError("ファイル  を作成できません"); }),
        EFCreateError);
    EXPECT_EQ(folder.read(".INI"),
              "[Time]\r\nCount=70\r\n[Show]\r\nSize=2\r\nBackColor=clRed\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape="
              "1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\n"
              "GroupName=x\r\nFolderEntries=0\r\n");
}

TEST(SettingsWrite, UnwritableFolderRaisesWithTheSettingsPathAndSkipsTheList) {
    StoreTestFolder folder;
    // The folder "missing" is never created, so the file cannot be written there.
    const std::string path = folder.path("missing") + TempFolder::separator() + "Tolvex.INI";
    bool listSaved = false;
    TIniFile ini(path);
    try {
        store::SaveDialogSettings(ini, {20, 0, clBlack, "標準"}, [&] { listSaved = true; });
        FAIL() << "no error";
    } catch (const EIniFileException& error) {
        // The message names the full path that was given to TIniFile, followed by the text.
        EXPECT_EQ(error.Message(), path + " に書き込めません");
    }
    // The failed write is reported before the callback runs, so the list is not saved when the
    // settings could not be.
    EXPECT_FALSE(listSaved);
    EXPECT_FALSE(files::fileExists(path));
}

TEST(SettingsWrite, ReadsAfterWritesSeeTheWrittenValues) {
    StoreTestFolder folder;
    TIniFile ini(folder.file(".INI"));
    ini.WriteInteger("Time", "Count", 33);
    // The same object answers from its pending writes, although the file does not exist yet.
    EXPECT_EQ(ini.ReadInteger("Time", "Count", 0), 33);
    EXPECT_FALSE(folder.exists(".INI"));  // not in place before the flush
    ini.UpdateFile();
    // A second object has no share in the pending writes, so reading 33 through it shows that the
    // flush reached the file.
    EXPECT_EQ(TIniFile(folder.file(".INI")).ReadInteger("Time", "Count", 0), 33);
}

}  // namespace
