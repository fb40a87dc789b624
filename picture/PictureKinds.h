// The kinds of picture files the program reads, chosen by the file's extension: the
// one table from which loading, the accepted patterns and the picture-name test
// all come. Adding a format is one reader and one row here.
#pragma once

#include "picture/Graphics.h"

#include <memory>
#include <string>
#include <vector>

struct PictureKind {
    const char* extension;  // upper-cased, dot included: ".JPG"
    // An empty picture of this kind; its LoadFromFile reads files of the kind.
    std::unique_ptr<TGraphic> (*create)();
};

// Every kind, in the order of the accepted patterns.
const std::vector<PictureKind>& PictureKinds();

// The kind a file is read as, by its extension upper-cased (AnsiUpperCase of
// ExtractFileExt); null for any other extension or none.
const PictureKind* PictureKindOf(const std::string& path);

// The patterns of every kind, lower case, for the picture-name test (MatchExt):
// "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.webp".
std::string PicturePatterns();
