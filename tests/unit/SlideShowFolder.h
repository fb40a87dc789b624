// A picture list in a temp folder with a slideshow on it, shown in a 1024 by 768
// client area in size mode 2, with a slide interval of 2000 ms.
#pragma once

#include "base/Files.h"
#include "base/SysUtils.h"
#include "show/SlideShow.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class SlideShowFolderTest : public ::testing::Test {
protected:
    SlideShowFolderTest() {
        image.SetCenter(true);
        image.SetParentClientSize(1024, 768);
        show.FInterval = 2000;
        show.FSizeMode = 2;
    }

    // Writes a file into the folder and lists it.
    void AddFile(const std::string& name, const std::string& bytes) {
        files::writeAllReplacing(folder.path(name), bytes);
        List(name);
    }
    void List(const std::string& name) {
        TStringList list = *show.FPictureList;
        list.Add(folder.path(name));
        show.FPictureList = MakePictureList(std::move(list));
    }

    // The file system's answer for the upper-cased path the slideshow asks about. On
    // Windows names ignore case anyway; natively the listed name is looked up.
    bool Exists(const std::string& path) const {
#ifdef _WIN32
        return files::fileExists(path);
#else
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (AnsiUpperCase(entry.path().string()) == path) return files::fileExists(entry.path().string());
        return false;
#endif
    }

    TempFolder folder;
    SlideShow show;
    TImage image;
};
