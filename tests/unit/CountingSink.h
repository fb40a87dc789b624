// A row sink that takes every row of a picture and counts what came.
#pragma once

#include "picture/PictureRows.h"

class CountingSink : public RowSink {
public:
    TRect Begin(int width, int height, RowFormat) override {
        ++begun;
        return Rect(0, 0, width, height);
    }
    void PushRow(const uint8_t*) override { ++rows; }
    bool Done() const override { return false; }
    int begun = 0, rows = 0;
};
