// libFuzzer target: any bytes as the settings file, read as the slideshow reads it,
// the colour text converted as the windows do.
#include "base/IniFiles.h"
#include "base/SysUtils.h"
#include "fuzz/FuzzFiles.h"
#include "store/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput("TOLVEX.INI", data, size);
    const TIniFile ini(path);
    const store::Settings settings = store::ReadSlideshowSettings(ini);
    settings.IntervalMilliseconds();
    try {
        settings.BackColor();
    } catch (const EConvertError&) {
    }
    return 0;
}
