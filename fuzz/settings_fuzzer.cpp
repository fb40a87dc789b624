// libFuzzer target: any bytes as the settings file, read by the slideshow's and the
// dialog's readers, the colour text converted as the windows do.
#include "fuzz/FuzzFiles.h"
#include "store/Settings.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput("TOLVEX.INI", data, size);
    const TIniFile ini(path);
    for (const store::Settings& settings : {store::ReadSlideshowSettings(ini), store::ReadDialogSettings(ini)}) {
        settings.IntervalMilliseconds();
        try {
            settings.BackColor();
        } catch (const EConvertError&) {
        }
    }
    return 0;
}
